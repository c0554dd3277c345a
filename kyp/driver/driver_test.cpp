/*
 * Drives whole command lines through RunKypOn in-process and checks the exit code, the captured
 * output and the state left in the global run. The fixture lays out temporary drives and clears
 * KYP before each test, since StartRun reads it on each run. One table sets the run state by hand
 * and calls LocateDatabase directly; another pairs a KYP value and a command tail with the
 * expected end. The remaining tests cover opening the database file, direct directory changes and
 * help.
 */
#include "kyp/driver/driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "kyp/base/parameters.h"
#include "kyp/base/run_state.h"
#include "kyp/driver/options.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "tests/support/record_bytes.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_support.h"

namespace kyp {
namespace {



// Drive c: is fixed, a: removable; KYP runs in-process from c:\start.
class DriverTest : public kyptest::RunTest {
 protected:
  DriverTest() : RunTest({.driveD = true}) {}
  void SetUp() override {
    RunTest::SetUp();
    kyptest::MakeTree(C(), {"start", "sub"});
    kyptest::MakeTree(a_.path(), {"bin"});
    kyptest::MakeTree(D(), {"data"});
    // Drive a: is described here before StartIn takes the Drives() list below.
    moreDrives_ = ";a=" + a_.path() + ",removable";
    unsetenv("KYP");
    unsetenv("KYP_COLOR");
    kyptest::StartIn(Drives(), C("start"));
  }
  // EndsAsExpected sets KYP for the whole process, so it is removed here before the next test.
  void TearDown() override {
    unsetenv("KYP");
    RunTest::TearDown();
  }
  // RunKypOn never returns; ExitCodeOf turns its end through ReportAndExit into a value.
  int Run(const std::string& tail) {
    return kyptest::ExitCodeOf([&] { RunKypOn(tail); });
  }
  std::string CurrentDir() {
    std::string dir;
    dos::GetCurrentDirectory(0, dir);
    return std::string(1, static_cast<char>('a' + dos::GetCurrentDrive())) + ":\\" + dir;
  }

  kyptest::TempDir a_;
};

// One row for LocateDatabase: the inputs it reads from the run state, then the path and drive
// expected from them.
struct LocationCase {
  const char* name;
  uint8_t selection;
  const char* environment;
  const char* command;
  const char* startDir;
  const char* databasePath;
  const char* targetDrive;
};

class DatabaseLocation : public DriverTest, public ::testing::WithParamInterface<LocationCase> {};

// Options leave EnvironmentLine before LocateDatabase, as in RunKypOn, but their blanks stay: "/m
// c:\\my.idx" becomes " c:\\my.idx", and LocateDatabase must trim it.
TEST_P(DatabaseLocation, Rule) {
  const LocationCase& c = GetParam();
  ResetRunState();
  run.settings.CurrentDriveSelection = c.selection;
  run.EnvironmentLine = c.environment;
  ParseOptions(run.EnvironmentLine);
  run.CommandTail = c.command;
  run.StartDir = c.startDir;
  LocateDatabase(kyptest::Db());
  EXPECT_EQ(kyptest::Db().DatabasePath, c.databasePath);
  EXPECT_EQ(run.TargetDrive, c.targetDrive);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, DatabaseLocation,
    ::testing::Values(
        LocationCase{"Default", 2, "", "bi", "c:\\start", "c:\\kyp.idx", "c:"},
        LocationCase{"FileFromEnvironment", 2, "c:\\db\\my.idx   ", "bi", "c:\\start", "c:\\db\\my.idx", "c:"},
        LocationCase{"FileBeforeOption", 2, "c:\\my.idx /m", "bi", "c:\\start", "c:\\my.idx", "c:"},
        LocationCase{"OptionBeforeFile", 2, "/m c:\\my.idx", "bi", "c:\\start", "c:\\my.idx", "c:"},
        LocationCase{"OnlyOptions", 2, "/m /e", "bi", "c:\\start", "c:\\kyp.idx", "c:"},
        LocationCase{"RemovableRequest", 2, "c:\\my.idx", "a:bi", "c:\\start", "a:\\kyp.idx", "a:"},
        LocationCase{"RemovableSecondParameter", 1, "", "md a:\\x", "c:\\start", "a:\\kyp.idx", "a:"},
        LocationCase{"SecondParameterFixed", 1, "", "a:x c:\\x", "c:\\start", "c:\\kyp.idx", "c:"},
        LocationCase{"NoDriveInRequest", 2, "", "bi", "a:\\bin", "a:\\kyp.idx", "a:"},
        LocationCase{"NoParameter", 1, "", "", "a:\\", "a:\\kyp.idx", "a:"},
        LocationCase{"AllDrivesUseTheFile", 0, "", "a:bi", "a:\\bin", "c:\\kyp.idx", "c:"},
        LocationCase{"AllDrivesFileOnRemovable", 0, "a:\\kyp.idx", "bi", "c:\\start", "a:\\kyp.idx", "a:"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DriverTest, OpenDatabaseFileFallsBackToReading) {
  ResetRunState();
  kyptest::Db().DatabasePath = "c:\\kyp.idx";
  EXPECT_FALSE(OpenDatabaseFile(kyptest::Db()));
  EXPECT_FALSE(kyptest::Db().DatabaseFile.IsOpen());

  // One byte is no real database, but nothing is loaded here, only opened.
  kyptest::WriteFile(C("kyp.idx"), "x");
  EXPECT_TRUE(OpenDatabaseFile(kyptest::Db()));
  EXPECT_FALSE(kyptest::Db().DatabaseReadOnly);
  kyptest::Db().DatabaseFile.Close();

  kyptest::UnwritableFile unwritable(C("kyp.idx"));
  // A user such as root can write whatever the permission bits say, and then there is no fallback
  // to observe.
  if (unwritable.Writable()) GTEST_SKIP() << "the file stays writable for this user";
  EXPECT_TRUE(OpenDatabaseFile(kyptest::Db()));
  EXPECT_TRUE(kyptest::Db().DatabaseReadOnly);
  size_t done = 0;
  // The failing write shows that the handle itself is read-only, not just the flag.
  EXPECT_NE(kyptest::Db().DatabaseFile.Write("y", 1, done), dos::kOk);
}

// Runs that end before a database is needed, or at its missing file.
struct RunCase {
  const char* name;
  // When empty, the variable stays unset.
  const char* environment;  // KYP
  const char* command;
  int exit;
  // Called after the run has ended; it may also read the global run, which keeps its last state.
  std::function<void(const std::string& out)> check;
};

class StartUp : public DriverTest, public ::testing::WithParamInterface<RunCase> {};

// The program's message has CR LF between its lines; the captured text compared here has LF alone.
const std::string kNoDatabase =
    "KYP: error opening c:\\kyp.idx;\nto create database enter kyp /create; kyp /? for help.\n";

TEST_P(StartUp, EndsAsExpected) {
  const RunCase& c = GetParam();
  if (*c.environment) setenv("KYP", c.environment, 1);
  EXPECT_EQ(Run(c.command), c.exit) << out_;
  c.check(out_);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StartUp,
    ::testing::Values(
        RunCase{"OptionsAloneRunDefault", "", "/e /m", 9,
                [](const std::string& out) {
                  EXPECT_EQ(out, kNoDatabase);
                  // An option without a digit adds one modulo its range: ExactMatch goes from 0 to
                  // 1, MenuChoices from 1 to 0.
                  EXPECT_EQ(run.settings.ExactMatch, 1);
                  EXPECT_EQ(run.settings.MenuChoices, 0);
                  // Taking out both options leaves only blanks, so the default command line takes
                  // the tail's place.
                  EXPECT_EQ(run.CommandTail, "*");
                }},
        RunCase{"OptionsInEitherCase", "", "/E BI", 9,
                [](const std::string&) {
                  EXPECT_EQ(run.settings.ExactMatch, 1);
                  EXPECT_EQ(Parameter(run.CommandTail, 1), "bi");
                }},
        RunCase{"EnvironmentOptionsLast", "/c2", "/c bi", 9,
                [](const std::string&) { EXPECT_EQ(run.settings.CurrentDriveSelection, 2); }},
        RunCase{"DefaultCycleEnvironmentFirst", "/01", "/0", 9,
                [](const std::string&) {
                  // The environment's "/01" sets the cycle to 1, then the tail's "/0" steps it to
                  // 2, the history character. In the other order it would end at 1, which is "*".
                  EXPECT_EQ(run.settings.DefaultCommandLine, '=');
                  EXPECT_EQ(run.settings.HistoryMode, 1);
                }},
        RunCase{"HistoryPrefix", "", "=bi", 9,
                [](const std::string&) {
                  // The "=" at index 0 is not past the first parameter's start, so it becomes a
                  // blank and leaves " bi".
                  EXPECT_EQ(run.settings.HistoryMode, 1);
                  EXPECT_EQ(Parameter(run.CommandTail, 1), "bi");
                }},
        RunCase{"ExclamationPrefix", "", "!bi", 9,
                [](const std::string&) {
                  EXPECT_EQ(run.settings.HistoryMode, 1);
                  EXPECT_EQ(Parameter(run.CommandTail, 1), "bi");
                }},
        RunCase{"HistoryCharLaterHidesExclamation", "", "!b=", 9,
                [](const std::string&) {
                  // "=" is looked for first and found at index 2, behind the parameter's start, so
                  // nothing is blanked and "!" is not tried.
                  EXPECT_EQ(run.settings.HistoryMode, 0);
                  EXPECT_EQ(run.CommandTail, "!b=");
                }},
        RunCase{"DefaultHistoryChar", "/0", "", 9,
                [](const std::string&) {
                  // One "/0" steps the cycle from 1 to 2; the tail becomes "=", which is then
                  // blanked as a prefix. A second "/0" would step it to 0, a blank default that
                  // prints the directory instead.
                  EXPECT_EQ(run.settings.HistoryMode, 1);
                  EXPECT_EQ(ParameterCount(run.CommandTail), 0);
                }},
        RunCase{"BlankDefaultPrintsDirectory", "/0/0", "", 1,
                [](const std::string& out) { EXPECT_EQ(out, "c:\\start\n"); }},
        RunCase{"BlankDefaultUpperCase", "/0 /0 /p", "", 1,
                [](const std::string& out) { EXPECT_EQ(out, "C:\\START\n"); }},
        RunCase{"ReverseSwapsColours", "", "/reverse", 9,
                [](const std::string&) {
                  // The swap comes once, after both the tail and the environment are parsed.
                  EXPECT_EQ(run.settings.BackgroundColor, 7);
                  EXPECT_EQ(run.settings.ForegroundColor, 0);
                }},
        RunCase{"FileNameFromEnvironment", "nofile.idx /m", "bi", 9,
                [](const std::string& out) {
                  EXPECT_EQ(out, "KYP: error opening nofile.idx;\nto create database enter kyp "
                                 "/create; kyp /? for help.\n");
                  EXPECT_EQ(run.settings.MenuChoices, 0);
                }},
        RunCase{"EnvironmentKeepsScanWords", "/qadd", "bi", 9,
                [](const std::string& out) {
                  // FindScanCommand searches only the command tail, and ParseOptions knows no scan
                  // words, so "/qadd" stays in the environment line.
                  EXPECT_EQ(run.ScanCommand, ScanCommandCode::kNoScan);
                  // The word names the database file.
                  EXPECT_EQ(out.rfind("KYP: error opening /qadd;", 0), 0u) << out;
                }}),
    [](const auto& p) { return std::string(p.param.name); });

// ApplyCommandLine tries a single word as a directory first and ends the run there, before
// LocateDatabase.
TEST_F(DriverTest, SingleDirectoryChangesWithoutDatabase) {
  EXPECT_EQ(Run("..\\sub"), kyp::ExitCode::kSuccess);
  EXPECT_EQ(CurrentDir(), "c:\\sub");
  EXPECT_EQ(out_, "");
  EXPECT_FALSE(kyptest::Db().DatabaseFile.IsOpen());
  EXPECT_EQ(kyptest::Db().DatabasePath, "");  // never located
}

TEST_F(DriverTest, DirectChangeToAnotherDrive) {
  EXPECT_EQ(Run("a:\\bin"), kyp::ExitCode::kSuccess);
  EXPECT_EQ(CurrentDir(), "a:\\bin");
}

// After the direct change fails the word goes on as a search, which ends at the missing database.
TEST_F(DriverTest, FailedRunReturnsToStart) {
  // A drive that exists while the directory does not: the drive stays
  // selected until the report returns to the start directory.
  EXPECT_EQ(Run("d:\\nothere"), kyp::ExitCode::kCannotOpen);
  EXPECT_EQ(CurrentDir(), "c:\\start");
}

// The scan word is recognised, but the usage screen ends the run before the database is located or
// opened.
TEST_F(DriverTest, HelpWinsOverScanWords) {
  for (const char* tail : {"/create /?", "/qscan /h", "?"}) {
    out_.clear();
    EXPECT_EQ(Run(tail), kyp::ExitCode::kSuccess) << tail;
    EXPECT_FALSE(std::filesystem::exists(C("kyp.idx"))) << tail;
    EXPECT_FALSE(kyptest::Db().DatabaseFile.IsOpen()) << tail;
  }
}

}  // namespace
}  // namespace kyp
