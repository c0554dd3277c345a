// The program's surroundings: command tail, environment, child programs,
// standard output, memory, the host call, interrupts, the end of the program
// and the hand-off of the final directory to the shell.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_names_internal.h"
#include "platform/dos_paths_internal.h"
#include "platform/drive_map_internal.h"
#include "platform/drive_state_internal.h"
#include "platform/posix/caller_memory.h"
#include "platform/posix/environment.h"
#include "platform/posix/hand_off_file.h"
#include "platform/posix/interrupts.h"
#include "platform/posix/out_of_memory.h"
#include "platform/posix/own_program.h"
#include "platform/posix/resident_pages.h"
#include "platform/posix/standard_output.h"
#include "platform/posix/started_program.h"
#include "platform/process_internal.h"

namespace dos {

namespace {

constexpr size_t kDefaultFreeBlock = 600000;
constexpr size_t kHostTextMax = 65;

std::string* stdoutSink = nullptr;
bool stdoutSinkIsConsole = false;
size_t freeBlockOverride = 0;

using host::IsProgramFile;

std::vector<std::string> SearchDirectories() {
  std::vector<std::string> dirs;
  if (std::string here = host::CurrentHostPath(host::State().currentDrive); !here.empty()) dirs.push_back(here);
  for (std::string& dir : host::ProgramSearchDirectories()) dirs.push_back(std::move(dir));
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
    if (IsProgramFile(candidate)) return candidate;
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

std::vector<std::string> CommandWords() {
  std::vector<std::string> words;
  words.reserve(Arguments().size());
  for (const std::string& argument : Arguments()) words.push_back(ArgumentToCp437(argument));
  return words;
}

namespace {

// The entry DOS's SET would have stored under the upper-case name: the exact
// spelling first, else the first that differs only in case.
std::optional<std::string_view> EnvironmentEntry(std::string_view upperName) {
  const std::string wanted = host::UpperCase(upperName);
  std::optional<std::string_view> found;
  for (std::string_view entry : host::EnvironmentEntries()) {
    const size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = entry.substr(0, eq);
    if (name == wanted) return entry;
    if (!found && host::UpperCase(name) == wanted) found = entry;
  }
  return found;
}

}  // namespace

std::string GetEnvironment(std::string_view upperName) {
  const auto entry = EnvironmentEntry(upperName);
  if (!entry) return {};
  return ArgumentToCp437(entry->substr(entry->find('=') + 1));
}

std::string EnvironmentName(std::string_view upperName) {
  const auto entry = EnvironmentEntry(upperName);
  return entry ? std::string(entry->substr(0, entry->find('='))) : std::string(upperName);
}

std::string FindProgram(std::string_view program) {
  std::string name(program);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  if (name.empty()) return {};
  if (name.find_first_of("\\/:") != std::string::npos) {
    std::string hostPath;
    if (HostPath(name, hostPath) && IsProgramFile(hostPath)) return hostPath;
    return {};
  }
  std::string utf8 = Cp437TextToUtf8(name);
  std::vector<std::string> names{utf8, host::FoldCase(utf8)};
  names.push_back(WithoutProgramExtension(names[0]));
  names.push_back(WithoutProgramExtension(names[1]));
  for (const auto& dir : SearchDirectories()) {
    for (const auto& n : names) {
      std::string candidate = dir + "/" + n;
      if (IsProgramFile(candidate)) return candidate;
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
  return host::RunProgram(path, args);
}

namespace {

// Printable ASCII in lines that end with CR LF or LF comes out as it is,
// without the CRs: thousands of completion lines need no conversion.
// False, with out undefined, for any other text.
bool PlainLines(std::string_view text, std::string& out) {
  out.resize(text.size());
  char* o = out.data();
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char ch = text[i];
    const auto c = static_cast<uint8_t>(ch);
    if ((c >= 0x20 && c < 0x7F) || c == '\n') {
      *o++ = ch;
    } else if (c != '\r' || i + 1 == n || text[i + 1] != '\n') {
      return false;
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return true;
}

std::string HostLines(std::string_view text) {
  std::string out;
  if (!PlainLines(text, out)) out = PrintableText(DosTextToHost(text), true);
  return out;
}

void Emit(std::string_view out) {
  if (stdoutSink) {
    *stdoutSink += out;
    return;
  }
  host::WriteStandardOutput(out);
}

// Every byte printable ASCII other than "~" and DEL (0x20 to 0x7D): such a
// path is the same text on the host and holds no alias.
bool PlainByte(char c) { return static_cast<uint8_t>(c - 0x20) <= 0x5D; }
bool PlainPath(std::string_view path) { return std::all_of(path.begin(), path.end(), PlainByte); }

// The bytes of a block that are no plain bytes: a loop of fixed length,
// which the compiler turns into vector code.
constexpr size_t kBlock = 64;
unsigned OddBytesOfBlock(const char* p) {
  uint8_t odd = 0;
  for (size_t i = 0; i < kBlock; ++i) odd = static_cast<uint8_t>(odd + !PlainByte(p[i]));
  return odd;
}

// The lines that need a look of their own: those that meet a block of the
// text holding more bytes that are no plain bytes than line feeds ending
// lines there.  Thousands of candidates are as a rule all plain.
std::vector<size_t> LinesToLookAt(std::string_view lines, std::span<const size_t> ends) {
  std::vector<size_t> look;
  const char* const text = lines.data();
  size_t next = 0;  // the first line not wholly before the block
  for (size_t block = 0; block < lines.size() && next < ends.size(); block += kBlock) {
    const size_t blockEnd = std::min(block + kBlock, lines.size());
    const unsigned odd = blockEnd - block == kBlock
                             ? OddBytesOfBlock(text + block)
                             : static_cast<unsigned>(std::count_if(text + block, text + blockEnd,
                                                                   [](char c) { return !PlainByte(c); }));
    const size_t first = next;
    unsigned feeds = 0;
    for (; next < ends.size() && ends[next] < blockEnd; ++next) feeds += text[ends[next]] == '\n';
    if (odd == feeds && feeds == next - first) continue;
    for (size_t line = std::max(first, look.empty() ? 0 : look.back() + 1); line <= std::min(next, ends.size() - 1);
         ++line)
      look.push_back(line);
  }
  return look;
}

// A run of lines as they are: a large one goes out at once (a write costs
// less than copying it), a small one is gathered in out.
void PassOn(std::string& out, std::string_view run) {
  if (run.size() < 4096) {
    out += run;
    return;
  }
  if (!out.empty()) Emit(out);
  out.clear();
  Emit(run);
}
}  // namespace

void WriteStdout(std::string_view text) { Emit(HostLines(text)); }

void WriteCandidates(std::string_view lines, std::span<const size_t> ends) {
  // Ends that run backwards or past the text end the list there.
  size_t valid = 0;
  for (size_t from = 0; valid < ends.size() && ends[valid] >= from && ends[valid] < lines.size(); ++valid)
    from = ends[valid] + 1;
  ends = ends.first(valid);
  const char* const text = lines.data();
  std::string out;
  std::string host;
  size_t plainFrom = 0;  // the lines from here on are not yet passed on
  for (const size_t line : LinesToLookAt(lines, ends)) {
    const size_t start = line == 0 ? 0 : ends[line - 1] + 1;
    const size_t end = ends[line];
    const std::string_view path(text + start, end - start);
    if (PlainPath(path) && text[end] == '\n') continue;
    PassOn(out, std::string_view(text + plainFrom, start - plainFrom));
    if (std::all_of(path.begin(), path.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
      out += path;
    } else {
      out += PrintableText(Cp437TextToUtf8(path), false);
    }
    // Only there: a host path costs a look at the disk, and a broad
    // fragment has thousands of candidates.
    if (path.find('~') != std::string_view::npos && HostPath(path, host)) {
      out += '\t';
      out += PrintableText(host, false);
    }
    out += '\n';
    plainFrom = end + 1;
  }
  const size_t total = ends.empty() ? 0 : ends.back() + 1;
  if (plainFrom == 0) {
    Emit(lines.substr(0, total));
    return;
  }
  PassOn(out, std::string_view(text + plainFrom, total - plainFrom));
  if (!out.empty()) Emit(out);
}

void WriteCandidates(std::span<const std::string> dosPaths) {
  std::string lines;
  std::vector<size_t> ends;
  for (const std::string& path : dosPaths) {
    lines += path;
    ends.push_back(lines.size());
    lines += '\n';
  }
  WriteCandidates(lines, ends);
}

void CaptureStdout(std::string* sink, bool asConsole) {
  stdoutSink = sink;
  stdoutSinkIsConsole = asConsole;
}

bool StdoutIsConsole() { return stdoutSink ? stdoutSinkIsConsole : host::StandardOutputIsTerminal(); }

size_t LargestFreeBlock() {
  if (freeBlockOverride) return freeBlockOverride;
  if (const auto env = host::EnvironmentVariable("KYP_TEST_MEMORY"); env && !env->empty()) {
    const std::string digits(*env);
    char* end = nullptr;
    unsigned long long v = std::strtoull(digits.c_str(), &end, 10);
    if (end && *end == '\0') return static_cast<size_t>(v);
  }
  return kDefaultFreeBlock;
}

void SetLargestFreeBlock(size_t bytes) { freeBlockOverride = bytes; }

void MakeResident(void* start, size_t bytes) { host::MakeResident(start, bytes); }

void EndWhenMemoryRunsOut(std::string_view line, int code) { host::EndWhenMemoryRunsOut(line, code); }
void MemoryRunsOutAsException() { host::MemoryRunsOutAsException(); }

bool HostCallRead(uint32_t address, std::string& text) {
  char length = 0;
  if (!host::ReadCallerMemory(address, 0, {&length, 1})) return false;
  std::string buf(static_cast<unsigned char>(length), '\0');
  if (!buf.empty() && !host::ReadCallerMemory(address, 1, buf)) return false;
  text = buf;
  return true;
}

bool HostCallWrite(uint32_t address, std::string_view text) {
  std::string buf(1, static_cast<char>(std::min(text.size(), kHostTextMax)));
  buf.append(text.substr(0, kHostTextMax));
  return host::WriteCallerMemory(address, buf);
}

void Delay(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace {
bool throwOnTerminate = false;
bool handOffOnTerminate = false;
int (*handOffFailedCode)(int code) = nullptr;
}  // namespace

void CatchInterrupts(void (*handler)(int signal), std::string_view message, int code) {
  host::CatchInterrupts(handler, std::string(message) + "\n", code);
}

void ThrowOnTerminate(bool on) { throwOnTerminate = on; }
void HandOffOnTerminate(bool on, int (*failedCode)(int code)) {
  handOffOnTerminate = on;
  handOffFailedCode = failedCode;
}

void Terminate(int code) {
  if (throwOnTerminate) {
    host::FinishSavesAtEnd(false);
    throw ProgramEnd{code};
  }
  // The shell may change directory before the last save is durable.
  if (handOffOnTerminate && !HandOffDirectory()) {
    host::DropSavesAtEnd();
    if (handOffFailedCode) code = handOffFailedCode(code);
  }
  host::FinishSavesAtEnd(true);
  std::exit(code);
}

namespace {

// The file of the shell function for the shell kyp runs in: the one that
// started it, else the user's login shell.
std::string ShellFunctionFile() {
  std::string shell = host::ParentProgramName();
  static constexpr std::string_view kShells[] = {"bash", "zsh", "fish", "sh", "dash", "ksh", "mksh", "csh", "tcsh"};
  if (std::find(std::begin(kShells), std::end(kShells), shell) == std::end(kShells)) {
    const std::string login(host::EnvironmentVariable("SHELL").value_or(""));
    shell = login.substr(login.rfind('/') + 1);
  }
  return shell == "fish" ? "share/kyp/kyp.fish" : "share/kyp/kyp.sh";
}

}  // namespace

void ChangeNothing() { host::State().changesNothing = true; }

bool HandOffDirectory() {
  auto& s = host::State();
  std::string dir = host::CurrentHostPath(s.currentDrive);
  if (const auto variable = host::EnvironmentVariable("KYP_CD_FILE"); variable && !variable->empty()) {
    const std::string file(*variable);
    // Still in a start that cannot be named: the shell stays where it is.
    if (const auto pwd = host::EnvironmentVariable("PWD"); dir.empty() && pwd && pwd->starts_with('/')) dir = *pwd;
    if (const std::string failure = host::WriteHandOffFile(file, dir + "\n"); !failure.empty()) {
      std::fprintf(stderr, "kyp: cannot write the directory to %s: %s\n", PrintableText(file, false).c_str(),
                   failure.c_str());
      return false;
    }
  } else if (dir != s.startHost && !s.hinted) {
    s.hinted = true;
    const std::string file = ShellFunctionFile();
    std::string script = host::InstalledFile(file);
    if (script.empty()) script = "<prefix>/" + file;
    std::fprintf(stderr, "kyp: load the shell function to change the shell's directory: source %s\n",
                 PrintableText(script, false).c_str());
  }
  if (!s.changesNothing) host::RememberDriveDirectories(s);
  return true;
}

}  // namespace dos
