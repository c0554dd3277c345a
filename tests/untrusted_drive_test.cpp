// A removable medium is not trusted: a kyp.idx on it that is a symbolic
// link is read through but never written through, and no run writes a file
// outside the drive that holds the database.  Links on fixed drives work.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/database_invariants.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using kyptest::TempDir;

class UntrustedDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    kyptest::MakeTree(stick_.path(), {"doc/letters", "photos"});
    kyptest::MakeTree(home_.path(), {"proj"});
    kyptest::MakeTree(victim_.path(), {"folder"});
    kyptest::WriteFile(victim_ / "notes.txt", "my notes\n");
    env_ = {{"KYP_DRIVES", "c=" + home_.path() + ";a=" + stick_.path() + ",removable"},
            {"HOME", home_.path()}};
  }

  kyptest::ProgramResult Run(const std::vector<std::string>& args, const std::string& cwd,
                             const std::map<std::string, std::string>& extra = {}) {
    auto env = env_;
    for (const auto& [k, v] : extra) env[k] = v;
    return kyptest::RunProgram(KYP_BINARY, args, env, cwd);
  }

  // Every file below the victim's folder, with its content.
  std::map<std::string, std::string> Victim() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(victim_.path()))
      files[e.path().string()] = e.is_regular_file() ? kyptest::ReadFile(e.path()) : "<dir>";
    return files;
  }

  TempDir home_, stick_, victim_;
  std::map<std::string, std::string> env_;
};

TEST_F(UntrustedDrive, ALinkOnTheStickIsNotWrittenThrough) {
  const struct {
    const char* what;
    std::string target;
    int searchCode;  // kyp a:do from drive c:
  } cases[] = {
      // No file behind it: the stick's database is made for the run, but
      // not through the link.
      {"dangling", victim_ / "new-file", 17},
      {"to an existing file", victim_ / "notes.txt", 8},
      {"to a directory", victim_ / "folder", 17},
  };
  for (const auto& c : cases) {
    const auto before = Victim();
    const std::string link = stick_ / "kyp.idx";
    fs::remove(link);
    ASSERT_EQ(symlink(c.target.c_str(), link.c_str()), 0);
    // A search on the stick, then the scan that the corruption message
    // recommends, run on the stick; then every scan form.
    auto search = Run({"a:do"}, home_.path());
    EXPECT_EQ(search.code, c.searchCode) << c.what << ": " << search.out << search.err;
    for (const char* scan : {"/scan", "/create", "/add", "/rescan"}) {
      auto r = Run({scan, "a"}, stick_.path());
      EXPECT_EQ(r.signal, 0) << c.what << ", " << scan;
      EXPECT_NE(r.code, kyp::ExitCode::kSuccess) << c.what << ", " << scan << ": nothing can have been written";
    }
    EXPECT_EQ(Victim(), before) << c.what << ": a file outside the stick was written";
    EXPECT_FALSE(fs::exists(victim_ / "new-file")) << c.what;
    EXPECT_TRUE(fs::is_symlink(link)) << c.what << ": the link itself was replaced";
  }
}

TEST_F(UntrustedDrive, AFolderLinkOnTheStickLeadsNowhere) {
  // The database named below a folder of the stick that leads elsewhere
  // (a scan of c: keeps the named file: the stick is not the target).
  ASSERT_EQ(symlink(victim_.path().c_str(), (stick_ / "sub").c_str()), 0);
  const auto before = Victim();
  auto r = Run({"/create", "c"}, home_.path(), {{"KYP", "a:\\sub\\kyp.idx"}});
  EXPECT_EQ(r.code, kyp::ExitCode::kReadOnly) << r.out << r.err;
  EXPECT_EQ(Victim(), before);
  // The same folder on the stick itself holds a database as usual.
  fs::remove(stick_ / "sub");
  fs::create_directory(stick_ / "sub");
  r = Run({"/create", "c"}, home_.path(), {{"KYP", "a:\\sub\\kyp.idx"}});
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  EXPECT_EQ(kyptest::CheckDatabase(kyptest::ReadBytes(stick_ / "sub/kyp.idx")), "");
}

TEST_F(UntrustedDrive, ALinkOnAFixedDriveStillWorks) {
  // The database kept elsewhere, reached through a link in the home.
  ASSERT_EQ(Run({"/create", "c"}, home_.path(), {{"KYP", "c:\\real.idx"}}).code, kyp::ExitCode::kSuccess);
  fs::rename(home_ / "real.idx", victim_ / "real.idx");
  ASSERT_EQ(symlink((victim_ / "real.idx").c_str(), (home_ / "kyp.idx").c_str()), 0);
  auto r = Run({"md", "c:\\proj\\made"}, home_.path());
  ASSERT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  EXPECT_TRUE(fs::is_symlink(home_ / "kyp.idx"));
  const auto view = kyptest::InspectDatabase(kyptest::ReadBytes(victim_ / "real.idx"));
  EXPECT_EQ(view.error, "");
  EXPECT_NE(std::find(view.paths.begin(), view.paths.end(), "c:\\proj\\made"), view.paths.end());
  // A dangling link on a fixed drive names the file that /create makes.
  fs::remove(victim_ / "real.idx");
  r = Run({"/create", "c"}, home_.path());
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  EXPECT_TRUE(fs::is_symlink(home_ / "kyp.idx"));
  EXPECT_EQ(kyptest::CheckDatabase(kyptest::ReadBytes(victim_ / "real.idx")), "");
}

}  // namespace
