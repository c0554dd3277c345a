// Shared helpers of the test programs: temporary trees, drive maps, running
// the real programs.
#pragma once

#include <spawn.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tests/support/exit_codes.h"

namespace kyptest {

// Built with the sanitizers (as kyp is then), whose runtime needs room of
// its own: address space, file descriptors.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

// A fresh host directory, removed with everything below it at the end.
class TempDir {
 public:
  TempDir();
  // In base instead of the temporary directory (a tmpfs for a big tree).
  explicit TempDir(const std::string& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// A file that this process cannot open for writing: the mode is enough for
// an ordinary user; root needs the immutable flag as well.  Undone by the
// destructor so that the temporary tree can be removed.
class UnwritableFile {
 public:
  explicit UnwritableFile(std::string path);
  ~UnwritableFile();
  UnwritableFile(const UnwritableFile&) = delete;
  UnwritableFile& operator=(const UnwritableFile&) = delete;
  bool Writable() const;

 private:
  std::string path_;
  bool immutable_ = false;
};

// mkdir -p of every relative path below root.
void MakeTree(const std::string& root, std::initializer_list<std::string> dirs);
void WriteFile(const std::string& path, const std::string& content);
// Reads under a shared lock, as kyp does (a finished run may still be
// finishing its last save in a process of its own).
std::string ReadFile(const std::string& path);
std::vector<unsigned char> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);

// Sets KYP_DRIVES, changes the process to cwd and re-initialises the
// platform, as a new run would start.
void StartIn(const std::string& drives, const std::string& cwd);

// Runs fn, which is expected to end through dos::Terminate; returns the exit
// code, or -1 when fn returned normally.
int ExitCodeOf(const std::function<void()>& fn);

struct ProgramResult {
  int code = -1;      // the exit code, or 128 + the signal that ended it
  int signal = 0;     // the signal that ended it, 0 when it exited
  std::string out;    // standard output
  std::string err;    // standard error
  std::string cdFile; // content of KYP_CD_FILE after the run
};

// Environment of a child run as "NAME=value" strings: the inherited one
// without KYP's own variables, PWD = cwd, then env on top.  An empty value
// removes a variable, except KYP's own, which are then set but empty.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& env,
                                          const std::string& cwd);
// Waits (at most ten seconds) until no process of the group is left: kyp
// may finish its last save in a process of its own after it ended.
void WaitForProcessGroup(pid_t group);
// Child processes start with every signal at its default action.
void DefaultSignals(posix_spawnattr_t& attr);
// argv or envp over strings: their pointers, then a null pointer.
std::vector<char*> CStrings(std::vector<std::string>& strings);

// Runs a real program (no terminal: stdin from /dev/null) with the given
// arguments, extra environment and working directory.  KYP_CD_FILE is set to
// a fresh file unless env names it.
ProgramResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env,
                         const std::string& cwd);

// The DOS name of a host name alone in its directory (code page 437): its
// own spelling in lower case, or its alias.
std::string DosNameOf(const std::string& hostName);

// Standard output of a command run by /bin/sh (tmux and the like).
std::string Shell(const std::string& command);
// s as one single-quoted word of the shell.
std::string Quote(const std::string& s);

}  // namespace kyptest
