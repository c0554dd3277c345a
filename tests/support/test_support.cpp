#include "tests/support/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/dos.h"
#include "platform/dos_names_internal.h"

extern char** environ;

namespace kyptest {

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& base) {
  // A name that is a DOS name as it stands (at most 12 characters): an alias
  // would be renumbered whenever a parallel test adds a folder beside it.
  std::string tmpl = (fs::path(base) / "kypt-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = fs::canonical(tmpl).string();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything removable again (tests take rights away).
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
  }
  chmod(path_.c_str(), 0755);
  fs::remove_all(path_, ec);
}

namespace {
void ChangeImmutable(const std::string& path, bool on, bool& done) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  int flags = 0;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (fd >= 0) ::close(fd);
}
}  // namespace

UnwritableFile::UnwritableFile(std::string path) : path_(std::move(path)) {
  chmod(path_.c_str(), 0444);
  if (Writable()) ChangeImmutable(path_, true, immutable_);
}

UnwritableFile::~UnwritableFile() {
  bool undone = false;
  if (immutable_) ChangeImmutable(path_, false, undone);
}

bool UnwritableFile::Writable() const {
  const int fd = ::open(path_.c_str(), O_WRONLY);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

void MakeTree(const std::string& root, std::initializer_list<std::string> dirs) {
  for (const auto& d : dirs) fs::create_directories(fs::path(root) / d);
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << content;
}

namespace {

// A finished run's save may still go on in a process of its own, behind the
// saves it follows: each holds its named temporary file (".kyp.idx." and a
// tag) locked until it is renamed over the file.  Waiting on every such lock
// waits for the whole chain.
void WaitForSavesUnderWay(const std::string& path) {
  const fs::path file(path);
  const std::string prefix = "." + file.filename().string() + ".";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat st {};
    // Bounded: a test may hold a save stopped on purpose.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
      for (int waited = 0; waited < 2000 && flock(fd, LOCK_SH | LOCK_NB) != 0; ++waited) usleep(10000);
    ::close(fd);
  }
}

}  // namespace

std::string ReadFile(const std::string& path) {
  WaitForSavesUnderWay(path);
  // As kyp reads its database: under a shared lock, on the file that is
  // there once the lock is had, so that a save that a finished run left to
  // its own process is seen.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "";
    struct stat mine {}, now {};
    if (fstat(fd, &mine) == 0 && S_ISREG(mine.st_mode)) flock(fd, LOCK_SH);
    if (fstat(fd, &mine) == 0 && S_ISREG(mine.st_mode) &&
        (stat(path.c_str(), &now) != 0 || now.st_ino != mine.st_ino || now.st_dev != mine.st_dev)) {
      ::close(fd);
      continue;
    }
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return out;
  }
  return "";
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::string s = ReadFile(path);
  return std::vector<unsigned char>(s.begin(), s.end());
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

void StartIn(const std::string& drives, const std::string& cwd) {
  setenv("KYP_DRIVES", drives.c_str(), 1);
  if (chdir(cwd.c_str()) != 0) throw std::runtime_error("chdir failed: " + cwd);
  setenv("PWD", cwd.c_str(), 1);
  dos::InitializePlatform();
}

int ExitCodeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const dos::ProgramEnd& end) {
    return end.code;
  }
  return -1;
}

namespace {
std::string ReadSmallText(const std::string& path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[1024];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) out.assign(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

std::string Slurp(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

int TempFile() {
  char name[] = "/tmp/kyp-out-XXXXXX";
  int fd = mkstemp(name);
  unlink(name);
  return fd;
}
}  // namespace

void WaitForProcessGroup(pid_t group) {
  // A process of the group that has ended but is not reaped yet counts as
  // gone.
  auto anyAlive = [group] {
    if (kill(-group, 0) != 0) return false;
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool alive = false;
    while (const dirent* e = readdir(proc)) {
      if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
      const std::string stat = ReadSmallText(std::string("/proc/") + e->d_name + "/stat");
      const size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      int parent = 0, pgrp = 0;
      if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &pgrp) == 3 && pgrp == group &&
          state != 'Z' && state != 'X') {
        alive = true;
        break;
      }
    }
    closedir(proc);
    return alive;
  };
  for (int waited = 0; waited < 10000 && anyAlive(); ++waited) usleep(1000);
}

void DefaultSignals(posix_spawnattr_t& attr) {
  // This process may ignore some (the platform ignores SIGXFSZ), and an
  // ignored signal stays ignored across exec.
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
}

std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& env,
                                          const std::string& cwd) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  vars.erase("KYP");
  vars.erase("KYP_COLOR");
  vars.erase("KYP_color");
  vars.erase("KYP_SKIP");
  vars["PWD"] = cwd;
  for (const auto& [k, v] : env) {
    if (v.empty() && k != "KYP" && k != "KYP_COLOR" && k != "KYP_color")
      vars.erase(k);
    else
      vars[k] = v;
  }
  std::vector<std::string> strings;
  for (const auto& [k, v] : vars) strings.push_back(k + "=" + v);
  return strings;
}

std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

ProgramResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env,
                         const std::string& cwd) {
  TempDir scratch;
  std::string cdFile = scratch / "cd";
  std::map<std::string, std::string> withCdFile = env;
  withCdFile.emplace("KYP_CD_FILE", cdFile);  // unless env names it
  std::vector<std::string> envStrings = ChildEnvironment(withCdFile, cwd);
  std::vector<char*> envp = CStrings(envStrings);
  std::vector<std::string> argStrings{binary};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv = CStrings(argStrings);

  int outFd = TempFile(), errFd = TempFile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A new session: the program has no controlling terminal, like a job
  // started from a script; signals as a shell leaves them.
  DefaultSignals(attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
  pid_t pid;
  ProgramResult r;
  if (posix_spawn(&pid, binary.c_str(), &actions, &attr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    WaitForProcessGroup(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  r.out = Slurp(outFd);
  r.err = Slurp(errFd);
  close(outFd);
  close(errFd);
  r.cdFile = ReadFile(cdFile);
  return r;
}

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string DosNameOf(const std::string& hostName) {
  dos::host::Listing listing;
  listing.Add(hostName, true);
  listing.AssignDosNames();
  return dos::host::FoldCase(listing.entries.front().dos);
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

}  // namespace kyptest
