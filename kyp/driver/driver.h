// The main sequence of one KYP run.
#pragma once

#include <string_view>

#include "kyp/database/dir_database.h"
#include "kyp/database/own_files.h"  // OpenDatabaseFile

namespace kyp {

// Sets the DatabasePath and TargetDrive from EnvironmentLine, CommandTail,
// StartDir and CurrentDriveSelection.
void LocateDatabase(DirDatabase& db);
// Runs KYP once on the platform's command tail; ends through ReportAndExit.
[[noreturn]] void RunKyp();
// The same on a given command tail (tests run KYP in-process with it).
[[noreturn]] void RunKypOn(std::string_view commandTail);

}  // namespace kyp
