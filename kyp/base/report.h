// The single way out of KYP.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kyp {

// What a run ends with; the numbers are what shells and scripts see.
enum class ExitCode : uint8_t {
  kSuccess = 0,
  kDirectoryPrinted = 1,  // the message is the directory, without prefix
  kUnknownCommand = 2,
  kNotFound = 3,          // no directory found, or the change failed
  kDatabaseFull = 4,      // what fitted was saved
  kCannotCreate = 5,
  kCannotRemove = 6,
  kEscape = 7,            // the selection window was left with Esc
  kCorrupted = 8,
  kCannotOpen = 9,
  kCannotRead = 10,
  kCannotWrite = 11,
  kBadColor = 12,
  kCannotRename = 13,
  kNotADirectory = 14,
  kUnequalParents = 15,
  kNoMemory = 16,
  kReadOnly = 17,         // success, but the database could only be read
  kInterrupted = 128,     // plus the signal that ended the run, as shells count it
};

// Why nothing is done relative to a start directory that cannot be named
// (StartDir is empty then).
inline constexpr std::string_view kStartHasNoName =
    "the current directory has no name (it was removed, or its path is too long)";

// What every end of the run does first, registered by the layer that holds
// the databases: it saves what they hold back and names a database whose
// changes are not written (nullopt when there is none).
using EndOfRunHook = std::optional<std::string> (*)();
void SetEndOfRunHook(EndOfRunHook hook);

// Prints the message (if any), returns to StartDir for every code but
// kSuccess, restores the text attribute and ends the program (with kReadOnly
// for a success on a read-only database).
[[noreturn]] void ReportAndExit(ExitCode code, std::string_view message);

// Prints a directory instead of changing to it (exit code 1); a directory
// without a name (an empty path) is not printed but said why (exit code 3).
[[noreturn]] void ReportDirectory(std::string_view path);

// A failure KYP does not test itself (a DOS error code, or 203 for memory):
// "KYP: error N" (then " " and what failed, when given) and exit code N at
// once, nothing restored.
[[noreturn]] void FailUnchecked(uint16_t error, std::string_view what = {});

}  // namespace kyp
