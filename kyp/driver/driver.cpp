#include "kyp/driver/driver.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/version.h"
#include "kyp/base/change_directory.h"
#include "kyp/base/letter_case.h"
#include "kyp/base/parameters.h"
#include "kyp/base/report.h"
#include "kyp/base/run_state.h"
#include "kyp/database/edits.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "kyp/dircmds/directory_command.h"
#include "kyp/driver/options.h"
#include "kyp/driver/usage_screen.h"
#include "kyp/matching/best_match.h"
#include "kyp/scanning/drive_scan.h"
#include "kyp/scanning/full_report.h"
#include "kyp/screen/text_screen.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/screen.h"

namespace kyp {

namespace {

bool IsRemovable(char letter) { return DriveTypeCode(letter) == DriveType::kRemovable; }

// The drive the run started on, also when its directory has no name.
std::string StartDrive() {
  const char letter = run.StartDir.empty() ? static_cast<char>('a' + dos::GetCurrentDrive()) : run.StartDir[0];
  return std::string(1, letter) + ":";
}

void TrimTrailingBlanks(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// Steps up to the direct change: run state, texts, "/0", the start directory.
void StartRun(std::string_view commandTail) {
  ResetRunState();
  dos::InitializePlatform();
  run.StartAttribute = video::TextAttr();
  // Never cut: a word cut short names another directory.
  run.CommandTail = std::string(commandTail);
  // The database path is in it: a path may be as long here as anywhere.
  run.EnvironmentLine = Lower(CutToCapacity(dos::GetEnvironment("KYP"), kPathCapacity));
  ApplyDefaultCommandLineOption();
  run.StartDir = ExpandPath(".");
  run.CurrentDirKey = run.StartDir;
}

// The words a Unix user types for help and version, taken only as whole
// parameters exactly so written; they are never a search or a directory.
bool HasParameter(std::string_view word) {
  for (int i = 1; i <= ParameterCount(run.CommandTail); ++i)
    if (Parameter(run.CommandTail, i) == word) return true;
  return false;
}

void AnswerVersionRequest() {
  if (!HasParameter("--version")) return;
  dos::WriteStdout("KYP " + std::string(kVersion) + "\r\n");
  ReportAndExit(ExitCode::kSuccess, "");
}

bool HelpWordGiven() { return HasParameter("--help") || HasParameter("-h"); }

// "--complete" in front: the shells' completion asks for the candidates of
// the rest of the line.
bool TakeCompletionWord() {
  if (Parameter(run.CommandTail, 1) != "--complete") return false;
  RemoveParameter(run.CommandTail, 1);
  return true;
}

bool UsageAsked(bool helpWord) {
  uint8_t help = 255;
  return helpWord || Parameter(run.CommandTail, 1) == "?" ||
         FindOption("h", run.CommandTail, help, 1) || FindOption("?", run.CommandTail, help, 1);
}

// The completion's run: the search's candidates on standard output, from a
// database opened for reading only; nothing else is done or changed, and a
// failure prints nothing a shell could take for a candidate.
[[noreturn]] void ListCandidates(DirDatabase& db) {
  if (run.ScanCommand != ScanCommandCode::kNoScan || ParameterCount(run.CommandTail) > 1 ||
      UsageAsked(HelpWordGiven()) || HasParameter("--version"))
    ReportAndExit(ExitCode::kSuccess, "");
  LocateDatabase(db);
  const OwnFiles own(db.DatabasePath);
  if (db.DatabaseFile.Open(db.DatabasePath, dos::Access::kRead) != dos::kOk)
    ReportAndExit(ExitCode::kCannotOpen, "");
  LoadDatabase(db);
  ListBestMatches(db);
  db.DatabaseFile.Close();
  ReportAndExit(ExitCode::kSuccess, "");
}

// The completion of a word that names an existing directory is that
// directory: a run would change to it at once.
void ListNamedDirectory() {
  if (dos::HoldsUndecodedBytes(Parameter(run.CommandTail, 1))) return;
  const std::string path = ExpandPath(Parameter(run.CommandTail, 1));
  uint8_t attributes = 0;
  if (dos::GetAttributes(path, attributes) != dos::kOk || (attributes & dos::kDirectory) == 0)
    return;
  dos::WriteCandidates({&path, 1});
  ReportAndExit(ExitCode::kSuccess, "");
}

// ".", ".." and "./x": a path from the current directory, not a fragment.
bool StartsFromCurrentDirectory(std::string_view word) {
  const size_t dots = word.find_first_not_of('.');
  return dots != 0 && (dots == std::string_view::npos || word[dots] == '\\' || word[dots] == '/');
}

// A word such as "/usr/share/doc" or "/tmp/" that names a host directory
// stands for that directory's DOS path; every other word keeps the option
// rules.
bool TakeHostDirectory() {
  if (ParameterCount(run.CommandTail) != 1) return false;
  const std::string words[] = {dos::DosPathOfHostDirectory(Parameter(run.CommandTail, 1))};
  if (words[0].empty()) return false;
  run.CommandTail = JoinWords(words);
  return true;
}

// The history learns of a change to a host directory, when a database is
// at hand; without one the change stands alone.
void RecordHostDirectoryChange(DirDatabase& db) {
  ParseOptions(run.EnvironmentLine);
  LocateDatabase(db);
  if (!OpenDatabaseFile(db)) return;
  LoadDatabase(db);
  RecordDirectChange(db, ExpandPath("."));
}

void ApplyCommandLine(DirDatabase& db, bool helpWord, bool listOnly) {
  if (ParameterCount(run.CommandTail) == 0) return;
  if (ParameterCount(run.CommandTail) == 1 && listOnly) ListNamedDirectory();
  const bool hostDirectory = !helpWord && !listOnly && TakeHostDirectory();
  if (ParameterCount(run.CommandTail) == 1 && !helpWord && !listOnly &&
      !dos::HoldsUndecodedBytes(Parameter(run.CommandTail, 1)) &&
      ChangeDriveAndDirectory(ExpandPath(Parameter(run.CommandTail, 1)))) {
    if (hostDirectory) RecordHostDirectoryChange(db);
    ReportAndExit(ExitCode::kSuccess, "");
  }
  run.ScanCommand = FindScanCommand(run.CommandTail);
  ParseOptions(run.CommandTail);
  CheckHostCall();
  run.TypedTail = run.CommandTail;
  LowerCase(run.CommandTail);
}

void ApplyHistoryPrefix() {
  size_t p = run.CommandTail.find(static_cast<char>(run.settings.HistoryChar));
  if (p == std::string::npos) p = run.CommandTail.find('!');
  if (p == std::string::npos) return;
  if (p + 1 <= ParameterPosition(run.CommandTail, 1)) {
    run.CommandTail[p] = ' ';
    if (p < run.TypedTail.size()) run.TypedTail[p] = ' ';
    run.settings.HistoryMode = 1;
  }
}

void ShowUsageWhenAsked(bool helpWord) {
  if (UsageAsked(helpWord)) ShowUsage();
}

// A scan of drives that keep files of their own, none else: the main file
// need not be there.
bool ScansOnlyOwnDrives() {
  const std::string drives = Parameter(run.CommandTail, 1);
  return run.ScanCommand != ScanCommandCode::kNoScan && !drives.empty() &&
         std::all_of(drives.begin(), drives.end(), [](char d) { return IsOwnDrive(d); });
}

void OpenOrReport(DirDatabase& db) {
  if (OpenDatabaseFile(db)) return;
  if (run.ScanCommand == ScanCommandCode::kCreate || run.ScanCommand == ScanCommandCode::kQuickCreate ||
      ScansOnlyOwnDrives())
    return;  // the scan creates it
  if (IsRemovable(db.DatabasePath[0])) {
    run.ScanCommand = ScanCommandCode::kAutoCreate;
    return;
  }
  ReportAndExit(ExitCode::kCannotOpen, "error opening " + db.DatabasePath +
                       ";\r\nto create database enter kyp /create; kyp /? for help.");
}

// How many directories the saved database holds.
size_t RecordedDirectories(const DirDatabase& db) {
  size_t directories = 0;
  for (uint32_t at = 0; at < db.UsedSize; at = db.NextRecord(at))
    if (!db.IsHistoryRecord(static_cast<uint16_t>(at))) ++directories;
  return directories;
}

// The end of a scan that walked no drive: the database stays as it was.
[[noreturn]] void ReportNothingScanned(std::string_view drives) {
  std::string named;
  int count = 0;
  if (drives != kDefaultDriveList) {
    for (char d : drives) {
      if (d < 'a' || d > 'z') continue;
      const std::string drive = std::string(1, UpperLetter(d)) + ":";
      if (named.find(drive) != std::string::npos) continue;
      named += (named.empty() ? "" : ", ") + drive;
      ++count;
    }
  }
  if (count == 0) ReportAndExit(ExitCode::kNotFound, "no drive to scan; database not changed");
  ReportAndExit(ExitCode::kNotFound, std::string(count == 1 ? "unable to scan drive " : "unable to scan drives ") + named +
                       "; database not changed");
}

[[noreturn]] void RunLookupFromCommand(DirDatabase& db) {
  if (ParameterCount(run.CommandTail) >= 2) {
    // The typed tail serves only while it is the command tail but for case.
    const std::string& typed = Lower(run.TypedTail) == run.CommandTail ? run.TypedTail : run.CommandTail;
    const std::string word = Parameter(run.CommandTail, 1);
    const std::optional<DirectoryOperation> op = DirectoryOperationNamed(word);
    if (!op) ReportAndExit(ExitCode::kUnknownCommand, "unknown command " + word);
    DirectoryCommand(db, *op, Parameter(typed, 2), Parameter(typed, 3), false);
  } else {
    ChangeToBestMatch(db);
  }
  // The file stays open to the end: a held history change is saved there.
  ReportAndExit(ExitCode::kSuccess, "");
}

[[noreturn]] void RunLookupPath(DirDatabase& db) {
  LoadDatabase(db);
  RunLookupFromCommand(db);
}

// The drives of a scan by the file that takes them: the main file's (the
// default list keeps its blank) and the own drives', each for its file.
struct ScanPlan {
  std::string main;
  std::string own;
  bool mainFile = true;  // the main file is scanned into (and rewritten)
};

ScanPlan PlanScan(DirDatabase& db, ScanCommandCode code) {
  ScanPlan plan;
  const std::string given = Parameter(run.CommandTail, 1);
  std::string drives;
  if (code == ScanCommandCode::kAutoCreate) {
    drives = run.TargetDrive.substr(0, 1);
  } else if (TakesDatabaseDrives(code)) {
    drives = ListDatabaseDrives(db) + given;
    // Without letters every own drive is rebuilt too.
    if (given.empty())
      for (char d = 'a'; d <= 'z'; ++d)
        if (IsOwnDrive(d)) drives += d;
  } else if (ParameterCount(run.CommandTail) == 0) {
    drives = std::string(kDefaultDriveList);
  } else {
    drives = given;
  }
  const bool defaultList = drives == kDefaultDriveList;
  for (char d : drives) {
    if (!IsOwnDrive(d)) {
      plan.main += d;
    } else if (plan.own.find(d) == std::string::npos && (!defaultList || DriveTypeCode(d) == DriveType::kFixed)) {
      plan.own += d;
    }
  }
  // Letters of own drives alone leave the main file as it is.
  plan.mainFile = code == ScanCommandCode::kAutoCreate || defaultList ||
                  std::any_of(plan.main.begin(), plan.main.end(), [](char d) { return d >= 'a' && d <= 'z'; }) ||
                  (TakesDatabaseDrives(code) && given.empty());
  if (TakesDatabaseDrives(code)) db.UsedSize = 0;
  return plan;
}

[[noreturn]] void RunScanPath(DirDatabase& db) {
  const ScanCommandCode code = run.ScanCommand;
  LoadDatabaseForScan(db, ReadsDatabaseFirst(code) && db.DatabaseFile.IsOpen());
  const ScanPlan plan = PlanScan(db, code);
  if (IsQuickScan(code)) run.settings.ScanMask.Assign("\\*.");
  ScanOverflow overflow;
  const DirDatabase* full = nullptr;
  std::string scanned;
  if (plan.mainFile) {
    scanned = ScanDrives(db, plan.main, &overflow);
    if (db.DatabaseFull) full = &db;
  }
  // Each own drive into its file, beside the main one.
  std::vector<DirDatabase> own(plan.own.size());
  for (size_t k = 0; k < plan.own.size(); ++k) {
    DirDatabase& file = own[k];
    file.DatabasePath = OwnFilePath(db.DatabasePath, plan.own[k]);
    LoadDatabaseForScan(file, OpenDatabaseFile(file) && ReadsDatabaseFirst(code));
    if (TakesDatabaseDrives(code)) file.UsedSize = 0;
    ScanOverflow ownOverflow;
    if (ScanDrives(file, std::string(1, plan.own[k]), full ? nullptr : &ownOverflow).empty()) continue;
    scanned += plan.own[k];
    if (file.DatabaseFull && !full) {
      full = &file;
      overflow = ownOverflow;
    }
    // Whole, as the main file: each file is old or new whatever happens next.
    SaveDatabaseFrom(file, 0);
  }
  if (scanned.empty()) ReportNothingScanned(plan.main + plan.own);
  // The whole file at once: a file that does not exist yet appears whole,
  // and one that does is replaced whole, so nothing in between is seen.
  if (plan.mainFile && db.UsedSize > 0) SaveDatabaseFrom(db, 0);
  bool searched = false;
  if (db.DatabaseFile.IsOpen() && !IsRemovable(run.TargetDrive[0])) {
    if (code != ScanCommandCode::kAutoCreate) {
      db.DatabaseFile.Close();
    } else {
      run.settings.DefaultCommandLine = '*';
      ChangeToBestMatch(db);
      searched = true;
    }
  }
  if (full) ReportAndExit(ExitCode::kDatabaseFull, DatabaseFullMessage(*full, overflow, RecordedDirectories(*full)));
  if (code == ScanCommandCode::kAutoCreate && !searched) RunLookupFromCommand(db);
  ReportAndExit(ExitCode::kSuccess, "");
}

}  // namespace

void LocateDatabase(DirDatabase& db) {
  std::string path = run.EnvironmentLine;
  TrimTrailingBlanks(path);
  // Blanks left in front by options that preceded the name are no part of it.
  path.erase(0, std::min(path.find_first_not_of(' '), path.size()));
  db.DatabasePath = path.empty() ? std::string("c:\\kyp.idx") : path;
  const uint8_t selection = run.settings.CurrentDriveSelection;
  if (selection == 1 || selection == 2) {
    const int count = ParameterCount(run.CommandTail);
    std::string target = count >= 2   ? Parameter(run.CommandTail, 2).substr(0, 2)
                         : count == 1 ? Parameter(run.CommandTail, 1).substr(0, 2)
                                      : std::string("  ");
    if (target.size() != 2 || target[1] != ':') target = StartDrive();
    run.TargetDrive = target;
    if (IsRemovable(target[0])) db.DatabasePath = target + "\\kyp.idx";
  } else {
    // Nothing names a drive here: the scans and the closing test use the
    // drive that holds the database.
    run.TargetDrive = db.DatabasePath.size() >= 2 && db.DatabasePath[1] == ':'
                          ? db.DatabasePath.substr(0, 2)
                          : StartDrive();
  }
}

void RunKyp() { RunKypOn(JoinWords(dos::CommandWords())); }

void RunKypOn(std::string_view commandTail) {
  StartRun(commandTail);
  // The run's database; a drive with a file of its own would add another.
  DirDatabase db;
  const bool listOnly = TakeCompletionWord();
  if (listOnly) dos::ChangeNothing();
  // Refused whole rather than read in part; the completion prints nothing
  // a shell could take for a candidate.
  if (run.CommandTail.size() > kCommandTailCapacity)
    ReportAndExit(ExitCode::kUnknownCommand,
                  listOnly ? "" : "command line too long (more than " + std::to_string(kCommandTailCapacity) +
                                      " bytes); nothing done");
  if (!listOnly) AnswerVersionRequest();
  const bool helpWord = !listOnly && HelpWordGiven();
  ApplyCommandLine(db, helpWord, listOnly);
  ParseOptions(run.EnvironmentLine);
  if (run.ReverseColors) std::swap(run.settings.BackgroundColor, run.settings.ForegroundColor);
  if (run.ScanCommand == ScanCommandCode::kNoScan && ParameterCount(run.CommandTail) == 0) {
    run.CommandTail = std::string(1, static_cast<char>(run.settings.DefaultCommandLine));
    run.TypedTail = run.CommandTail;
    if (ParameterCount(run.CommandTail) == 0) ReportDirectory(ExpandPath("."));
  }
  ApplyHistoryPrefix();
  if (run.StartDir.empty() && ParameterCount(run.CommandTail) == 1 &&
      StartsFromCurrentDirectory(Parameter(run.CommandTail, 1)))
    ReportAndExit(ExitCode::kNotFound, listOnly ? "" : "unable to change to directory " + Parameter(run.CommandTail, 1) +
                                                           "; " + std::string(kStartHasNoName));
  if (listOnly) ListCandidates(db);
  // DESQview is never present on this host: the console stays as it is.
  ShowUsageWhenAsked(helpWord);
  LocateDatabase(db);
  // Beside it, the files of the drives that keep their own.
  const OwnFiles own(db.DatabasePath);
  OpenOrReport(db);
  InitScreen();
  if (run.ScanCommand != ScanCommandCode::kNoScan) RunScanPath(db);
  RunLookupPath(db);
}

}  // namespace kyp
