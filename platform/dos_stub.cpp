// Placeholder until the host layer is written.
#include <unistd.h>

#include <cstdlib>

#include "platform/dos.h"

namespace dos {
// Empty because First and Next below find nothing, so a search has no state to keep between calls.
// It stands ahead of the constructor and destructor, which may need the complete type.
struct DirSearch::Impl {};
int DosMajorVersion() { return 7; }
// Drives count from 0 for a:, so 2 is c:. SelectDisk ignores its argument, so this answer holds
// for the whole run.
int GetCurrentDrive() { return 2; }
void SelectDisk(int) {}
// Succeeds with an empty path, and as ChangeDirectory refuses each request, that answer stays
// true.
uint16_t GetCurrentDirectory(int, std::string& p) { p.clear(); return kOk; }
uint16_t ChangeDirectory(std::string_view) { return kPathNotFound; }
uint8_t IoctlRemovable(int) { return kInvalidDrive; }
bool TrueName(std::string_view, std::string&) { return false; }
DirSearch::DirSearch() = default;
DirSearch::~DirSearch() = default;
uint16_t DirSearch::First(std::string_view, uint8_t, FindData&) { return kNoMoreFiles; }
uint16_t DirSearch::Next(FindData&) { return kNoMoreFiles; }
bool DirSearch::ReadOnly() const { return false; }
uint16_t GetAttributes(std::string_view, uint8_t&) { return kFileNotFound; }
uint16_t MakeDirectory(std::string_view) { return kAccessDenied; }
uint16_t RemoveDirectory(std::string_view) { return kAccessDenied; }
uint16_t Rename(std::string_view, std::string_view) { return kAccessDenied; }
std::string FullPath(std::string_view p) { return std::string(p); }
bool HostPath(std::string_view, std::string&) { return false; }
std::string DosPathOf(std::string_view) { return "z:\\"; }
File::File() = default;
File::~File() { Close(); }
uint16_t File::Open(std::string_view, Access) { return kFileNotFound; }
uint16_t File::Create(std::string_view) { return kAccessDenied; }
// Setting fd_ to -1 makes a second call harmless, such as the one from the destructor after an
// explicit Close.
void File::Close() { if (fd_ >= 0) ::close(fd_); fd_ = -1; }
bool File::IsOpen() const { return fd_ >= 0; }
uint16_t File::Seek(uint32_t) { return kInvalidHandle; }
// The output is set to 0 although the call fails, so a caller never reads an unset size. Read,
// Write and GetTime do the same.
uint16_t File::Size(uint32_t& s) { s = 0; return kInvalidHandle; }
uint16_t File::Read(void*, size_t, size_t& d) { d = 0; return kInvalidHandle; }
uint16_t File::Write(const void*, size_t, size_t& d) { d = 0; return kInvalidHandle; }
uint16_t File::Truncate() { return kInvalidHandle; }
uint16_t File::GetTime(int64_t& t) { t = 0; return kInvalidHandle; }
uint16_t File::SetTime(int64_t) { return kInvalidHandle; }
void File::Lock(bool) {}
void File::Unlock() {}
uint64_t File::Version() { return 0; }
uint16_t File::ReplaceContent(const void*, size_t) { return kInvalidHandle; }
int File::HostFd() const { return fd_; }
std::string CommandTail() { return {}; }
std::string GetEnvironment(std::string_view) { return {}; }
bool Execute(std::string_view, std::string_view) { return false; }
std::string FindProgram(std::string_view) { return {}; }
// The bytes go out as they are, with no conversion of characters or line ends. The "!" is there
// because a bare cast to void does not silence GCC's warning about an unused result.
void WriteStdout(std::string_view t) { (void)!::write(1, t.data(), t.size()); }
void CaptureStdout(std::string*) {}
size_t LargestFreeBlock() { return 600000; }
void SetLargestFreeBlock(size_t) {}
bool HostCallRead(uint32_t, std::string&) { return false; }
bool HostCallWrite(uint32_t, std::string_view) { return false; }
void Delay(int) {}
// Leaves by exception, so the destructors of the callers run and the code travels in ProgramEnd to
// whoever catches it.
void Terminate(int code) { throw ProgramEnd{code}; }
void HandOffDirectory() {}
void InitializePlatform() {}
}  // namespace dos
