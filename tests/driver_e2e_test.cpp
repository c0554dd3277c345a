// The built kyp run as a script would run it: no terminal, its own drives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/record_bytes.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;



// Database bytes from directories in tree pre-order: (parent index or -1,
// name).
std::vector<unsigned char> Database(const std::vector<std::pair<int, std::string>>& dirs) {
  kyptest::RecordBytes records;
  std::vector<uint16_t> offsets;
  for (const auto& [parent, name] : dirs) {
    // A parent must stand earlier in the list than its children, because its record's offset is
    // looked up among those already pushed. A root hands over only its first character, so "c:" is
    // recorded by the letter c.
    offsets.push_back(parent < 0 ? records.Root(name[0]) : records.Dir(offsets[static_cast<size_t>(parent)], name));
  }
  return {records.bytes().begin(), records.bytes().end()};
}

// Each test gets a fresh instance, and so its own disk tree and environment. Only c: is mapped at
// the start. The folder "a" exists on disk from SetUp on, but no run sees it as a drive until a
// test puts it into KYP_DRIVES.
class DriverEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    kyptest::MakeTree(root_.path(), {"c/dos", "c/util", "c/start", "a/bin", "home", "state"});
    env_ = {{"KYP_DRIVES", "c=" + root_ / "c"},
            {"HOME", root_ / "home"},
            {"XDG_STATE_HOME", root_ / "state"}};
  }
  // The environment is read from env_ at the moment of the call, so a test has to change env_
  // before it calls this. The working directory is a host path, not a DOS path.
  kyptest::ProgramResult Kyp(const std::vector<std::string>& args, const std::string& cwd) {
    return kyptest::RunProgram(KYP_BINARY, args, env_, cwd);
  }
  // What a run hands to the shell is the host path followed by one newline; comparing with the
  // whole line also catches anything extra in the file.
  std::string Line(const std::string& hostPath) { return hostPath + "\n"; }
  void WriteKnownDatabase() {
    kyptest::WriteBytes(root_ / "c/kyp.idx",
                        Database({{-1, "c:"}, {0, "dos"}, {0, "start"}, {0, "util"}}));
  }

  kyptest::TempDir root_;
  std::map<std::string, std::string> env_;
};

TEST_F(DriverEndToEnd, BlankDefaultPrintsTheDirectory) {
  struct Case {
    const char* kyp;
    const char* out;
  };
  // The options come from the KYP variable, as the run has no arguments. Both spellings of the
  // doubled /0 must count, joined or apart; the second case adds /p, and the path comes out in
  // capitals.
  for (const Case& c : {Case{"/0/0", "c:\\start\n"}, Case{"/0 /0 /p", "C:\\START\n"}}) {
    env_["KYP"] = c.kyp;
    auto r = Kyp({}, root_ / "c/start");
    EXPECT_EQ(r.code, kyp::ExitCode::kDirectoryPrinted) << c.kyp;
    EXPECT_EQ(r.out, c.out) << c.kyp;
    EXPECT_EQ(r.cdFile, Line(root_ / "c/start")) << c.kyp;
  }
  // No run here had a database to read, and none may leave one behind.
  EXPECT_FALSE(fs::exists(root_ / "c/kyp.idx"));
}

TEST_F(DriverEndToEnd, ExistingDirectoryNeedsNoDatabase) {
  // One relative and one absolute path. The second is in capitals while the directory on disk is
  // in lower case, so the match must ignore case and still hand back the host's own spelling.
  for (const std::string& arg : {std::string("..\\util"), std::string("C:\\DOS")}) {
    auto r = Kyp({arg}, root_ / "c/start");
    EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << arg << r.out;
    EXPECT_EQ(r.out, "") << arg;
    EXPECT_EQ(r.cdFile, Line(root_ / (arg == "..\\util" ? "c/util" : "c/dos"))) << arg;
  }
  EXPECT_FALSE(fs::exists(root_ / "c/kyp.idx"));
}

TEST_F(DriverEndToEnd, MissingDatabase) {
  // There is no foo below c:\start, so the name cannot be taken as an existing directory and the
  // run has to turn to the database.
  auto r = Kyp({"foo"}, root_ / "c/start");
  EXPECT_EQ(r.code, kyp::ExitCode::kCannotOpen);
  EXPECT_EQ(r.out,
            "KYP: error opening c:\\kyp.idx;\n"
            "to create database enter kyp /create; kyp /? for help.\n");
  // A failed run still writes the hand-off file, naming the directory it started in, so the shell
  // stays where it was.
  EXPECT_EQ(r.cdFile, Line(root_ / "c/start"));
}

TEST_F(DriverEndToEnd, CorruptedDatabase) {
  kyptest::WriteBytes(root_ / "c/kyp.idx", {0x01, 0xFF, 0xFF, 0x30, 'c', ':'});
  // The directory dos lies below the root and not below c:\start, so this name can only be
  // resolved by reading the damaged file.
  auto r = Kyp({"dos"}, root_ / "c/start");
  EXPECT_EQ(r.code, kyp::ExitCode::kCorrupted);
  EXPECT_EQ(r.out, "KYP: c:\\kyp.idx is corrupted; to correct call kyp /scan or kyp /qscan.\n");
  EXPECT_EQ(r.cdFile, Line(root_ / "c/start"));
}

TEST_F(DriverEndToEnd, SearchChangesDirectory) {
  WriteKnownDatabase();
  auto r = Kyp({"ut"}, root_ / "c/start");
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.cdFile, Line(root_ / "c/util"));
}

// Whether the process catches sig (its SigCgt mask).
bool Catches(pid_t pid, int sig) {
  const std::string status = kyptest::ReadFile("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("SigCgt:\t");
  // A status text without this line counts as "not caught", so a caller that polls simply tries
  // again.
  if (at == std::string::npos) return false;
  const unsigned long long mask = std::stoull(status.substr(at + 8, 16), nullptr, 16);
  // Signal n is bit n - 1 of the mask. SIGINT (2) is bit 1 and SIGTERM (15) is bit 14, so a mask
  // of 0x4002 stands for both being caught.
  return (mask >> (sig - 1) & 1) != 0;
}

// A run that never used the terminal, ended by the user while busy (here
// held in the open of a hand-off FIFO nobody reads): the interrupted run's
// message and code, the shell told nothing, the database as it was.
TEST_F(DriverEndToEnd, InterruptWhileBusyEndsAsInterrupted) {
  WriteKnownDatabase();
  // Taken once, before the loop: all four interrupted runs are compared with the same bytes, so a
  // change by an earlier one would show in the later ones too.
  const auto before = kyptest::ReadBytes(root_ / "c/kyp.idx");
  const std::string fifo = root_ / "cd.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::map<std::string, std::string> env = env_;
  env["KYP_CD_FILE"] = fifo;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    kyptest::ChildProcess p(KYP_BINARY, {"ut"}, env, root_ / "c/start", root_ / "run");
    ASSERT_TRUE(p.Started());
    // The signal may go out only once its handler is in place; before that, the default action
    // would end the process without message or exit code. The loop polls every millisecond or so
    // for up to 5000 tries, and the check after it tells a timeout from a success.
    for (int waited = 0; waited < 5000 && !Catches(p.Pid(), sig); ++waited) usleep(1000);
    ASSERT_TRUE(Catches(p.Pid(), sig));
    ASSERT_EQ(kill(p.Pid(), sig), 0);
    ASSERT_TRUE(p.Wait(5000));
    // The shell convention for a run ended by a signal: SIGINT (2) gives 130, SIGTERM (15) gives
    // 143.
    EXPECT_EQ(p.Code(), 128 + sig);
    EXPECT_EQ(p.Out(), "KYP: interrupted\n");
    EXPECT_EQ(kyptest::ReadBytes(root_ / "c/kyp.idx"), before);
  }
}

TEST_F(DriverEndToEnd, ReadOnlyDatabaseKeepsTheChange) {
  WriteKnownDatabase();
  const std::string file = root_ / "c/kyp.idx";
  const auto before = kyptest::ReadBytes(file);
  kyptest::UnwritableFile unwritable(file);
  // Some users, such as root, can write whatever the permissions say. The readonly message cannot
  // be provoked for them, so the test is skipped instead of failing.
  if (unwritable.Writable()) GTEST_SKIP() << "the file stays writable for this user";
  auto r = Kyp({"ut"}, root_ / "c/start");
  // The search itself succeeds and the shell is sent to util; the exit code reports only that the
  // file could not be updated.
  EXPECT_EQ(r.code, kyp::ExitCode::kReadOnly);
  EXPECT_EQ(r.out, "KYP: c:\\kyp.idx is readonly; changes not written\n");
  EXPECT_EQ(r.cdFile, Line(root_ / "c/util"));
  EXPECT_EQ(kyptest::ReadBytes(file), before);
}

// A database kept under folders that do not exist yet: the first /create
// makes them; every other run reports the missing file as before.
TEST_F(DriverEndToEnd, ADatabaseUnderFoldersToBeMade) {
  env_["KYP"] = "c:\\.local\\share\\kyp\\kyp.idx";
  const std::string message =
      "KYP: error opening c:\\.local\\share\\kyp\\kyp.idx;\nto create database enter kyp /create; kyp /? "
      "for help.\n";
  // A search, a scan that adds, and a directory command. Only the first element spells out its
  // type: the list's element type is deduced from it, and the bare braces after it convert to
  // that.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"ut"}, {"/add", "c"}, {"md", "c:\\new"}}) {
    auto r = Kyp(args, root_ / "c/start");
    EXPECT_EQ(r.code, kyp::ExitCode::kCannotOpen) << args[0];
    EXPECT_EQ(r.out, message) << args[0];
    EXPECT_FALSE(fs::exists(root_ / "c/.local")) << args[0];
  }
  kyptest::MakeTree(root_ / "c", {".local"});  // one of them there already
  auto r = Kyp({"/create"}, root_ / "c/start");
  ASSERT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  EXPECT_TRUE(fs::is_regular_file(root_ / "c/.local/share/kyp/kyp.idx"));
  // The database goes only where KYP says, not also to the place used without it.
  EXPECT_FALSE(fs::exists(root_ / "c/kyp.idx"));
  r = Kyp({"ut"}, root_ / "c/start");
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  EXPECT_EQ(r.cdFile, Line(root_ / "c/util"));
}

TEST_F(DriverEndToEnd, TwoParametersAreADirectoryCommand) {
  WriteKnownDatabase();
  auto r = Kyp({"foo", "bar"}, root_ / "c/start");
  // With two plain words the first is taken as a command name, not as something to search for,
  // although a usable database is there.
  EXPECT_EQ(r.code, kyp::ExitCode::kUnknownCommand);
  EXPECT_EQ(r.out, "KYP: unknown command foo\n");
  EXPECT_EQ(r.cdFile, Line(root_ / "c/start"));
}

TEST_F(DriverEndToEnd, LongMessageIsWhole) {
  // A known directory with a path of the full 255 characters, gone from the disk.
  const std::string twelve(12, 'q');
  std::vector<std::pair<int, std::string>> dirs{{-1, "c:"}};
  // Entry 0 is the root and step i adds entry i + 1 below entry i, which makes one chain. The last
  // one is entry 19, the parent of zzzzz.
  for (int i = 0; i < 19; ++i) dirs.emplace_back(i, twelve);
  dirs.emplace_back(19, "zzzzz");
  kyptest::WriteBytes(root_ / "c/kyp.idx", Database(dirs));
  auto r = Kyp({"zzzzz"}, root_ / "c/start");
  std::string path = "c:";
  for (int i = 0; i < 19; ++i) path += "\\" + twelve;
  path += "\\zzzzz";
  // The drive takes 2 characters, each of the 19 levels 13 with its backslash, and the last name
  // 6: 2 + 247 + 6 = 255.
  ASSERT_EQ(path.size(), 255u);
  EXPECT_EQ(r.code, kyp::ExitCode::kNotFound);
  EXPECT_EQ(r.out, "KYP: unable to change to directory " + path +
                       "\nrescan or remove directory information locally. kyp /? for help.\n");
}

TEST_F(DriverEndToEnd, ScanThenSearch) {
  kyptest::MakeTree(root_.path(), {"c/util/deeper"});
  // "create" builds the file anew, whatever it held before.
  kyptest::WriteFile(root_ / "c/kyp.idx", std::string(300, '\x7f'));
  auto scan = Kyp({"/create"}, root_ / "c/start");
  EXPECT_EQ(scan.code, kyp::ExitCode::kSuccess) << scan.out;
  ASSERT_TRUE(fs::exists(root_ / "c/kyp.idx"));
  // The old content was 300 bytes long. Writing over its start without cutting the rest off would
  // leave the size at 300 or more.
  EXPECT_LT(fs::file_size(root_ / "c/kyp.idx"), 300u);
  EXPECT_EQ(scan.cdFile, Line(root_ / "c/start"));
  auto search = Kyp({"deep"}, root_ / "c/start");
  EXPECT_EQ(search.code, kyp::ExitCode::kSuccess) << search.out;
  EXPECT_EQ(search.cdFile, Line(root_ / "c/util/deeper"));
}

TEST_F(DriverEndToEnd, RemovableDriveGetsItsOwnDatabase) {
  env_["KYP_DRIVES"] = "c=" + root_ / "c" + ";a=" + root_ / "a" + ",removable";
  // No /create came first: the missing file on a removable drive is built by the search itself,
  // where on c: the same situation ends with kCannotOpen.
  auto r = Kyp({"a:bi"}, root_ / "c/start");
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_TRUE(fs::exists(root_ / "a/kyp.idx"));
  EXPECT_FALSE(fs::exists(root_ / "c/kyp.idx"));
  EXPECT_EQ(r.cdFile, Line(root_ / "a/bin"));
}

// Here the drive searched and the drive holding the database differ: c: is scanned, and the result
// is stored on a:.
TEST_F(DriverEndToEnd, FixedDriveScannedIntoMissingRemovableFile) {
  env_["KYP_DRIVES"] = "c=" + root_ / "c" + ";a=" + root_ / "a" + ",removable";
  env_["KYP"] = "a:\\kyp.idx";
  auto r = Kyp({"ut"}, root_ / "c/start");
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out;
  EXPECT_TRUE(fs::exists(root_ / "a/kyp.idx"));
  EXPECT_EQ(r.cdFile, Line(root_ / "c/util"));
}

// The caller's text lies in a file whose descriptor the program inherits.
TEST_F(DriverEndToEnd, HostCallWritesThePathBack) {
  WriteKnownDatabase();
  struct Case {
    const char* text;
    bool hostCall;
  };
  for (const Case& c : {Case{"KYP /t", true}, Case{"kyp /t", false}}) {
    const std::string file = root_ / "host";
    std::string content(200, '.');
    // The text is stored with its length in front: for "KYP /t", byte 100 holds 6 and bytes 101 to
    // 106 the characters.
    content[100] = static_cast<char>(std::string(c.text).size());
    content.replace(101, std::string(c.text).size(), c.text);
    kyptest::WriteFile(file, content);
    // Opened without O_CLOEXEC, so the descriptor can stay open across the exec under the same
    // number. It must not be closed before the run has ended.
    const int fd = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The descriptor goes in the upper 16 bits and the offset of the length byte in the lower 16.
    // Descriptor 5 would give 5 * 65536 + 100 = 327780, passed as decimal text.
    const uint32_t address = (static_cast<uint32_t>(fd) << 16) | 100;
    auto r = Kyp({"/x", std::to_string(address), "ut"}, root_ / "c/start");
    ::close(fd);
    EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << c.text << r.out;
    const std::string after = kyptest::ReadFile(file);
    const std::string util = "c:\\util";
    if (c.hostCall) {
      EXPECT_EQ(r.cdFile, Line(root_ / "c/start")) << c.text;
      EXPECT_EQ(after.substr(100, 1 + util.size()), std::string(1, static_cast<char>(util.size())) + util);
    } else {
      EXPECT_EQ(r.cdFile, Line(root_ / "c/util")) << c.text;
      // Lower-case "kyp" does not count as a host call: the file keeps every byte and the shell is
      // sent to util as in a plain search.
      EXPECT_EQ(after, content);
    }
  }
}

// Without a terminal the usage text goes to the standard output; KYP_color
// is read all the same, and a scan word beside "/?" scans nothing.
TEST_F(DriverEndToEnd, UsageWithoutTerminal) {
  struct Case {
    const char* color;
    std::vector<std::string> args;
    kyp::ExitCode code;
  };
  // One row stands for the whole usage text, so changes to other rows do not break this test.
  const std::string addRow =
      "kyp /[q]add        [drives]  - [Quickly] scan drives; add to KYP-database;\n";
  using enum kyp::ExitCode;
  for (const Case& c : {Case{"", {"/?"}, kSuccess}, Case{"1 14", {"/create", "/?"}, kSuccess},
                        Case{"", {"?"}, kSuccess}, Case{"1 1", {"/?"}, kBadColor}}) {
    env_["KYP_color"] = c.color;
    auto r = Kyp(c.args, root_ / "c/start");
    EXPECT_EQ(r.code, c.code) << c.color;
    if (c.code == kSuccess)
      EXPECT_NE(r.out.find(addRow), std::string::npos) << r.out;
    else
      EXPECT_EQ(r.out, "KYP: KYP_color specification is incorrect\n");
    EXPECT_EQ(r.cdFile, Line(root_ / "c/start")) << c.color;
    // This matters most for the case with /create, which would have built the file had the help
    // request not won.
    EXPECT_FALSE(fs::exists(root_ / "c/kyp.idx"));
  }
}

// The Unix words for help and version are never a search, a directory or
// a command: not even where directories of those names exist.
TEST_F(DriverEndToEnd, HelpAndVersionWords) {
  // With these directories on disk and in the database, treating a word as a path, a search or a
  // rename source would succeed, and so be noticed.
  kyptest::MakeTree(root_ / "c/start", {"-h", "--help", "--version"});
  ASSERT_EQ(Kyp({"/create"}, root_ / "c/start").code, kyp::ExitCode::kSuccess);
  const auto database = kyptest::ReadBytes(root_ / "c/kyp.idx");
  // The expected text is taken from a "/?" run under the same environment. It fits only cases
  // without display options, since /m alters the text.
  const std::string usage = Kyp({"/?"}, root_ / "c/start").out;
  const std::string menuOff =
      "Options:  [off] /m - Menu choices \u2502 [on ] /g - Graphical display of paths\n";
  struct WordCase {
    std::vector<std::string> args;
    std::string out;
  };
  for (const auto& c : {WordCase{{"--version"}, "KYP 2.21\n"}, WordCase{{"--help"}, usage},
                        WordCase{{"-h"}, usage}, WordCase{{"md", "--version"}, "KYP 2.21\n"},
                        WordCase{{"ren", "-h", "x"}, usage}, WordCase{{"/create", "--help"}, usage}}) {
    SCOPED_TRACE(c.args.back());
    auto r = Kyp(c.args, root_ / "c/start");
    EXPECT_EQ(r.code, kyp::ExitCode::kSuccess);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.cdFile, Line(root_ / "c/start"));
    // After the "ren" case these two show that no rename took place: -h is still there and x never
    // appeared.
    EXPECT_TRUE(fs::is_directory(root_ / "c/start/-h"));
    EXPECT_FALSE(fs::exists(root_ / "c/start/x"));
  }
  // Checked once after all the cases, among them "/create --help": none of them may have rewritten
  // the file with other content.
  EXPECT_EQ(kyptest::ReadBytes(root_ / "c/kyp.idx"), database);
  // The options around the word count as with "/?".
  EXPECT_NE(Kyp({"/m", "--help"}, root_ / "c/start").out.find(menuOff), std::string::npos);
}

}  // namespace
