// DOS services of a PC, provided on a Unix host.
//
// Everything above platform/ reaches files, directories, drives and programs
// through this interface only, in DOS terms: drive letters (0 = A), paths such
// as "c:\dos\temp", DOS names of at most 12 characters, DOS error codes.  The
// host implementation maps drive letters onto host directories (KYP_DRIVES),
// gives every host name a DOS name, and keeps one current directory per drive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// DOS error codes used by the callers.
enum Error : uint16_t {
  kOk = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidAccess = 12,
  kInvalidDrive = 15,
  kCurrentDirectory = 16,  // removing the current directory
  kNotSameDevice = 17,     // rename across directories
  kNoMoreFiles = 18,
  kWriteProtect = 19,
  kNotReady = 21,
  kWriteFault = 29,
  kReadFault = 30,
  kFileExists = 80,
};

// File attribute bits.
enum Attribute : uint8_t {
  kReadOnly = 0x01,
  kHidden = 0x02,
  kSystem = 0x04,
  kVolumeLabel = 0x08,
  kDirectory = 0x10,
  kArchive = 0x20,
};

// ---------------------------------------------------------------- drives --

// 19h: current drive, 0 = A.
int GetCurrentDrive();

// 0Eh: select the drive (0 = A).  A drive that does not exist leaves the
// current drive unchanged; the caller confirms with GetCurrentDrive (19h).
void SelectDisk(int drive);

// 47h: current directory of a drive (0 = default, 1 = A), without the drive
// and the leading "\" ("" for the root).  Returns kOk or kInvalidDrive.
uint16_t GetCurrentDirectory(int drive, std::string& path);

// 3Bh: change the current directory of the drive named in the path (or of
// the current drive).  Returns kOk, kPathNotFound or kInvalidDrive.
uint16_t ChangeDirectory(std::string_view path);

// 4408h: 0 removable, 1 fixed, else an error code (kInvalidDrive for a letter
// that names no drive, kNotReady for a root that cannot be read).  drive: 1 = A.
uint8_t IoctlRemovable(int drive);
// Whether IoctlRemovable answers 0 or 1 for the drive, told by one look at
// its root where the type itself is not needed.
bool DriveReady(int drive);

// 60h: true name of a path such as "c:\.".  Upper case, as DOS gives it:
// "C:\" for a plain drive, "C:\WORK" for a substitute, "C:\" for a letter
// assigned to C:, "\\SERVER\SHARE" for a network drive.  Returns false (and
// leaves result alone) for a drive that does not exist or the host drive.
bool TrueName(std::string_view path, std::string& result);

// A drive marked ",own" in KYP_DRIVES keeps its directory records in a
// database file of its own.  drive: 0 = A.
bool HasOwnDatabase(int drive);
// Where the root of such a drive lies on the drive that contains it, in
// DOS names ("c:\src"); empty when no other drive contains it.  A scan of
// that drive records the directory but does not enter it.
std::string OwnDriveMountPath(int drive);
// Whether TrueName keeps every directory below the drive's root, reached
// from the root by name, on the drive itself, as long as the mount paths of
// the drives with a database of their own are not entered: none of those
// lies around it, and each that lies below it is there at its mount path.
bool OwnDrivesStayApart(int drive);

// ------------------------------------------------------- directory search --

struct FindData {
  uint8_t attr = 0;      // kDirectory, kHidden (dot names); see ReadOnly()
  std::string name;      // DOS name, 1 to 12 characters, host spelling
};

// This host's extension to the attribute mask of DirSearch::First (no DOS
// search attribute uses bit 7): only the directories are wanted.  They come
// in the same order, with the same names and attributes, as without it, and
// a scan that lists no files need not work out the files' names.
inline constexpr uint8_t kOnlyDirectories = 0x80;

// The pattern match of 4Eh/4Fh, ignoring case: "*.*" and "*" take every
// name, "*." the names without a dot, "?" one character, "*" any run.
bool MatchesPattern(std::string_view pattern, std::string_view name);

// 4Eh/4Fh: list the entries of a directory that match a DOS pattern
// ("c:\dos\*.*", "c:\dos\*." for names without a dot).  Only one entry set is
// read per First(); the object is the DTA of one level.
class DirSearch {
 public:
  DirSearch();
  ~DirSearch();
  DirSearch(const DirSearch&) = delete;
  DirSearch& operator=(const DirSearch&) = delete;
  DirSearch(DirSearch&&) noexcept;
  DirSearch& operator=(DirSearch&&) noexcept;  // one moved from is for destruction only

  // Returns kOk and the first entry, or an error (kNoMoreFiles when the
  // directory has no matching entry, kPathNotFound, kNotReady, ...).
  uint16_t First(std::string_view pattern, uint8_t attrMask, FindData& out);
  uint16_t Next(FindData& out);
  // The read-only bit of the entry last returned (costs one access check).
  bool ReadOnly() const;
  // The long name of the entry last returned, as DOS 7's long-name search
  // gives it: the full spelling in code page 437, of which FindData::name
  // may be only an alias.
  std::string LongName() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// While one lives, a directory this process has listed is taken as it was
// read (until a directory edit of ours), so a walk down a tree checks no
// level above it again.  For scans that read each directory once.
class TrustedListings {
 public:
  TrustedListings();
  ~TrustedListings();
  TrustedListings(const TrustedListings&) = delete;
  TrustedListings& operator=(const TrustedListings&) = delete;
};

// 4300h: attributes of a file or directory.
uint16_t GetAttributes(std::string_view path, uint8_t& attr);

// 39h, 3Ah, 56h.  RemoveDirectory gives kAccessDenied for a directory that is
// not empty; Rename never replaces an entry and renames within one directory
// only (kAccessDenied otherwise).
uint16_t MakeDirectory(std::string_view path);
uint16_t RemoveDirectory(std::string_view path);
uint16_t Rename(std::string_view from, std::string_view to);

// Path expansion as DOS does it: absolute, "." and ".." resolved, DOS names
// for existing components, missing components cut to 12 characters.  Case as
// stored on the host (the caller folds it).  A path on a missing drive comes
// back absolute all the same.  Empty for a path relative to a current
// directory that cannot be named (removed, or its path too long).
std::string FullPath(std::string_view path);

// Host path of a DOS path (for the shell hand-off, exec arguments and tests).
// Returns false when the drive is not mapped.
bool HostPath(std::string_view dosPath, std::string& hostPath);

// The DOS path of what a DOS path names with every symbolic link on the way
// resolved (the same path when there is none); empty when nothing is there.
std::string PhysicalPath(std::string_view dosPath);

// DOS path of a host path (drive of the longest containing root; z: outside
// every mapped drive).  Components get their DOS names.
std::string DosPathOf(std::string_view hostPath);

// The DOS path of the existing host directory that a command-line word
// (code page 437, as CommandWords gives it) spells as a host path: one that
// starts with "/" and holds a second "/" ("/usr/share/doc", "/tmp/").  Empty
// for every other word.
std::string DosPathOfHostDirectory(std::string_view word);

// ----------------------------------------------------------------- files --

enum class Access { kRead, kReadWrite };

// Where writing to a file may lead.  A removable medium is not trusted: on
// it a file is written only on its own drive and never through a symbolic
// link of its own (links are still followed for reading).
enum class Reach { kAnywhere, kOwnDrive };

class File;
namespace host {
class OpenFile;
struct PathStatus;
// The end of the program: a save left for it (ReplaceContent) is finished,
// by a process of its own when inBackground, else before this returns.
void FinishSavesAtEnd(bool inBackground);
// The end of a program that must change nothing more: a save left for it
// is dropped, and the file keeps its old content.
void DropSavesAtEnd();
}  // namespace host

// One open file (3Ch/3Dh .. 3Eh).  A file opened for reading and writing on
// a database is locked around load and save by the caller (Lock/Unlock).
class File {
 public:
  File();
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // The handle moves; one moved from is closed.  Assigning closes the old.
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // 3Dh.  With Reach::kOwnDrive a link, or a file whose directory lies
  // outside its drive, is not opened for writing (kAccessDenied).
  uint16_t Open(std::string_view path, Access access, Reach reach = Reach::kAnywhere);
  uint16_t Create(std::string_view path);               // 3Ch: truncates
  // A new file that appears whole or not at all: written and made durable
  // beside the path, then linked there, never over an entry that is there
  // (kFileExists, also when one appeared meanwhile).  kAccessDenied when the
  // directory cannot take a new file, kWriteFault when writing failed;
  // nothing is left behind then.  The handle then refers to the new file.
  uint16_t CreateWhole(std::string_view path, const void* buf, size_t count,
                       Reach reach = Reach::kAnywhere);
  void Close();                                         // 3Eh
  bool IsOpen() const;
  uint16_t Seek(uint32_t offset);                       // 42h from start
  uint16_t Size(uint32_t& size);
  uint16_t Read(void* buf, size_t count, size_t& done);           // 3Fh
  // 42h and 3Fh at once; the position stays where it was.
  uint16_t ReadAt(uint32_t offset, void* buf, size_t count, size_t& done);
  uint16_t Write(const void* buf, size_t count, size_t& done);    // 40h
  // Text for people (a listing): code page 437 with CR LF goes out as the
  // host's text, UTF-8 with LF.  done counts the bytes of text taken.
  uint16_t WriteText(std::string_view text, size_t& done);
  uint16_t Truncate();  // a write of 0 bytes: cut the file at the position
  uint16_t GetTime(int64_t& stamp);        // 5700h, full precision
  uint16_t SetTime(int64_t stamp);         // 5701h
  // Around a load (shared) or a save (exclusive).  A load takes no lock and
  // never waits: every save replaces the file whole, and when a save of
  // another run is under way whose content is whole, that content is read.
  // A save claims what this run loaded: one that follows a save under way
  // waits for it only when it renames; when another run's save follows the
  // same content, or the file on disk, that save is waited for (Version()
  // then tells what it left).
  void Lock(bool exclusive);
  void Unlock();
  // Identity of the content this run would replace: what the file holds
  // now, or what a save under way puts there (changes with every save).
  uint64_t Version();
  // The Version() of the content a load read, between its Lock and Unlock.
  uint64_t ReadVersion();
  // Replace the whole content at once: written to a temporary file beside it,
  // made durable and renamed over it (mode kept; links followed unless the
  // file was opened with Reach::kOwnDrive), so a kill or a power cut at any
  // moment leaves the old or the new content.  Nothing is ever written in
  // place: kAccessDenied when the directory cannot take a new file,
  // kWriteFault when writing failed, and the old content stays either way.
  // The handle then refers to the new file.
  //
  // With finishAtEnd only the writing is done now (and its errors reported
  // now); making the content durable and renaming it, with the lock held
  // until then, are left for the end of the program, after the shell
  // hand-off, so that a directory change does not wait for the disk.  The
  // next run waits for that lock and sees the new content.  Any other use
  // of this file first finishes the save here.
  uint16_t ReplaceContent(const void* buf, size_t count, bool finishAtEnd = false);

 private:
  std::unique_ptr<host::OpenFile> file_;  // none while closed
  std::string hostPath_;
  std::string ownDrive_;  // host root of the drive when writing must stay on it
  // file_ is the content of a save under way, not yet at the path, which
  // had the identity followed_ when it was read.
  bool followsSave_ = false;
  uint64_t followed_ = 0;
  // file_ was opened at the path, and nothing but a load's steps has been
  // done with it since: it holds no lock, and the load reads it with the
  // size and identity it had when opened.  Ends with the load's Unlock.
  bool fresh_ = false;
  uint64_t openedDevice_ = 0;
  uint64_t openedInode_ = 0;
  uint64_t openedSize_ = 0;
  uint64_t openedIdentity_ = 0;
  // The status of file_ as the exclusive Lock saw it at the path; none once
  // the lock is given back or anything else is done with the file.
  std::unique_ptr<host::PathStatus> held_;
  std::string SaveTarget() const;  // the file a save replaces; empty: none
  bool AtPath() const;             // file_ is the file at the path

  // A replacement written but not yet durable and renamed.
  struct Pending;
  std::unique_ptr<Pending> pending_;
  uint16_t FinishSave();
  void AbandonSave();  // left to another process
  friend void host::FinishSavesAtEnd(bool inBackground);
  friend void host::DropSavesAtEnd();
};

// -------------------------------------------------------------- processes --

// The program's arguments as main() received them (argv[0] is its name).
void SetArguments(int argc, const char* const* argv);
// The arguments, each whole, in code page 437 (ArgumentToCp437).
std::vector<std::string> CommandWords();

// Full DOS path of the running program's own file (DOS keeps it behind the
// environment block).  Defined in platform/own_program_path.cpp.
std::string OwnProgramPath();

// Environment lookup by upper-case name ("KYP", "KYP_COLOR", "PATH").
std::string GetEnvironment(std::string_view upperName);
// The host's spelling of the variable GetEnvironment reads ("KYP_color" for
// KYP_COLOR), for a command the user types; upperName when there is none.
std::string EnvironmentName(std::string_view upperName);

// 4Bh: find program (as given, lower case, without .com/.exe/.bat; in the
// current directory and then along PATH), start it directly with the
// parameter line split at blanks (DOS paths passed as host paths), wait for
// it.  Returns false when it could not be found or started.
bool Execute(std::string_view program, std::string_view parameters);

// Locates a program as Execute does; empty when not found.
std::string FindProgram(std::string_view program);

// Text on the standard output; CR LF becomes LF.
void WriteStdout(std::string_view text);
// Completion candidates on the standard output, one a line: the DOS path,
// and where it holds an alias (a name with "~"), which the user cannot read,
// a tab and the host path it names.  A control character of either (CR and
// LF of a name as well) shows as its glyph: a line is one candidate, and no
// candidate reaches the shell as a control sequence.
void WriteCandidates(std::span<const std::string> dosPaths);
// The same for paths one after another in lines, each followed by a line
// feed that is no part of it: the ith ends at ends[i].
void WriteCandidates(std::string_view lines, std::span<const size_t> ends);
// Tests: collect standard output in *sink instead (nullptr: back to fd 1);
// asConsole says whether the sink stands for the terminal.
void CaptureStdout(std::string* sink, bool asConsole = false);
// 44h/00h on handle 1: standard output is the console device (the terminal),
// not a file or a pipe.
bool StdoutIsConsole();

// Memory: the "largest free block" in bytes.
size_t LargestFreeBlock();
// A block about to be filled is given its memory at once (where the host
// can); its bytes stay as they are.
void MakeResident(void* start, size_t bytes);
void SetLargestFreeBlock(size_t bytes);  // tests

// Memory that runs out before main (static initializers) ends the program at
// once with line on standard output and code; once main calls
// MemoryRunsOutAsException, a request that fails throws std::bad_alloc, and
// a reserve is given back so that the run can end in order.
void EndWhenMemoryRunsOut(std::string_view line, int code);
void MemoryRunsOutAsException();

// Host call: read or write the text a caller passed at descriptor/offset
// (high 16 bits of address = fd, low 16 bits = offset).
bool HostCallRead(uint32_t address, std::string& text);
bool HostCallWrite(uint32_t address, std::string_view text);

// Timed wait.
void Delay(int milliseconds);

// 4Ch: end the program with the code, after the shell hand-off when
// HandOffOnTerminate asked for it.  Tests have it throw ProgramEnd instead
// (ThrowOnTerminate), so that a run can be followed in-process; the programs
// exit directly, since the first throw in a static program sorts its whole
// unwind table, which would be most of the cost of a jump.
// Ctrl-Break on this host: SIGINT, SIGTERM, SIGHUP and SIGQUIT, and once the
// terminal is used, every other signal whose default ends the process (a
// fault of the program's own gives the terminal back and ends the program
// as that fault).  One that
// comes while the program waits for a key makes the wait call handler with
// the signal (the handler ends the program); one that comes at any other
// moment ends the program at once, with the terminal given back, message
// and a line end on standard output and exit code `code` (128 + the signal
// when 0).
void CatchInterrupts(void (*handler)(int signal), std::string_view message, int code = 0);

struct ProgramEnd {
  int code;
};
[[noreturn]] void Terminate(int code);
void ThrowOnTerminate(bool on);
// A hand-off that fails leaves the shell where it was: the save left for the
// end is dropped, and the program ends with failedCode(code).
void HandOffOnTerminate(bool on, int (*failedCode)(int code) = nullptr);

// Called by main() on every way out: writes the host path of the current
// directory to KYP_CD_FILE, or, when that is unset and the directory changed,
// tells once on stderr how to load the shell function; then keeps each
// drive's current directory in the state file for the next run.  False, with
// a line on stderr and nothing kept, when KYP_CD_FILE cannot be written.
bool HandOffDirectory();

// The rest of the run changes no file of its own and waits for no other
// run (a completion): no drive state is written, and a database is read as
// it is, without its lock, since every save replaces it whole.
void ChangeNothing();

// Re-reads KYP_DRIVES and the host's working directory (start of a run; tests
// call it after changing the environment).
void InitializePlatform();

}  // namespace dos
