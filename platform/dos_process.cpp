// The program's surroundings: command tail, environment, child programs,
// standard output, memory, the host call, the end of the program and the
// hand-off of the final directory to the shell.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_names_internal.h"
#include "platform/dos_paths_internal.h"
#include "platform/drive_map_internal.h"
#include "platform/drive_state_internal.h"
#include "platform/process_internal.h"
#include "platform/small_file_internal.h"

extern char** environ;

namespace dos {

namespace {

constexpr size_t kCommandTailMax = 127;
constexpr size_t kDefaultFreeBlock = 600000;
constexpr size_t kHostTextMax = 65;

std::string* stdoutSink = nullptr;
bool stdoutSinkIsConsole = false;
size_t freeBlockOverride = 0;

bool IsExecutable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::vector<std::string> SearchDirectories() {
  std::vector<std::string> dirs{host::CurrentHostPath(host::State().currentDrive)};
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty() || path) {
    size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    dirs.emplace_back(dir.empty() ? "." : std::string(dir));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return dirs;
}

std::string WithoutProgramExtension(const std::string& name) {
  if (name.size() > 4) {
    std::string ext = host::FoldCase(name.substr(name.size() - 4));
    if (ext == ".com" || ext == ".exe" || ext == ".bat") return name.substr(0, name.size() - 4);
  }
  return name;
}

// An argument "x:..." on a drive we know becomes its host path.
std::string HostArgument(const std::string& arg) {
  if (host::DriveLetterOf(arg) >= 0) {
    std::string hostPath;
    if (HostPath(arg, hostPath)) return hostPath;
  }
  return Cp437TextToUtf8(arg);
}

}  // namespace

namespace host {

std::string FindOnPath(std::string_view name) {
  for (const auto& dir : SearchDirectories()) {
    std::string candidate = dir + "/" + std::string(name);
    if (IsExecutable(candidate)) return candidate;
  }
  return {};
}

}  // namespace host

namespace {

std::vector<std::string>& Arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

}  // namespace

void SetArguments(int argc, const char* const* argv) {
  Arguments().assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string CommandTail() {
  std::string tail;
  bool first = true;
  for (const std::string& argument : Arguments()) {
    const std::string arg = ArgumentToCp437(argument);
    if (!first) tail += ' ';
    // An argument with blanks stays one word: quoted, as no DOS name holds
    // a quote.
    const bool blanks = std::any_of(arg.begin(), arg.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
    if (blanks && arg.find('"') == std::string::npos)
      tail += '"' + arg + '"';
    else
      tail += arg;
    first = false;
  }
  return tail.substr(0, kCommandTailMax);
}

std::string GetEnvironment(std::string_view upperName) {
  std::string wanted = host::UpperCase(upperName);
  const char* loose = nullptr;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv = *e;
    size_t eq = kv.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = kv.substr(0, eq);
    if (name == wanted) {
      loose = *e + eq + 1;
      break;
    }
    if (!loose && host::UpperCase(name) == wanted) loose = *e + eq + 1;
  }
  if (!loose) return {};
  return ArgumentToCp437(loose);
}

std::string FindProgram(std::string_view program) {
  std::string name(program);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  if (name.empty()) return {};
  if (name.find_first_of("\\/:") != std::string::npos) {
    std::string hostPath;
    if (HostPath(name, hostPath) && IsExecutable(hostPath)) return hostPath;
    return {};
  }
  std::string utf8 = Cp437TextToUtf8(name);
  std::vector<std::string> names{utf8, host::FoldCase(utf8)};
  names.push_back(WithoutProgramExtension(names[0]));
  names.push_back(WithoutProgramExtension(names[1]));
  for (const auto& dir : SearchDirectories()) {
    for (const auto& n : names) {
      std::string candidate = dir + "/" + n;
      if (IsExecutable(candidate)) return candidate;
    }
  }
  return {};
}

bool Execute(std::string_view program, std::string_view parameters) {
  std::string path = FindProgram(program);
  if (path.empty()) return false;
  std::vector<std::string> args{path};
  size_t i = 0;
  while (i < parameters.size()) {
    while (i < parameters.size() && parameters[i] == ' ') ++i;
    size_t j = i;
    while (j < parameters.size() && parameters[j] != ' ') ++j;
    if (j > i) args.push_back(HostArgument(std::string(parameters.substr(i, j - i))));
    i = j;
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Like system(): the child takes Ctrl-C, the caller waits it out.
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return rc == 0;
}

void WriteStdout(std::string_view text) {
  const std::string out = PrintableText(DosTextToHost(text), true);
  if (stdoutSink) {
    *stdoutSink += out;
    return;
  }
  host::WriteAll(1, out);
}

void CaptureStdout(std::string* sink, bool asConsole) {
  stdoutSink = sink;
  stdoutSinkIsConsole = asConsole;
}

bool StdoutIsConsole() { return stdoutSink ? stdoutSinkIsConsole : isatty(1) == 1; }

size_t LargestFreeBlock() {
  if (freeBlockOverride) return freeBlockOverride;
  if (const char* env = std::getenv("KYP_TEST_MEMORY"); env && *env) {
    char* end = nullptr;
    unsigned long long v = std::strtoull(env, &end, 10);
    if (end && *end == '\0') return static_cast<size_t>(v);
  }
  return kDefaultFreeBlock;
}

void SetLargestFreeBlock(size_t bytes) { freeBlockOverride = bytes; }

bool HostCallRead(uint32_t address, std::string& text) {
  int fd = static_cast<int>(address >> 16);
  off_t offset = static_cast<off_t>(address & 0xFFFF);
  unsigned char length = 0;
  if (pread(fd, &length, 1, offset) != 1) return false;
  std::string buf(length, '\0');
  if (length && pread(fd, buf.data(), length, offset + 1) != static_cast<ssize_t>(length)) return false;
  text = buf;
  return true;
}

bool HostCallWrite(uint32_t address, std::string_view text) {
  int fd = static_cast<int>(address >> 16);
  off_t offset = static_cast<off_t>(address & 0xFFFF);
  std::string buf(1, static_cast<char>(std::min(text.size(), kHostTextMax)));
  buf.append(text.substr(0, kHostTextMax));
  return pwrite(fd, buf.data(), buf.size(), offset) == static_cast<ssize_t>(buf.size());
}

void Delay(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace {
bool throwOnTerminate = false;
bool handOffOnTerminate = false;
}  // namespace

void ThrowOnTerminate(bool on) { throwOnTerminate = on; }
void HandOffOnTerminate(bool on) { handOffOnTerminate = on; }

void Terminate(int code) {
  if (throwOnTerminate) {
    host::FinishSavesAtEnd(false);
    throw ProgramEnd{code};
  }
  // The shell may change directory before the last save is durable.
  if (handOffOnTerminate) HandOffDirectory();
  host::FinishSavesAtEnd(true);
  std::exit(code);
}

void HandOffDirectory() {
  auto& s = host::State();
  host::RememberDriveDirectories(s);
  std::string dir = host::CurrentHostPath(s.currentDrive);
  if (const char* file = std::getenv("KYP_CD_FILE"); file && *file) {
    // Cut to the new length after writing instead of O_TRUNC: on ext4 a file
    // truncated to zero and written again is flushed to disk at close, which
    // cost a jump more than all its own work.
    int fd = ::open(file, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string line = dir + "\n";
    bool ok = fd >= 0 && host::WriteAll(fd, line) &&
              (ftruncate(fd, static_cast<off_t>(line.size())) == 0 || errno == EINVAL);  // a pipe or device
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok) std::fprintf(stderr, "kyp: cannot write the directory to %s\n", PrintableText(file, false).c_str());
    return;
  }
  if (dir == s.startHost || s.hinted) return;
  s.hinted = true;
  std::string script = "<prefix>/share/kyp/kyp.sh";
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string self(exe, static_cast<size_t>(n));
    std::string prefix = self.substr(0, self.rfind('/'));
    prefix = prefix.substr(0, prefix.rfind('/'));
    if (access((prefix + "/share/kyp/kyp.sh").c_str(), R_OK) == 0) script = prefix + "/share/kyp/kyp.sh";
  }
  std::fprintf(stderr, "kyp: load the shell function to change the shell's directory: source %s\n",
               PrintableText(script, false).c_str());
}

}  // namespace dos
