// The shipped shell functions in the real bash, zsh and fish, run as
// scripts (no terminal) over a drive of their own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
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
    ASSERT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  }
  // Runs the lines as one script file in the shell (zsh sets up its alias
  // only for lines it reads after loading the function), from home.
  kyptest::ProgramResult Run(const ShellKind& sh, const std::vector<std::string>& lines,
                             std::map<std::string, std::string> extraEnv = {}) {
    std::string script = sh.load + "\n" + sh.report + "\n";
    for (const auto& line : lines) script += line + "\n";
    const std::string file = root_ / ("script." + sh.name);
    kyptest::WriteFile(file, script);
    std::vector<std::string> args{sh.name};
    args.insert(args.end(), sh.flags.begin(), sh.flags.end());
    args.push_back(file);
    std::map<std::string, std::string> env = Environment();
    for (const auto& [k, v] : extraEnv) env[k] = v;
    return kyptest::RunProgram("/usr/bin/env", args, env, Home());
  }
  // Programs kyp and kyp-cfg in the returned folder that note their
  // arguments (for RecordedArguments) and run the real ones.
  std::string InstallRecorders() {
    const std::string bin = root_ / "bin", argsFile = root_ / "args";
    kyptest::MakeTree(root_.path(), {"bin"});
    for (const auto& [name, real] : {std::pair<std::string, std::string>{"kyp", KYP_BINARY},
                                     {"kyp-cfg", KYP_CFG_BINARY}}) {
      kyptest::WriteFile(bin + "/" + name, "#!/bin/sh\n: > " + Quote(argsFile) +
                                               "\n[ $# -eq 0 ] || printf '%s\\0' \"$@\" > " +
                                               Quote(argsFile) + "\nexec " + Quote(real) + " \"$@\"\n");
      chmod((bin + "/" + name).c_str(), 0755);
    }
    return bin;
  }
  std::vector<std::string> RecordedArguments() {
    const std::string recorded = kyptest::ReadFile(root_ / "args");
    std::vector<std::string> args;
    for (size_t at = 0; at < recorded.size();) {
      const size_t nul = recorded.find('\0', at);
      args.push_back(recorded.substr(at, nul - at));
      at = nul + 1;
    }
    return args;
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

// The zsh function takes wildcards as typed: no quotes needed there.
TEST_F(ShellFunctions, ZshPassesWildcardsAsTyped) {
  kyptest::MakeTree(Home(), {"bin", "ban", "cabin"});
  Scan();
  const std::string bin = InstallRecorders();
  const ShellKind& zsh = Shells()[1];
  for (const std::string word : {"*bi", "b?n", "/?", "[ab]*"}) {
    SCOPED_TRACE(word);
    auto r = Run(zsh, {"kyp " + word + " > /dev/null; report"}, {{"KYP_PROGRAM", bin + "/kyp"}});
    EXPECT_EQ(RecordedArguments(), std::vector<std::string>{word}) << r.err;
    EXPECT_EQ(r.err.find("zsh"), std::string::npos) << r.err;
  }
}

// The files in a folder (fish keeps a folder of its own in TMPDIR).
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  return files;
}

// What the function does with the hand-off file, whatever the name in it:
// a program in place of kyp writes TARGET there (nothing when it is empty)
// and ends with 3; the shell lands there and the function returns the 3.
TEST_F(ShellFunctions, LandsOnEveryNameAndReturnsTheCode) {
  const std::string fake = root_ / "fake-kyp";
  kyptest::WriteFile(fake, "#!/bin/sh\n[ -z \"$TARGET\" ] || printf '%s\\n' \"$TARGET\" > \"$KYP_CD_FILE\"\nexit 3\n");
  chmod(fake.c_str(), 0755);
  const std::vector<std::string> names = {"with blank", "it's \"quoted\"", "$(touch pwned) and `touch pwned`",
                                          "new\nline", "-leading", "trailing\n", "two\n\n",
                                          "caf\xc3\xa9", "not\xff" "utf8", "back\\slash", " blanks around "};
  for (const auto& sh : Shells()) {
    for (const auto& name : names) {
      SCOPED_TRACE(sh.name + ": " + name);
      const std::string target = Home() + "/" + name;
      fs::create_directory(target);
      auto r = Run(sh, {"kyp some args; report"}, {{"KYP_PROGRAM", fake}, {"TARGET", target}});
      EXPECT_EQ(r.out, "3|" + target + "|\n") << r.err;
      EXPECT_FALSE(fs::exists(Home() + "/pwned"));
    }
    // Nothing handed off: the shell stays.
    auto r = Run(sh, {"kyp; report"}, {{"KYP_PROGRAM", fake}, {"TARGET", ""}});
    EXPECT_EQ(r.out, "3|" + Home() + "|\n") << sh.name << r.err;
  }
}

// One hand-off file per shell, emptied after each jump and gone when the
// shell exits; between load and exit a jump starts no program but kyp (the
// jumps below run with a PATH that holds nothing else).
TEST_F(ShellFunctions, OneHandOffFilePerShellAndNoOtherProgram) {
  kyptest::MakeTree(Home(), {"alpha", "beta"});
  Scan();
  const std::string tmp = root_ / "tmp", names = root_ / "names", bin = root_ / "bin";
  kyptest::MakeTree(root_.path(), {"tmp", "bin"});
  const std::string recorder = bin + "/kyp";
  kyptest::WriteFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$KYP_CD_FILE\" >> " + Quote(names) + "\nexec " +
                                   Quote(KYP_BINARY) + " \"$@\"\n");
  chmod(recorder.c_str(), 0755);
  for (const auto& sh : Shells()) {
    SCOPED_TRACE(sh.name);
    fs::remove(names);
    const std::string path = sh.name == "fish" ? "set PATH " : "PATH=";
    // The file is there, empty, until the shell exits.
    auto r = Run(sh, {path + Quote(bin), "kyp alp; report", "kyp bet; report", "kyp alp; report",
                      path + "/usr/bin:/bin", "cat " + Quote(tmp) + "/*"},
                 {{"TMPDIR", tmp}, {"KYP_PROGRAM", ""}});
    EXPECT_EQ(r.out, "0|" + Home() + "/alpha|\n0|" + Home() + "/beta|\n0|" + Home() + "/alpha|\n")
        << r.err;
    const std::string recorded = kyptest::ReadFile(names);
    std::istringstream lines(recorded);
    std::set<std::string> files;
    for (std::string line; std::getline(lines, line);) files.insert(line);
    ASSERT_EQ(files.size(), 1u) << recorded;
    EXPECT_EQ(files.begin()->rfind(tmp + "/", 0), 0u) << recorded;
    EXPECT_EQ(FilesIn(tmp), std::vector<std::string>{}) << "left when the shell exited";
  }
}

// In fish a jump is a cd for the directory history (cd -, prevd, dirprev
// and dirnext), in a command substitution too, where cd keeps none; a cd of
// the user's own is the one called, and a failed change says what cd says.
TEST_F(ShellFunctions, FishJumpsAsItsCdDoes) {
  kyptest::MakeTree(Home(), {"alpha", "beta"});
  Scan();
  const ShellKind& fish = Shells()[2];
  const std::string home = Home(), alpha = home + "/alpha", beta = home + "/beta";
  const std::string history = "printf '%s,' $dirprev '|' $dirnext '|' $__fish_cd_direction; echo";
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string out;
  };
  const Case cases[] = {
      {"history",
       {"kyp alp; report", "kyp bet; report", history, "cd -; report", history, "kyp bet; report", history},
       "0|" + alpha + "|\n0|" + beta + "|\n" + home + "," + alpha + ",|,|,prev,\n0|" + alpha + "|\n" + home +
           ",|," + beta + ",|,next,\n0|" + beta + "|\n" + home + "," + alpha + ",|,|,prev,\n"},
      {"the same directory", {"kyp alp; kyp alp; report", history},
       "0|" + alpha + "|\n" + home + ",|,|,prev,\n"},
      {"a command substitution", {"set -l out (kyp alp); report", history}, "0|" + alpha + "|\n|,|,\n"},
      {"the user's own cd",
       {"function cd; echo own $argv; builtin cd $argv; end", "kyp alp; report", history},
       "own -- " + alpha + "\n0|" + alpha + "|\n|,|,\n"},
  };
  for (const Case& c : cases) {
    auto r = Run(fish, c.lines);
    EXPECT_EQ(r.out, c.out) << c.what << "\n" << r.err;
  }
  const std::string fake = root_ / "fake-kyp";
  kyptest::WriteFile(fake, "#!/bin/sh\nprintf '%s\\n' " + Quote(home + "/gone") + " > \"$KYP_CD_FILE\"\n");
  chmod(fake.c_str(), 0755);
  auto r = Run(fish, {"kyp gone; report"}, {{"KYP_PROGRAM", fake}});
  EXPECT_EQ(r.out, "1|" + home + "|\n");
  EXPECT_NE(r.err.find("cd: The directory '" + home + "/gone' does not exist"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("in function 'cd'"), std::string::npos) << r.err;
}

// kyp b opens the window; the run is stopped from outside (kill -TSTP), the
// user types fg and picks D: the shell lands there and says 0, and no
// hand-off file is left holding the path, also after the shell's exit.
TEST_F(ShellFunctions, StoppedAndContinuedRunStillMovesTheShell) {
  if (kyptest::Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  kyptest::MakeTree(Home(), {"ban", "bin", "bird", "bull"});
  Scan();
  const std::string tmp = root_ / "tmp";
  for (const auto& sh : Shells()) {
    SCOPED_TRACE(sh.name);
    kyptest::MakeTree(root_.path(), {"tmp"});
    auto env = Environment();
    env["TMPDIR"] = tmp;
    env.erase("HOME");
    {
      kyptest::ShellTerminal t("shell-stop-", sh.name, Home(), env);
      ASSERT_TRUE(t.WaitFor("$")) << t.Screen();
      t.Type(sh.report);
      t.Keys("Enter");
      t.Type("clear");
      t.Keys("Enter");
      t.Type("kyp b");
      t.Keys("Enter");
      ASSERT_TRUE(t.WaitFor("[1/4]")) << t.Screen();
      const int pid = t.ChildNamed("kyp");
      ASSERT_GT(pid, 0) << t.Screen();
      ASSERT_EQ(kill(pid, SIGTSTP), 0);
      ASSERT_TRUE(kyptest::WaitUntil([&] { return t.Screen().find("[1/4]") == std::string::npos; }, 5000))
          << t.Screen();
      t.Type("echo went on");
      t.Keys("Enter");
      ASSERT_TRUE(t.WaitFor("\nwent on\n")) << t.Screen();
      t.Type("fg");
      t.Keys("Enter");
      ASSERT_TRUE(t.WaitFor("[1/4]")) << t.Screen();
      t.Keys("D");
      t.Type("report");
      t.Keys("Enter");
      EXPECT_TRUE(t.WaitFor("0|" + Home() + "/bull|")) << t.Screen();
      for (const std::string& file : FilesIn(tmp)) EXPECT_EQ(kyptest::ReadFile(file), "") << file;
      t.Type("exit");
      t.Keys("Enter");
      EXPECT_TRUE(kyptest::WaitUntil([&] { return FilesIn(tmp).empty(); }, 5000));
    }
    fs::remove_all(tmp);
  }
}

// Without the function a jump says how to load it, naming the file for the
// shell it runs in, whatever the login shell is.
TEST_F(ShellFunctions, TheHintNamesTheFileForTheShell) {
  kyptest::MakeTree(Home(), {"alpha"});
  Scan();
  for (const auto& sh : Shells()) {
    SCOPED_TRACE(sh.name);
    auto r = Run(sh, {"\"$KYP_PROGRAM\" alp; report"}, {{"SHELL", "/bin/tcsh"}});
    const std::string file = sh.name == "fish" ? "kyp.fish" : "kyp.sh";
    EXPECT_NE(r.err.find("kyp: load the shell function to change the shell's directory: source " +
                         std::string(KYP_SOURCE_DIR) + "/share/kyp/" + file + "\n"),
              std::string::npos)
        << r.err;
  }
}

// ------------------------------------------------ documented examples --

std::string ReadSource(const std::string& rel) {
  return kyptest::ReadFile(std::string(KYP_SOURCE_DIR) + "/" + rel);
}

// A bare "kyp" is a command only on a line of its own in a block.
bool IsExampleCommand(const std::string& line, bool inBlock) {
  if (inBlock && line == "kyp") return true;
  for (const char* start : {"kyp ", "kyp-cfg ", "export "})
    if (line.rfind(start, 0) == 0) return true;
  return false;
}

// The README's command lines: those of its shell blocks (not a #! script)
// and its inline commands.
std::vector<std::string> ReadmeExamples() {
  std::vector<std::string> lines;
  std::istringstream in(ReadSource("README.md"));
  bool inBlock = false, script = false, firstLine = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      firstLine = inBlock;
      script = false;
      continue;
    }
    if (inBlock) {
      if (firstLine && line.rfind("#!", 0) == 0) script = true;
      firstLine = false;
      if (!script && IsExampleCommand(line, true)) lines.push_back(line);
      continue;
    }
    for (size_t at = line.find('`'); at != std::string::npos;) {
      const size_t end = line.find('`', at + 1);
      if (end == std::string::npos) break;
      const std::string code = line.substr(at + 1, end - at - 1);
      if (IsExampleCommand(code, false)) lines.push_back(code);
      at = line.find('`', end + 1);
    }
  }
  return lines;
}

// The man page's EXAMPLES, as the page shows them.
std::vector<std::string> ManPageExamples() {
  std::vector<std::string> lines;
  std::istringstream in(ReadSource("man/kyp.1"));
  bool inExamples = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH", 0) == 0) inExamples = line == ".SH EXAMPLES";
    if (!inExamples || line.rfind(".B kyp", 0) != 0) continue;
    std::string shown = line.substr(3);
    for (const auto& [escape, ch] : std::vector<std::pair<std::string, std::string>>{
             {"\\(aq", "'"}, {"\\e", "\\"}, {"\\-", "-"}})
      for (size_t at; (at = shown.find(escape)) != std::string::npos;) shown.replace(at, escape.size(), ch);
    lines.push_back(shown);
  }
  return lines;
}

// The words a reader sees in a printed line: blanks separate them, quotes
// group and go; a comment, a pipe or a redirection ends the command.
std::vector<std::string> PrintedWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (c == ' ') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else if (!inWord && (c == '#' || c == '|' || c == '>')) {
      break;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// Every documented command line, in bash, zsh and fish with the shipped
// functions, against a demo drive: the program gets the words as printed
// and ends as the documentation says.
TEST_F(ShellFunctions, DocumentedExamplesWorkAsPrinted) {
  std::vector<std::string> examples = ReadmeExamples();
  const auto man = ManPageExamples();
  examples.insert(examples.end(), man.begin(), man.end());
  ASSERT_GE(man.size(), 5u);
  ASSERT_GE(examples.size(), 30u);
  // Outcomes other than a change (0), a printed directory (1) or a window
  // that no terminal can show (7); and where some of them land.
  const std::map<std::string, int> codes = {{"kyp omeg/s0", 3}, {"kyp md 'notes /local'", 5}};
  const std::map<std::string, std::string> lands = {
      {"kyp omeg", "maps/omap"}, {"kyp w:src", "work/src"}, {"kyp '=='", "maps/omap"}};

  const std::string bin = InstallRecorders(), argsFile = root_ / "args";
  const std::map<std::string, std::string> env = {
      {"KYP_PROGRAM", bin + "/kyp"},
      {"KYP_DRIVES", "c=" + Home() + ";d=" + (root_ / "d") + ";e=" + (root_ / "e") + ";w=" +
                         (Home() + "/work")},
      {"PATH", bin + ":/usr/bin:/bin"}};

  for (const std::string& line : examples) {
    for (const auto& sh : Shells()) {
      SCOPED_TRACE(sh.name + ": " + line);
      // A fresh demo for every line: c: with a history of three jumps, d:, e:.
      fs::remove_all(Home());
      fs::remove_all(root_ / "d");
      fs::remove_all(root_ / "e");
      kyptest::MakeTree(Home(), {"bin", "bird", "cabin", "ban", "maps/omap", "music/bach",
                                 "music/bartok", "proj", "old", "data", "work/src"});
      kyptest::MakeTree(root_.path(), {"d/bin", "d/bird", "e/stuff"});
      auto childEnv = Environment();
      for (const auto& [k, v] : env) childEnv[k] = v;
      ASSERT_EQ(kyptest::RunProgram(KYP_BINARY, {"/create", "cde"}, childEnv, Home()).code, kyp::ExitCode::kSuccess);
      for (const char* jump : {"bach", "src", "omap"})
        ASSERT_EQ(kyptest::RunProgram(KYP_BINARY, {jump}, childEnv, Home()).code, kyp::ExitCode::kSuccess) << jump;
      fs::remove(argsFile);

      const std::vector<std::string> words = PrintedWords(line);
      if (words.front() == "export") {
        const std::string assignment = words.at(1);
        const std::string name = assignment.substr(0, assignment.find('='));
        auto r = Run(sh, {line, "printenv " + name}, env);
        EXPECT_EQ(r.out, assignment.substr(name.size() + 1) + "\n") << r.err;
        EXPECT_EQ(r.err, "");
        continue;
      }
      auto r = Run(sh, {line + "; report"}, env);
      std::vector<std::string> args{words.front()};
      for (const auto& arg : RecordedArguments()) args.push_back(arg);
      EXPECT_EQ(args, words) << r.err;
      // The shell itself has nothing to say ("no matches found", ...).
      EXPECT_EQ(r.err.find(sh.name), std::string::npos) << r.err;
      const size_t bar = r.out.rfind('|', r.out.size() - 2);
      const size_t lineStart = r.out.rfind('\n', bar == std::string::npos ? 0 : bar);
      const std::string last = r.out.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
      const int code = std::atoi(last.c_str());
      const auto special = codes.find(line);
      if (special != codes.end()) {
        EXPECT_EQ(code, special->second) << r.out << r.err;
      } else {
        EXPECT_TRUE(code == 0 || code == 1 || code == 7) << r.out << r.err;
      }
      if (const auto where = lands.find(line); where != lands.end()) {
        EXPECT_NE(last.find(Home() + "/" + where->second + "|"), std::string::npos) << last;
      }
    }
  }
}

}  // namespace
