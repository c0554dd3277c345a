// Drives with a database of their own (",own" in KYP_DRIVES), in the real
// program: a machine of 100,000 directories over many files, every one
// found; one list and one history across the files; each change made in the
// file that holds the drive, the others left byte for byte; a change of two
// files killed at any step leaves each of them old or new.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/database_invariants.h"
#include "tests/support/exit_codes.h"
#include "tests/support/generated_tree.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using kyptest::TempDir;

class OwnDrives : public ::testing::Test {
 protected:
  OwnDrives() = default;
  explicit OwnDrives(const std::string& base) : root_(base) {}
  kyptest::ProgramResult Kyp(const std::vector<std::string>& args, const std::string& cwd = "") {
    return kyptest::RunProgram(KYP_BINARY, args, env_, cwd.empty() ? home() : cwd);
  }
  std::string home() const { return root_ / "home"; }
  // The main file and the file of an own drive, beside it.
  std::string File(char drive = 0) const {
    return drive == 0 ? home() + "/kyp.idx" : home() + "/kyp_" + std::string(1, drive) + ".idx";
  }
  Bytes Bytes_(char drive = 0) const { return kyptest::ReadBytes(File(drive)); }
  std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  TempDir root_;
  std::map<std::string, std::string> env_;
};

// 100,000 directories below twenty folders of the home directory, each a
// drive with a file of its own; a sample of them, each found by its name.
// In memory where the machine has a tmpfs: a busy disk takes minutes to
// make and remove so many directories.
class BigMachine : public OwnDrives {
 protected:
  BigMachine() : OwnDrives(fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string()) {}
};

TEST_F(BigMachine, AHundredThousandDirectoriesAreFoundWhole) {
  std::vector<std::string> tops;
  std::string drives = "c=" + home();
  for (char d = 'd'; d <= 'w'; ++d) {
    tops.push_back(std::string("top-") + d);
    drives += ";" + std::string(1, d) + "=" + home() + "/top-" + d + ",own";
  }
  const auto tree = kyptest::GrowGeneratedTree(home(), tops, 100000);
  ASSERT_GE(tree.dirs.size(), 99980u);
  env_ = {{"KYP_DRIVES", drives}, {"HOME", home()}};
  auto r = Kyp({"/create"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  size_t recorded = 0;
  for (char d = 'd'; d <= 'w'; ++d) {
    const auto view = kyptest::InspectDatabase(Bytes_(d));
    ASSERT_EQ(view.error, "") << d;
    recorded += view.paths.size() - 1;  // its root is the door in c:
  }
  const auto main = kyptest::InspectDatabase(Bytes_());
  ASSERT_EQ(main.error, "");
  EXPECT_EQ(main.paths.size(), tops.size() + 1);  // c:\ and the doors
  EXPECT_EQ(recorded + tops.size(), tree.dirs.size());
  // Every 331st directory of the tree (a few hundred), short names by
  // their name, long ones by their alias: the search's one answer is it.
  // A few of them jumped to as well.
  int found = 0;
  for (size_t k = 0; k < tree.dirs.size(); k += 331) {
    const auto& dir = tree.dirs[k];
    const size_t slash = dir.path.find('/');
    if (slash == std::string::npos) continue;  // a top: a drive's root
    std::string expected = std::string(1, dir.path[slash - 1]) + ":";
    for (size_t i = slash; i != std::string::npos;) {
      const size_t j = dir.path.find('/', i + 1);
      const std::string name = dir.path.substr(i + 1, j == std::string::npos ? std::string::npos : j - i - 1);
      expected += "\\" + (name.size() <= 12 ? name : kyptest::DosNameOf(name));
      i = j;
    }
    const std::string fragment = dir.shortName ? dir.name : kyptest::DosNameOf(dir.name);
    r = Kyp({"--complete", fragment + "/e"});
    // One line; a path with an alias has its host path after a tab.
    EXPECT_EQ(r.out.substr(0, std::min(r.out.find('\t'), r.out.find('\n'))), expected) << fragment;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    if (++found % 50 == 0) {
      r = Kyp({fragment + "/e"});
      ASSERT_EQ(r.code, 0) << fragment << ": " << r.out << r.err;
      EXPECT_EQ(r.cdFile, home() + "/" + dir.path + "\n") << fragment;
    }
  }
  EXPECT_GT(found, 250);
}

class OwnDrivesSmall : public OwnDrives {
 protected:
  void SetUp() override {
    kyptest::MakeTree(home(), {"docs/proj-notes", "src/proj-a/lib", "src/tools"});
    kyptest::MakeTree(root_.path(), {"usr/proj-b", "usr/share/x"});
    env_ = {{"KYP_DRIVES", "c=" + home() + ";s=" + home() + "/src,own;u=" + root_ / "usr" + ",own"},
            {"HOME", home()}};
    auto r = Kyp({"/create"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
  }
};

// Three files, one list in drive groups, each directory once; one history.
TEST_F(OwnDrivesSmall, OneListAndOneHistoryAcrossTheFiles) {
  auto r = Kyp({"--complete", "proj"});
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"c:\\docs\\proj-notes", "s:\\proj-a", "u:\\proj-b"}));
  // The root of an own drive is recorded in the drive around it, unentered.
  r = Kyp({"--complete", "lib"});
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"s:\\proj-a\\lib"}));
  for (const char* target : {"proj-n", "lib", "proj-b", "shar"}) {
    r = Kyp({target});
    ASSERT_EQ(r.code, 0) << target << r.out;
  }
  EXPECT_EQ(r.cdFile, root_ / "usr/share" + "\n");
  // From c:\ each time: it moves to the front first, then the target.
  r = Kyp({"--complete", "="});
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"c:\\", "u:\\share", "u:\\proj-b", "s:\\proj-a\\lib",
                                                    "c:\\docs\\proj-notes"}));
  r = Kyp({"=="});
  EXPECT_EQ(r.cdFile, root_ / "usr/share" + "\n");
  r = Kyp({"=3"}, root_ / "usr/share");
  EXPECT_EQ(r.cdFile, root_ / "usr/proj-b" + "\n");
  // The main file names the directories of own drives by a path of records
  // of its own; the own files keep no history.
  EXPECT_EQ(kyptest::InspectDatabase(Bytes_()).history.size(), 5u);
  EXPECT_TRUE(kyptest::InspectDatabase(Bytes_('s')).history.empty());
  EXPECT_TRUE(kyptest::InspectDatabase(Bytes_('u')).history.empty());
}

// Each change goes to the file that holds its drive; the others keep their
// bytes.
TEST_F(OwnDrivesSmall, ChangesGoToTheFileThatHoldsTheDrive) {
  struct Step {
    std::vector<std::string> args;
    const char* changes;  // the files that change: 'c' is the main one
    std::string listed;   // --complete of the fragment after it
    const char* fragment;
  };
  const std::vector<Step> steps = {
      {{"md", "src/proj-a/newer"}, "s", "s:\\proj-a\\newer", "newer"},
      {{"ren", "src/proj-a/newer", "renamed"}, "s", "s:\\proj-a\\renamed", "renamed"},
      {{"rd", "src/proj-a/renamed"}, "s", "", "renamed"},
      {{"md", "docs/more"}, "c", "c:\\docs\\more", "more"},
      {{"/local", "md", "u:\\share\\y"}, "u", "u:\\share\\y", "y"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.args[0] + " " + step.args[1]);
    const Bytes before[3] = {Bytes_(), Bytes_('s'), Bytes_('u')};
    auto r = Kyp(step.args);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string files = "csu";
    for (size_t k = 0; k < 3; ++k) {
      const Bytes now = k == 0 ? Bytes_() : Bytes_(files[k]);
      EXPECT_EQ(now != before[k], std::string(step.changes).find(files[k]) != std::string::npos) << files[k];
      EXPECT_EQ(kyptest::CheckDatabase(now), "") << files[k];
    }
    r = Kyp({"--complete", std::string(step.fragment) + "/s0"});
    EXPECT_EQ(Lines(r.out), step.listed.empty() ? std::vector<std::string>{} : std::vector<std::string>{step.listed});
  }
  // A scan of one own drive rewrites its file alone.
  fs::create_directories(root_ / "usr/share/z");
  fs::create_directories(home() + "/src/tools/t2");
  for (const auto& [args, drive] : std::vector<std::pair<std::vector<std::string>, char>>{
           {{"/rescan", "u"}, 'u'}, {{"/add", "s"}, 's'}}) {
    const Bytes before[3] = {Bytes_(), Bytes_('s'), Bytes_('u')};
    auto r = Kyp(args);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(Bytes_(), before[0]) << args[0];
    EXPECT_EQ(Bytes_('s') != before[1], drive == 's') << args[0];
    EXPECT_EQ(Bytes_('u') != before[2], drive == 'u') << args[0];
  }
  auto r = Kyp({"--complete", "t2"});
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"s:\\tools\\t2"}));
}

// A damaged own file ends a search as corrupted, named, whether its records
// cannot be stepped over or only their parents are wrong; no file changes.
TEST_F(OwnDrivesSmall, ADamagedOwnFileEndsTheSearchAsCorrupted) {
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"a name of 13", {0x01, 0xFF, 0xFF, 0x02, 's', ':', 0x04, 0x00, 0x00, 13,
                        'p', 'r', 'o', 'j', '-', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}},
      {"a parent that is the record itself", {0x01, 0xFF, 0xFF, 0x02, 's', ':', 0x04, 0x06, 0x00, 0x04, 'p', 'r', 'o', 'j'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kyptest::WriteBytes(File('s'), c.bytes);
    const Bytes main = Bytes_(), u = Bytes_('u');
    for (const char* fragment : {"proj", "zzz"}) {
      auto r = Kyp({fragment});
      EXPECT_EQ(r.code, kyp::ExitCode::kCorrupted) << fragment << r.out << r.err;
      EXPECT_NE((r.out + r.err).find("c:\\kyp_s.idx is corrupted"), std::string::npos) << r.out << r.err;
    }
    EXPECT_EQ(Bytes_(), main);
    EXPECT_EQ(Bytes_('u'), u);
    EXPECT_EQ(Bytes_('s'), c.bytes);
  }
}

// A scan that rewrites two files (the main one and an own drive's), killed
// at sampled calls of each system call it makes: each file is its old or its
// new content, whatever the other is.
TEST_F(OwnDrivesSmall, ATwoFileChangeKilledAtAnyStepLeavesEachFileOldOrNew) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "no strace";
  const Bytes oldMain = Bytes_(), oldOwn = Bytes_('s');
  for (int i = 0; i < 40; ++i) {
    fs::create_directories(home() + "/docs/grown" + std::to_string(i));
    fs::create_directories(home() + "/src/grown" + std::to_string(i));
  }
  const std::vector<std::string> args = {"/create", "cs"};
  const auto restore = [&] {
    for (const auto& e : fs::directory_iterator(home()))
      if (e.is_regular_file()) fs::remove(e.path());
    kyptest::WriteBytes(File(), oldMain);
    kyptest::WriteBytes(File('s'), oldOwn);
  };
  ASSERT_EQ(Kyp(args).code, 0);
  const Bytes newMain = Bytes_(), newOwn = Bytes_('s');
  ASSERT_NE(newMain, oldMain);
  ASSERT_NE(newOwn, oldOwn);
  auto traced = env_;
  traced["ASAN_OPTIONS"] = "detect_leaks=0";  // LeakSanitizer cannot work under ptrace
  // Calls of each system call in a run that nothing disturbs.
  restore();
  const std::string counts = root_ / "counts";
  ASSERT_EQ(kyptest::RunProgram("/usr/bin/strace", {"-f", "-c", "-o", counts, KYP_BINARY, "/create", "cs"}, traced,
                                home())
                .code,
            0);
  std::map<std::string, int> calls;
  std::istringstream in(kyptest::ReadFile(counts));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.size() < 5 || w.back() == "total" || w.back() == "syscall") continue;
    if (w[3].find_first_not_of("0123456789") == std::string::npos) calls[w.back()] = std::stoi(w[3]);
  }
  int kills = 0;
  for (const auto& [call, count] : calls) {
    for (int n = 1; n <= count; ++n) {
      // The last calls of each kind are the saves'; of the walk's reads a sample.
      if (!(n <= 3 || n > count - 10 || n % std::max(1, count / 6) == 0)) continue;
      restore();
      const std::string inject = "inject=" + call + ":signal=KILL:when=" + std::to_string(n);
      const auto r = kyptest::RunProgram("/usr/bin/strace", {"-f", "-o", "/dev/null", "-e", inject, KYP_BINARY,
                                                              "/create", "cs"},
                                         traced, home());
      kills += r.signal == SIGKILL;
      const std::string at = call + " #" + std::to_string(n);
      const Bytes main = Bytes_(), own = Bytes_('s');
      EXPECT_TRUE(main == oldMain || main == newMain) << at << ": the main file is neither";
      EXPECT_TRUE(own == oldOwn || own == newOwn) << at << ": s's file is neither";
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(kills, 20);
}

}  // namespace
