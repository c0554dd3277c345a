// The shipped shell functions in the real bash, zsh and fish, run as
// scripts (no terminal) over a drive of their own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using kyptest::Quote;
using kyptest::TempDir;

struct ShellKind {
  std::string name;
  std::vector<std::string> flags;  // no start-up files
  std::string load;                // the one line of the README
  // `report` prints the status of the command before it and the directory,
  // each followed by "|" so that newlines in a name show.
  std::string report;
};

const std::vector<ShellKind>& Shells() {
  static const std::string share = std::string(KYP_SOURCE_DIR) + "/share/kyp/";
  static const std::vector<ShellKind> shells = {
      {"bash", {"--norc", "--noprofile"}, ". " + Quote(share + "kyp.sh"),
       "report() { printf '%s|%s|\\n' \"$?\" \"$PWD\"; }"},
      {"zsh", {"-f"}, ". " + Quote(share + "kyp.sh"),
       "report() { printf '%s|%s|\\n' \"$?\" \"$PWD\"; }"},
      {"fish", {"--no-config"}, "source " + Quote(share + "kyp.fish"),
       "function report; printf '%s|%s|\\n' $status $PWD; end"},
  };
  return shells;
}

class ShellFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& sh : Shells())
      if (kyptest::Shell("command -v " + sh.name).empty()) GTEST_SKIP() << sh.name << " is not installed";
    kyptest::MakeTree(root_.path(), {"home", "state"});
  }
  std::string Home() const { return root_ / "home"; }
  std::map<std::string, std::string> Environment() const {
    return {{"HOME", Home()},          {"KYP_DRIVES", "c=" + Home()},
            {"XDG_STATE_HOME", root_ / "state"}, {"KYP_PROGRAM", KYP_BINARY},
            {"KYP_CD_FILE", ""},       {"TMPDIR", ""}};
  }
  void Scan() {
    auto r = kyptest::RunProgram(KYP_BINARY, {"/create"}, Environment(), Home());
    ASSERT_EQ(r.code, 0) << r.out << r.err;
  }
  // Runs the lines as one script in the shell, from the home directory.
  kyptest::ProgramResult Run(const ShellKind& sh, const std::vector<std::string>& lines) {
    std::string script = sh.load + "\n" + sh.report + "\n";
    for (const auto& line : lines) script += line + "\n";
    std::vector<std::string> args{sh.name};
    args.insert(args.end(), sh.flags.begin(), sh.flags.end());
    args.push_back("-c");
    args.push_back(script);
    return kyptest::RunProgram("/usr/bin/env", args, Environment(), Home());
  }
  TempDir root_;
};

// A name that ends in a newline is handed off as such; the function must
// land there, not in the sibling without it.
TEST_F(ShellFunctions, NameEndingInANewline) {
  kyptest::MakeTree(Home(), {"trail", "trail\n"});
  Scan();
  for (const auto& sh : Shells()) {
    SCOPED_TRACE(sh.name);
    // "trail~" matches only the alias of "trail\n"; "trail" is a directory
    // of the start directory and is changed to at once.
    auto r = Run(sh, {"kyp 'trail~'; report", "cd ~; kyp trail; report"});
    EXPECT_EQ(r.out, "0|" + Home() + "/trail\n|\n0|" + Home() + "/trail|\n") << r.err;
  }
}

}  // namespace
