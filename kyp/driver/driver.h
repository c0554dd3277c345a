// The main sequence of one KYP run.
#pragma once

namespace kyp {

bool OpenDatabaseFile();
// Runs KYP once on the platform's command tail; ends through ReportAndExit.
[[noreturn]] void RunKyp();

}  // namespace kyp
