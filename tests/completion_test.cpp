// Completion: "kyp --complete" as the shells call it, and Tab in real bash,
// zsh and fish through tmux.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/record_bytes.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using kyptest::Quote;
using kyptest::Shell;
using kyptest::TempDir;

class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    kyptest::MakeTree(root_.path(), {"home/bin", "home/bird", "home/cabin", "home/maps/omap",
                                     "home/music/bach", "home/music/bartok", "home/start",
                                     "d/bin", "state"});
    env_ = {{"HOME", Home()},
            {"KYP_DRIVES", "c=" + Home() + ";d=" + (root_ / "d")},
            {"XDG_STATE_HOME", root_ / "state"}};
    ASSERT_EQ(Kyp({"/create"}, Home()).code, kyp::ExitCode::kSuccess);
    // A history: c:\music\bach was the last jump, from c:\.
    ASSERT_EQ(Kyp({"bach"}, Home()).code, kyp::ExitCode::kSuccess);
  }
  std::string Home() const { return root_ / "home"; }
  kyptest::ProgramResult Kyp(const std::vector<std::string>& args, const std::string& cwd) {
    return kyptest::RunProgram(KYP_BINARY, args, env_, cwd);
  }
  TempDir root_;
  std::map<std::string, std::string> env_;
};

// Every modification time below a folder, with the file names.
std::map<std::string, fs::file_time_type> Stamps(const std::string& dir) {
  std::map<std::string, fs::file_time_type> stamps;
  for (const auto& e : fs::recursive_directory_iterator(dir)) stamps[e.path().string()] = fs::last_write_time(e.path());
  return stamps;
}

TEST_F(Completion, CandidatesOneALineAndNothingChanges) {
  // From c:\start, a known directory: the history a run would see there is
  // c:\start (the directory it leaves), c:\music\bach, c:\.
  struct Case {
    std::string fragment;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"bi", "c:\\bin\nc:\\bird\nd:\\bin\n"},
      {"*bi", "c:\\bin\nc:\\bird\nc:\\cabin\nd:\\bin\n"},
      {"b?r", "c:\\bird\nc:\\music\\bartok\n"},
      {"d:bi", "d:\\bin\n"},
      {"omeg", "c:\\maps\\omap\n"},  // shrunk, as a run would
      {"omeg/s0", ""},               // not shrunk
      {"ba/", "c:\\music\\bach\nc:\\music\\bartok\n"},
      {"=", "c:\\start\nc:\\music\\bach\nc:\\\n"},
      {"==", "c:\\music\\bach\n"},  // where "kyp ==" goes
      {"=3", "c:\\\n"},
      {"..", "c:\\\n"},  // a directory: a run changes there at once
      {"maps", "c:\\maps\n"},
  };
  const std::string cwd = Home() + "/start";
  // A directory the database lacks, which a search from there would add.
  fs::create_directories(Home() + "/new");
  // A drive state that names c:\music for c:, where a completion from
  // c:\start does not go.
  ASSERT_EQ(Kyp({"d:\\bin"}, Home() + "/music").code, 0);
  ASSERT_TRUE(fs::is_regular_file(root_ / "state/kyp/drives"));
  const auto before = Stamps(root_.path());
  const auto database = kyptest::ReadBytes(Home() + "/kyp.idx");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    auto r = Kyp({"--complete", c.fragment}, cwd);
    EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.cdFile, cwd + "\n");
  }
  // Without a fragment: the default command line, every directory.
  auto all = Kyp({"--complete"}, cwd);
  EXPECT_EQ(all.out.substr(0, 19), "c:\\\nc:\\bin\nc:\\bird\n");
  EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 12);
  EXPECT_EQ(Kyp({"--complete", "bi"}, Home() + "/new").out, "c:\\bin\nc:\\bird\nd:\\bin\n");
  // No history, no automatic addition, no state: not a byte, not a time.
  EXPECT_EQ(kyptest::ReadBytes(Home() + "/kyp.idx"), database);
  const auto after = Stamps(root_.path());
  for (const auto& [file, stamp] : after) {
    const auto was = before.find(file);
    EXPECT_TRUE(was != before.end() && was->second == stamp) << file;
  }
  EXPECT_EQ(after.size(), before.size());
}

// An alias cannot be told from its siblings: its line carries the host
// path too, after a tab.
TEST_F(Completion, AnAliasComesWithItsHostPath) {
  kyptest::MakeTree(Home(), {"documents-2024", "documents-2025", "docs"});
  ASSERT_EQ(Kyp({"/create"}, Home()).code, 0);
  std::vector<std::string> lines;
  for (const std::string name : {"documents-2024", "documents-2025"})
    lines.push_back("c:\\" + kyptest::DosNameOf(name) + "\t" + Home() + "/" + name + "\n");
  std::sort(lines.begin(), lines.end());
  auto r = Kyp({"--complete", "doc"}, Home());
  EXPECT_EQ(r.out, "c:\\docs\n" + lines[0] + lines[1]);
}

// A crafted database name holding CR LF or an escape sequence stays one
// candidate, its control characters shown as glyphs, in the DOS path and in
// the host path: the shell is offered no extra line and no control.
TEST_F(Completion, ControlCharactersOfANameStayInItsLine) {
  kyptest::RecordBytes records;
  const uint16_t root = records.Root('c');
  records.Dir(root, "x\r\nz:\\etc");
  records.Dir(root, "x~\x1b]0;PWN\x07");
  kyptest::WriteBytes(Home() + "/kyp.idx", {records.bytes().begin(), records.bytes().end()});
  const std::string cr = "\xE2\x99\xAA", lf = "\xE2\x97\x99", esc = "\xE2\x86\x90", bel = "\xE2\x80\xA2";
  auto r = Kyp({"--complete", "x"}, Home());
  EXPECT_EQ(r.out, "c:\\x" + cr + lf + "z:\\etc\n" + "c:\\x~" + esc + "]0;PWN" + bel + "\t" + Home() + "/x~" + esc +
                       "]0;PWN" + bel + "\n");
}

// A save under way holds the database's lock; the completion reads the
// file as it is (a save replaces it whole) and does not wait.
TEST_F(Completion, DoesNotWaitForASaveUnderWay) {
  const int fd = open((Home() + "/kyp.idx").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  kyptest::ChildProcess p(KYP_BINARY, {"--complete", "bi"}, env_, Home(), root_ / "complete");
  const bool ended = p.Wait(5000);
  close(fd);
  ASSERT_TRUE(ended) << "the completion waits for the lock";
  EXPECT_EQ(p.Code(), 0) << p.Err();
  EXPECT_EQ(p.Out(), "c:\\bin\nc:\\bird\nd:\\bin\n");
}

// What is no search prints nothing a shell could offer.
TEST_F(Completion, NoCandidatesWhereThereIsNoSearch) {
  const auto database = kyptest::ReadBytes(Home() + "/kyp.idx");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--complete", "md", "x"}, {"--complete", "/create"},
        {"--complete", "/?"}, {"--complete", "-h"}, {"--complete", "--version"}}) {
    SCOPED_TRACE(args[1]);
    auto r = Kyp(args, Home());
    EXPECT_EQ(r.code, kyp::ExitCode::kSuccess);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(Home() + "/x"));
  EXPECT_EQ(kyptest::ReadBytes(Home() + "/kyp.idx"), database);
  fs::remove(Home() + "/kyp.idx");
  auto r = Kyp({"--complete", "bi"}, Home());
  EXPECT_NE(r.code, kyp::ExitCode::kSuccess);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(Home() + "/kyp.idx"));
}

// --------------------------------------------------- Tab in the shells --

TEST_F(Completion, TabInBashZshAndFish) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  kyptest::MakeTree(Home(), {"documents-2024", "documents-2025"});
  ASSERT_EQ(Kyp({"/create"}, Home()).code, 0);
  std::map<std::string, std::string> env = env_;
  env["KYP_PROGRAM"] = KYP_BINARY;
  for (const std::string shell : {"bash", "zsh", "fish"}) {
    SCOPED_TRACE(shell);
    if (Shell("command -v " + shell).empty()) GTEST_SKIP() << shell << " is not installed";
    TempDir dir;
    kyptest::ShellTerminal t("kyp-tab-", shell, dir.path(), env);
    ASSERT_TRUE(t.WaitFor("$")) << t.Screen();
    t.Type("cd " + Quote(Home()) + "; clear");
    t.Keys("Enter");
    ASSERT_TRUE(t.WaitFor("$")) << t.Screen();
    // One candidate: the word becomes its path, quoted for the shell, and
    // Enter goes there.
    t.Type("kyp omap");
    t.Keys("Tab");
    ASSERT_TRUE(t.WaitFor("kyp c:\\\\maps\\\\omap")) << t.Screen();
    t.Keys("Enter");
    t.Type("pwd");
    t.Keys("Enter");
    ASSERT_TRUE(t.WaitFor("\n" + Home() + "/maps/omap\n")) << t.Screen();
    // Several: all of them are offered.
    t.Type("clear");
    t.Keys("Enter");
    t.Type("kyp bi");
    t.Keys("Tab");
    if (shell == "bash") t.Keys("Tab");
    ASSERT_TRUE(t.WaitFor("bird")) << t.Screen();
    EXPECT_NE(t.Screen().find("\\bin"), std::string::npos) << t.Screen();
    EXPECT_EQ(t.Screen().find("cabin"), std::string::npos) << t.Screen();
    t.Keys("C-c");
    // Two aliases: each shown with its host path, and the typed fragment is
    // no candidate.
    t.Type("clear");
    t.Keys("Enter");
    t.Type("kyp docu");
    t.Keys("Tab");
    if (shell == "bash") t.Keys("Tab");
    ASSERT_TRUE(t.WaitFor(Home() + "/documents-2025")) << t.Screen();
    EXPECT_NE(t.Screen().find(Home() + "/documents-2024"), std::string::npos) << t.Screen();
    std::istringstream words(t.Screen());
    std::string before;
    for (std::string word; words >> word; before = word)
      EXPECT_FALSE(word == "docu" && before != "kyp") << t.Screen();
    t.Keys("C-c");
  }
}

}  // namespace
