// The main sequence of one KYP run.
#pragma once

#include <string_view>

#include "kyp/database/dir_database.h"

namespace kyp {

// Opens the DatabaseFile at DatabasePath for reading and writing, else for
// reading only (then DatabaseReadOnly is set).  False when neither works.
bool OpenDatabaseFile(DirDatabase& db);
// Sets the DatabasePath and TargetDrive from EnvironmentLine, CommandTail,
// StartDir and CurrentDriveSelection.
void LocateDatabase(DirDatabase& db);
// Runs KYP once on the platform's command tail; ends through ReportAndExit.
[[noreturn]] void RunKyp();
// The same on a given command tail (tests run KYP in-process with it).
[[noreturn]] void RunKypOn(std::string_view commandTail);

}  // namespace kyp
