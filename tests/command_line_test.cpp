// The command line as the shell hands it over, run through the real program:
// every word whole, whatever its length or what it holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/database_invariants.h"
#include "tests/support/exit_codes.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using kyp::ExitCode;

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    kyptest::MakeTree(root_.path(), {"c", "home", "state"});
    env_ = {{"KYP_DRIVES", "c=" + Drive()}, {"HOME", root_ / "home"}, {"XDG_STATE_HOME", root_ / "state"}};
  }
  std::string Drive() const { return root_ / "c"; }
  kyptest::ProgramResult Kyp(const std::vector<std::string>& args, const std::string& cwd = "") {
    return kyptest::RunProgram(KYP_BINARY, args, env_, cwd.empty() ? Drive() : cwd);
  }
  void Scan() {
    auto r = Kyp({"/create"});
    ASSERT_EQ(r.code, ExitCode::kSuccess) << r.out << r.err;
  }
  // Every directory of the drive, relative to its root.
  std::set<std::string> Tree() const {
    std::set<std::string> dirs;
    for (const auto& e : fs::recursive_directory_iterator(Drive()))
      if (e.is_directory()) dirs.insert(fs::relative(e.path(), Drive()).string());
    return dirs;
  }
  bool Recorded(const std::string& dosPath) const {
    const auto view = kyptest::InspectDatabase(kyptest::ReadBytes(root_ / "c/kyp.idx"));
    EXPECT_EQ(view.error, "");
    return std::find(view.paths.begin(), view.paths.end(), dosPath) != view.paths.end();
  }

  kyptest::TempDir root_;
  std::map<std::string, std::string> env_;
};

// Directory names of at most longest characters, joined by "\" to exactly
// n characters.
std::string PathOfLength(size_t n, char letter, size_t longest = 12) {
  std::string path;
  for (size_t left = n; left > 0;) {
    const size_t len = left <= longest ? left : (left >= longest + 2 ? longest : left - 2);
    path += std::string(len, letter++);
    left -= len;
    if (left > 0) {
      path += '\\';
      --left;
    }
  }
  return path;
}

std::string HostForm(std::string dos) {
  std::replace(dos.begin(), dos.end(), '\\', '/');
  return dos;
}

// md, a jump, ren and rd of typed paths longer than a DOS command line:
// each changes the directory typed and nothing else, beside siblings that
// a path cut short would name.  The longest paths of DOS names fill a DOS
// path of ours; host names longer than DOS names (aliases) make typed paths
// longer than their DOS paths.
TEST_F(CommandLine, LongPathsActWhereTheyPoint) {
  struct Case {
    size_t length;  // of the typed path
    bool absolute;
    size_t longestName = 12;
  };
  const Case cases[] = {{118, false}, {129, false}, {200, false}, {252, false},    {118, true},
                        {129, true},  {200, true},  {255, true},  {255, false, 30}, {255, true, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.absolute ? " absolute" : " relative") + ", names of " +
                 std::to_string(c.longestName));
    fs::remove_all(Drive());
    const std::string prefix = c.absolute ? "c:\\" : "";
    const std::string parent = PathOfLength(c.length - prefix.size() - 13, 'a', c.longestName);
    const std::string typed = prefix + parent + "\\build-cache1", renamed = prefix + parent + "\\build-cache2";
    ASSERT_EQ(typed.size(), c.length);
    // Siblings named by every cut of the last name.
    for (size_t k = 1; k < 12; ++k)
      kyptest::MakeTree(Drive(), {HostForm(parent) + "/" + std::string("build-cache1").substr(0, k)});
    Scan();
    const std::string hostDir = Drive() + "/" + HostForm(parent);
    // The database by the path it records; with aliases on the way, by
    // what a search of the name finds.
    const bool dosNames = c.longestName <= 12;
    auto recorded = [&](const std::string& name) {
      if (dosNames) return Recorded("c:\\" + parent + "\\" + name);
      const std::string found = Kyp({"--complete", "/s0", name}).out;
      // One line; a path with aliases has its host path after a tab.
      const std::string dos = found.substr(0, std::min(found.find('\t'), found.find('\n')));
      return dos.ends_with("\\" + name) && found.find('\n') == found.size() - 1;
    };
    std::set<std::string> tree = Tree();

    auto r = Kyp({"md", typed});
    EXPECT_EQ(r.code, ExitCode::kSuccess) << r.out;
    tree.insert(HostForm(parent) + "/build-cache1");
    EXPECT_EQ(Tree(), tree);
    EXPECT_TRUE(recorded("build-cache1"));

    r = Kyp({typed});
    EXPECT_EQ(r.code, ExitCode::kSuccess) << r.out;
    EXPECT_EQ(r.cdFile, hostDir + "/build-cache1\n");

    // Two paths of this length on one line, with an option.
    r = Kyp({"ren", typed, "/s0", renamed});
    EXPECT_EQ(r.code, ExitCode::kSuccess) << r.out;
    tree.erase(HostForm(parent) + "/build-cache1");
    tree.insert(HostForm(parent) + "/build-cache2");
    EXPECT_EQ(Tree(), tree);
    EXPECT_TRUE(recorded("build-cache2"));
    EXPECT_FALSE(recorded("build-cache1"));

    r = Kyp({"rd", renamed});
    EXPECT_EQ(r.code, ExitCode::kSuccess) << r.out;
    tree.erase(HostForm(parent) + "/build-cache2");
    EXPECT_EQ(Tree(), tree);
    EXPECT_FALSE(recorded("build-cache2"));
    if (dosNames) {
      EXPECT_TRUE(recorded("build-cach"));
    }
  }
}

// What cannot be held is refused in one line, and nothing changes.
TEST_F(CommandLine, TooLongIsRefusedWhole) {
  const std::string parent = PathOfLength(240, 'a');
  kyptest::MakeTree(Drive(), {HostForm(parent)});
  Scan();
  const std::set<std::string> tree = Tree();
  const auto database = kyptest::ReadBytes(root_ / "c/kyp.idx");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    ExitCode code;
    std::string out;
  };
  const std::string path256 = "c:\\" + parent + "\\" + std::string(12, 'z');
  ASSERT_EQ(path256.size(), 256u);
  const std::string name256(256, 'y');
  const std::string line(5000, 'q');
  const Case cases[] = {
      {"a path of 256 characters", {"md", path256}, ExitCode::kCannotCreate,
       "KYP: unable to create directory " + path256 + "\n"},
      {"a name of 256 characters", {"md", name256}, ExitCode::kCannotCreate,
       "KYP: unable to create directory c:\\" + name256 + "\n"},
      {"a command line of 5000 characters", {"md", line}, ExitCode::kUnknownCommand,
       "KYP: command line too long (more than 4096 bytes); nothing done\n"},
      {"the same for the completion", {"--complete", line}, ExitCode::kUnknownCommand, ""},
  };
  for (const Case& c : cases) {
    auto r = Kyp(c.args);
    EXPECT_EQ(r.code, c.code) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.cdFile, Drive() + "\n") << c.what;
    EXPECT_EQ(Tree(), tree) << c.what;
    EXPECT_EQ(kyptest::ReadBytes(root_ / "c/kyp.idx"), database) << c.what;
  }
}

// A word holding blanks, quotes or an option word is one parameter, whole;
// an option glued on at the end of a word is still an option.
TEST_F(CommandLine, WordsArriveWhole) {
  kyptest::MakeTree(Drive(), {"old", "short"});
  Scan();
  struct Case {
    std::vector<std::string> args;
    ExitCode code;
    const char* made;      // on disk afterwards
    const char* recorded;  // in the database afterwards
  };
  const Case cases[] = {
      {{"md", "my \"best\" dir"}, ExitCode::kSuccess, "my \"best\" dir", nullptr},
      {{"md", "\"quoted\""}, ExitCode::kSuccess, "\"quoted\"", nullptr},
      {{"md", "tab\there"}, ExitCode::kCannotCreate, nullptr, nullptr},
      {{"md", "glued/local"}, ExitCode::kSuccess, nullptr, "c:\\glued"},
      {{"ren", "old", "new dir"}, ExitCode::kSuccess, nullptr, nullptr},
      {{"ren", "short", std::string(130, 'r')}, ExitCode::kSuccess, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const std::set<std::string> before = Tree();
    auto r = Kyp(c.args);
    EXPECT_EQ(r.code, c.code) << r.out;
    std::set<std::string> expected = before;
    if (c.made) expected.insert(c.made);
    if (c.args[0] == "ren" && c.code == ExitCode::kSuccess) expected.insert(c.args[2]);
    if (c.args[0] == "ren" && c.code == ExitCode::kSuccess) expected.erase(c.args[1]);
    EXPECT_EQ(Tree(), expected);
    if (c.recorded) {
      EXPECT_TRUE(Recorded(c.recorded));
    }
  }
  // " /local" inside a word is no option: the word names a folder "local"
  // in "notes ", which is not there, and nothing is recorded.
  const std::set<std::string> before = Tree();
  auto r = Kyp({"md", "notes /local"});
  EXPECT_EQ(r.code, ExitCode::kCannotCreate);
  EXPECT_EQ(r.out, "KYP: unable to create directory c:\\notes \\local\n");
  EXPECT_EQ(Tree(), before);
  EXPECT_FALSE(Recorded("c:\\notes "));
  EXPECT_FALSE(Recorded("c:\\notes \\local"));
}

// A word that is no UTF-8 names nothing: md and ren refuse it and say why,
// a search and the completion find nothing, not even a directory on disk
// spelled with those very bytes.
TEST_F(CommandLine, WordsThatAreNoUtf8NameNothing) {
  kyptest::MakeTree(Drive(), {"caf", "cafe", "caf\xE9", "x"});
  Scan();
  const std::set<std::string> tree = Tree();
  const auto database = kyptest::ReadBytes(root_ / "c/kyp.idx");
  struct Case {
    std::vector<std::string> args;
    ExitCode code;
    std::string out;
  };
  // Messages show such a byte as the screen draws it: E9h is a theta.
  const Case cases[] = {
      {{"md", "caf\xE9"}, ExitCode::kCannotCreate,
       "KYP: unable to create directory caf\xCE\x98; the name is not UTF-8\n"},
      {{"md", "\xFF"}, ExitCode::kCannotCreate, "KYP: unable to create directory \xC2\xA0; the name is not UTF-8\n"},
      {{"md", "x\xC0\xAFy"}, ExitCode::kCannotCreate,
       "KYP: unable to create directory x\xE2\x94\x94\xC2\xBBy; the name is not UTF-8\n"},
      {{"ren", "x", "\xFF"}, ExitCode::kCannotRename,
       "KYP: unable to rename directory x to \xC2\xA0; the name is not UTF-8\n"},
      {{"rd", "caf\xE9"}, ExitCode::kCannotRemove,
       "KYP: unable to remove directory caf\xCE\x98; the name is not UTF-8\n"},
      {{"caf\xE9"}, ExitCode::kNotFound, "KYP: directory not found: caf\xCE\x98\n"},
      {{"--complete", "caf\xE9"}, ExitCode::kSuccess, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[0] + " " + c.args[1] : c.args[0]);
    auto r = Kyp(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(Tree(), tree);
    EXPECT_EQ(kyptest::ReadBytes(root_ / "c/kyp.idx"), database);
    if (c.args[0] != "--complete") {
      EXPECT_EQ(r.cdFile, Drive() + "\n");
    }
  }
}

// From a shell whose directory was removed: nothing is done relative to it
// (least of all at the host's root), each such request says why; absolute
// paths and a search still work, and the start goes into no history.
TEST_F(CommandLine, StartThatWasRemovedIsNeverAnotherDirectory) {
  kyptest::MakeTree(Drive(), {"proj", "gone", "other"});
  Scan();
  const std::string gone = Drive() + "/gone";
  // The shell enters the directory, which is then removed under it.
  auto inGone = [&](const std::vector<std::string>& args) {
    std::vector<std::string> shellArgs = {"-c", "cd \"$0\" && rmdir \"$0\" && exec \"$@\"", gone, KYP_BINARY};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    kyptest::MakeTree(Drive(), {"gone"});
    auto r = kyptest::RunProgram("/bin/sh", shellArgs, env_, Drive());
    EXPECT_FALSE(fs::exists(gone));
    return r;
  };
  const std::string why = "; the current directory has no name (it was removed, or its path is too long)\n";
  const std::string atRoot = "kyp-cmdline-test-" + std::to_string(getpid());
  struct Case {
    std::vector<std::string> args;
    ExitCode code;
    std::string out;
  };
  const Case refused[] = {
      {{"md", atRoot}, ExitCode::kCannotCreate, "KYP: unable to create directory " + atRoot + why},
      {{"rd", "."}, ExitCode::kCannotRemove, "KYP: unable to remove directory ." + why},
      {{"rd", "other"}, ExitCode::kCannotRemove, "KYP: unable to remove directory other" + why},
      {{"ren", "proj", atRoot}, ExitCode::kCannotRename,
       "KYP: unable to rename directory proj to " + atRoot + why},
      {{"/local", "md", "x"}, ExitCode::kCannotCreate, "KYP: unable to create directory x" + why},
      {{"."}, ExitCode::kNotFound, "KYP: unable to change to directory ." + why},
      {{"..\\proj"}, ExitCode::kNotFound, "KYP: unable to change to directory ..\\proj" + why},
      // A blank default command line prints the directory: there is none.
      {{"/0/0"}, ExitCode::kNotFound, "KYP: " + why.substr(2)},
  };
  fs::remove_all(gone);
  const std::set<std::string> tree = Tree();
  const auto database = kyptest::ReadBytes(root_ / "c/kyp.idx");
  for (const Case& c : refused) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    auto r = inGone(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.cdFile, gone + "\n");  // the shell stays
    EXPECT_FALSE(fs::exists("/" + atRoot));
    EXPECT_EQ(Tree(), tree);
    EXPECT_EQ(kyptest::ReadBytes(root_ / "c/kyp.idx"), database);
  }
  // Without the shell function, a run that stays says nothing about it.
  env_["KYP_CD_FILE"] = "";
  auto r = inGone({"rd", "."});
  EXPECT_EQ(r.code, ExitCode::kCannotRemove);
  EXPECT_EQ(r.err, "");
  env_.erase("KYP_CD_FILE");
  // Absolute paths and a search go where they point.
  r = inGone({"md", "c:\\made"});
  EXPECT_EQ(r.code, ExitCode::kSuccess) << r.out;
  EXPECT_TRUE(fs::is_directory(Drive() + "/made"));
  EXPECT_EQ(r.cdFile, gone + "\n");
  r = inGone({"proj"});
  EXPECT_EQ(r.code, ExitCode::kSuccess) << r.out;
  EXPECT_EQ(r.out, "KYP: the current directory has no name (it was removed, or its path is too long); not added "
                   "to the database or the history\n");
  EXPECT_EQ(r.cdFile, Drive() + "/proj\n");
  const auto view = kyptest::InspectDatabase(kyptest::ReadBytes(root_ / "c/kyp.idx"));
  EXPECT_EQ(view.history, std::vector<std::string>{"c:\\proj"});
}

// A start whose path is longer than the host can give (getcwd fails) is
// as nameless as a removed one.
TEST_F(CommandLine, StartTooDeepToNameIsNeverAnotherDirectory) {
  kyptest::MakeTree(Drive(), {"proj"});
  Scan();
  const auto database = kyptest::ReadBytes(root_ / "c/kyp.idx");
  const std::string name(200, 'n');
  const std::string atRoot = "kyp-cmdline-deep-" + std::to_string(getpid());
  // bash goes down step by step (21 levels of 201 characters: beyond 4096),
  // then runs kyp there; the tree is removed again afterwards.
  auto deep = [&](const std::vector<std::string>& args) {
    std::vector<std::string> shellArgs = {
        "-c", "for i in $(seq 21); do mkdir -p \"$0\" && cd \"$0\" || exit 99; done; \"$@\"; s=$?; "
              "cd \"$HOME\"; rm -rf \"$KYP_TEST_TOP\"; exit $s",
        name, KYP_BINARY};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    auto env = env_;
    env["KYP_TEST_TOP"] = Drive() + "/" + name;
    return kyptest::RunProgram("/bin/bash", shellArgs, env, Drive());
  };
  std::string pwd = Drive();
  for (int i = 0; i < 21; ++i) pwd += "/" + name;
  ASSERT_GT(pwd.size(), 4096u);

  auto r = deep({"md", atRoot});
  EXPECT_EQ(r.code, ExitCode::kCannotCreate);
  EXPECT_EQ(r.out, "KYP: unable to create directory " + atRoot +
                       "; the current directory has no name (it was removed, or its path is too long)\n");
  EXPECT_EQ(r.cdFile, pwd + "\n");
  EXPECT_FALSE(fs::exists("/" + atRoot));
  EXPECT_FALSE(fs::exists(Drive() + "/" + atRoot));
  EXPECT_EQ(kyptest::ReadBytes(root_ / "c/kyp.idx"), database);

  r = deep({"proj"});
  EXPECT_EQ(r.code, ExitCode::kSuccess) << r.out;
  EXPECT_EQ(r.cdFile, Drive() + "/proj\n");
  EXPECT_FALSE(fs::exists(Drive() + "/" + name));
}

}  // namespace
