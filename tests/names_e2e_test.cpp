// Names as the host holds them, through the real program: aliases that stay
// put, names created as typed, "/" in paths, characters beyond ASCII.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_names_internal.h"
#include "tests/support/database_invariants.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class NamesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    kyptest::MakeTree(root_.path(), {"c", "home", "state"});
    env_ = {{"KYP_DRIVES", "c=" + C()}, {"HOME", root_ / "home"}, {"XDG_STATE_HOME", root_ / "state"}};
  }
  std::string C() const { return root_ / "c"; }
  kyptest::ProgramResult Kyp(const std::vector<std::string>& args, const std::string& cwd = "") {
    return kyptest::RunProgram(KYP_BINARY, args, env_, cwd.empty() ? C() : cwd);
  }
  std::vector<std::string> Paths() {
    const auto view = kyptest::InspectDatabase(kyptest::ReadBytes(C() + "/kyp.idx"));
    EXPECT_EQ(view.error, "");
    return view.paths;
  }
  bool Known(const std::string& path) {
    const auto paths = Paths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
  }

  kyptest::TempDir root_;
  std::map<std::string, std::string> env_;
};

// A new sibling must not move another directory's alias: the database's
// names still lead to the directories they were given for.
TEST_F(NamesEndToEnd, ANewSiblingLeavesTheAliasesAlone) {
  kyptest::MakeTree(C(), {"documents-2024/taxes", "documents-2025"});
  ASSERT_EQ(Kyp({"/create"}).code, kyp::ExitCode::kSuccess);
  kyptest::MakeTree(C(), {"documents-2023"});
  const std::string alias2024 = kyptest::DosNameOf("documents-2024");
  const std::string alias2025 = kyptest::DosNameOf("documents-2025");

  auto r = Kyp({"taxes"});
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_EQ(r.cdFile, C() + "/documents-2024/taxes\n");
  r = Kyp({"/e", alias2024});
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_EQ(r.cdFile, C() + "/documents-2024\n");
  // Not empty: nothing is removed, on disk or in the database.
  r = Kyp({"rd", alias2024});
  EXPECT_EQ(r.code, kyp::ExitCode::kCannotRemove) << r.out;
  EXPECT_TRUE(fs::is_directory(C() + "/documents-2023"));
  EXPECT_TRUE(Known("c:\\" + alias2024 + "\\taxes"));
  r = Kyp({"rd", alias2025});
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_FALSE(fs::exists(C() + "/documents-2025"));
  EXPECT_TRUE(fs::is_directory(C() + "/documents-2023"));
  EXPECT_FALSE(Known("c:\\" + alias2025));
  EXPECT_TRUE(Known("c:\\" + alias2024 + "\\taxes"));
}

// A sibling spelled as an alias in other letters never takes it: the
// database's names lead to the directories they were given for, or, once
// such a directory is gone, to nothing.
TEST_F(NamesEndToEnd, ASiblingSpelledAsAnAliasInCapitalsDoesNotTakeIt) {
  const std::string alias = kyptest::DosNameOf("documents-2024");
  // "Documen~MS33" for "documen~ms33": the first letter and the code in capitals.
  std::string spelled = dos::host::UpperCase(alias);
  std::transform(spelled.begin() + 1, spelled.begin() + static_cast<long>(alias.find('~')), spelled.begin() + 1,
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  kyptest::MakeTree(C(), {"documents-2024/inner/deeper", "documents-2024/gone"});
  ASSERT_EQ(Kyp({"/create"}).code, kyp::ExitCode::kSuccess);
  ASSERT_TRUE(Known("c:\\" + alias + "\\inner"));
  kyptest::MakeTree(C(), {spelled + "/inner/deeper", spelled + "/gone"});
  auto r = Kyp({"/s0", "deeper"});
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_EQ(r.cdFile, C() + "/documents-2024/inner/deeper\n");
  r = Kyp({"rd", "c:\\" + alias + "\\gone"});
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_FALSE(fs::exists(C() + "/documents-2024/gone"));
  EXPECT_TRUE(fs::is_directory(C() + "/" + spelled + "/gone"));
  // Typed as it stands on disk, the new folder is meant.
  kyptest::MakeTree(C(), {spelled + "/empty"});
  r = Kyp({"rd", spelled + "/empty"});
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_FALSE(fs::exists(C() + "/" + spelled + "/empty"));
  EXPECT_TRUE(fs::is_directory(C() + "/documents-2024/inner"));
  r = Kyp({"ren", "c:\\" + alias, "taxes"});
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_TRUE(fs::is_directory(C() + "/taxes/inner"));
  EXPECT_TRUE(fs::is_directory(C() + "/" + spelled + "/inner"));
  EXPECT_TRUE(Known("c:\\taxes\\inner"));
  // Gone behind KYP's back: what named it names nothing.
  kyptest::MakeTree(C(), {"documents-2024/inner/deeper"});
  ASSERT_EQ(Kyp({"/create"}).code, kyp::ExitCode::kSuccess);
  fs::remove_all(C() + "/documents-2024");
  r = Kyp({"rd", "c:\\" + alias + "\\inner\\deeper"});
  EXPECT_NE(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_TRUE(fs::is_directory(C() + "/" + spelled + "/inner/deeper"));
  r = Kyp({"/s0", "deeper"});
  EXPECT_NE(r.cdFile, C() + "/" + spelled + "/inner/deeper\n") << r.out;
}

// A run reads each directory at most once, wherever its names need an
// alias: the start directory, its ancestors, a folder outside the drives.
TEST_F(NamesEndToEnd, EachDirectoryIsReadOnceARun) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "no strace";
  const std::string start = C() + "/big/A Long Folder Name", outside = root_ / "Outside Folder/Long Name";
  kyptest::MakeTree(C(), {"big/A Long Folder Name/dest", "Target Folder/inner"});
  for (int i = 0; i < 300; ++i) kyptest::WriteFile(C() + "/big/file-" + std::to_string(i) + ".txt", "");
  kyptest::MakeTree(root_.path(), {"Outside Folder/Long Name"});
  ASSERT_EQ(Kyp({"/create"}).code, kyp::ExitCode::kSuccess);
  struct Case {
    std::string cwd;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {start, {"dest"}}, {start, {"/s0", "inner"}}, {start, {"--complete", "inn"}}, {start, {"."}},
      {outside, {"/s0", "inner"}}, {outside, {"--complete", "inn"}},
  };
  auto env = env_;
  env["ASAN_OPTIONS"] = "detect_leaks=0";  // LeakSanitizer cannot work under ptrace
  const std::string trace = root_ / "trace";
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-o", trace, "-e", "trace=openat", KYP_BINARY};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string what = c.cwd.substr(root_.path().size());
    for (const auto& a : c.args) what += " " + a;
    const auto r = kyptest::RunProgram("/usr/bin/strace", args, env, c.cwd);
    EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << what << ": " << r.out << r.err;
    std::map<std::string, int> reads;
    std::istringstream lines(kyptest::ReadFile(trace));
    for (std::string line; std::getline(lines, line);) {
      if (line.find("O_DIRECTORY") == std::string::npos || line.find(" = -1 ") != std::string::npos) continue;
      const size_t from = line.find('"') + 1;
      ++reads[line.substr(from, line.find('"', from) - from)];
    }
    EXPECT_FALSE(reads.empty()) << what;
    // Other processes change the folders above the test's own (a changed
    // directory is read again), nothing changes those inside it.
    for (const auto& [dir, n] : reads) {
      if (dir.starts_with(root_.path())) {
        EXPECT_EQ(n, 1) << what << ": " << dir;
      }
    }
  }
}

// md and ren make the name as typed; the database knows it by the DOS name
// a scan would give it.  Nothing changed is never a success.
TEST_F(NamesEndToEnd, TypedNamesAreMadeAsTyped) {
  kyptest::MakeTree(C(), {"x", "y", "keep"});
  ASSERT_EQ(Kyp({"/create"}).code, kyp::ExitCode::kSuccess);
  using enum kyp::ExitCode;
  struct Case {
    std::vector<std::string> args;
    kyp::ExitCode code;
    std::string onDisk;  // below C(), after the run ("" for none)
    std::string known;   // in the database afterwards ("" for none)
    std::string gone;    // no longer on disk ("" for none)
  };
  const Case cases[] = {
      {{"md", "ShinyProjectNumberTwo"}, kSuccess, "ShinyProjectNumberTwo",
       "c:\\" + kyptest::DosNameOf("ShinyProjectNumberTwo"), ""},
      {{"md", "MyProject"}, kSuccess, "MyProject", "c:\\myproject", ""},
      {{"md", "keep/Sub Dir"}, kSuccess, "keep/Sub Dir", "c:\\keep\\" + kyptest::DosNameOf("Sub Dir"), ""},
      {{"ren", "x", "Shiny Project"}, kSuccess, "Shiny Project", "c:\\" + kyptest::DosNameOf("Shiny Project"), "x"},
      {{"ren", "myproject", "MYPROJECT"}, kSuccess, "MYPROJECT", "c:\\myproject", "MyProject"},
      {{"ren", "y", "y"}, kCannotRename, "y", "c:\\y", ""},
      {{"ren", "y", ".hidden"}, kCannotRename, "y", "c:\\y", ".hidden"},
      {{"md", ".hidden"}, kCannotCreate, "", "", ".hidden"},
      {{"md", "bad*name"}, kCannotCreate, "", "", "bad*name"},
      {{"md", "keep"}, kCannotCreate, "keep", "c:\\keep", ""},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += " [" + a + "]";
    const auto r = Kyp(c.args);
    EXPECT_EQ(r.code, c.code) << what << ": " << r.out;
    if (!c.onDisk.empty()) {
      EXPECT_TRUE(fs::is_directory(C() + "/" + c.onDisk)) << what;
    }
    if (!c.gone.empty()) {
      EXPECT_FALSE(fs::exists(C() + "/" + c.gone)) << what;
    }
    if (!c.known.empty()) {
      EXPECT_TRUE(Known(c.known)) << what << " knows " << c.known;
    }
    EXPECT_EQ(r.cdFile, C() + "\n") << what;
  }
  const auto failed = Kyp({"md", "bad*name"});
  EXPECT_EQ(failed.out, "KYP: unable to create directory c:\\bad*name\n");
  // A directory made under a long name is found by what it was called.
  const auto r = Kyp({"shinyp"});
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_EQ(r.cdFile, C() + "/ShinyProjectNumberTwo\n");
}

// "/" separates path components in a new name as "\\" does; what is stored
// is the name, never "./foo".
TEST_F(NamesEndToEnd, SlashesInNewNames) {
  const char* forms[] = {"./foo", "x/../foo", "foo/", ".\\foo"};
  for (const char* form : forms) {
    kyptest::MakeTree(C(), {"x", "sub/inner"});
    ASSERT_EQ(Kyp({"/create"}).code, kyp::ExitCode::kSuccess);
    const auto r = Kyp({"ren", "sub", form});
    EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << form << ": " << r.out;
    EXPECT_TRUE(fs::is_directory(C() + "/foo/inner")) << form;
    EXPECT_TRUE(Known("c:\\foo\\inner")) << form;
    EXPECT_FALSE(Known("c:\\sub")) << form;
    const auto found = Kyp({"/e", "inner"});
    EXPECT_EQ(found.cdFile, C() + "/foo/inner\n") << form;
    fs::remove_all(C() + "/foo");
  }
  kyptest::MakeTree(C(), {"sub"});
  ASSERT_EQ(Kyp({"/create"}).code, kyp::ExitCode::kSuccess);
  auto r = Kyp({"md", "sub/new/"});
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_TRUE(Known("c:\\sub\\new"));
  // Options keep "/" as their switch character, glued or not.
  r = Kyp({"new/e"});
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_EQ(r.cdFile, C() + "/sub/new\n");
}

// A character that code page 437 lacks matches nothing and is shown as
// typed; one it has is its own byte.
TEST_F(NamesEndToEnd, CharactersBeyondAscii) {
  // "µùÑx" is what the three bytes of 日 read as code page 437 would spell.
  kyptest::MakeTree(C(), {"\xC2\xB5\xC3\xB9\xC3\x91x", "bart\xC3\xB3k", "other"});
  ASSERT_EQ(Kyp({"/create"}).code, kyp::ExitCode::kSuccess);
  auto r = Kyp({"/s0", "\xE6\x97\xA5\xE6\x9C\xAC"});
  EXPECT_EQ(r.code, kyp::ExitCode::kNotFound) << r.out;
  EXPECT_EQ(r.out, "KYP: directory not found: \xE6\x97\xA5\xE6\x9C\xAC\n");
  r = Kyp({"/s0", "\xE6\x97\xA5"});
  EXPECT_EQ(r.code, kyp::ExitCode::kNotFound) << r.out;
  EXPECT_EQ(r.cdFile, C() + "\n");
  r = Kyp({"/s0", "bart\xC3\xB3"});
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_EQ(r.cdFile, C() + "/bart\xC3\xB3k\n");
  // Made under its own name; the database knows it by its alias.
  r = Kyp({"md", "\xE6\x97\xA5\xE6\x9C\xAC"});
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_TRUE(fs::is_directory(C() + "/\xE6\x97\xA5\xE6\x9C\xAC"));
  EXPECT_TRUE(Known("c:\\" + kyptest::DosNameOf("\xE6\x97\xA5\xE6\x9C\xAC")));
}

// A start directory reached through a symbolic link that the database
// knows by its physical path: the history and "==" work with that one,
// and a run that stays hands back the path the user came by.
TEST_F(NamesEndToEnd, StartThroughASymbolicLink) {
  kyptest::MakeTree(C(), {"projects/kyp", "projects/bartok", "older"});
  ASSERT_EQ(symlink((C() + "/projects").c_str(), (C() + "/ln").c_str()), 0);
  ASSERT_EQ(Kyp({"/create"}).code, kyp::ExitCode::kSuccess);
  ASSERT_EQ(Kyp({"older"}).code, kyp::ExitCode::kSuccess);  // an older history entry
  auto r = Kyp({"bart"}, C() + "/ln/kyp");
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_EQ(r.cdFile, C() + "/projects/bartok\n");
  r = Kyp({"=="}, C() + "/projects/bartok");
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_EQ(r.cdFile, C() + "/projects/kyp\n");
  r = Kyp({"/s0", "nosuchname"}, C() + "/ln/kyp");
  EXPECT_NE(r.code, kyp::ExitCode::kSuccess);
  EXPECT_EQ(r.cdFile, C() + "/ln/kyp\n");
  for (const auto& path : Paths()) EXPECT_EQ(path.find("c:\\ln"), std::string::npos) << path;
}

}  // namespace
