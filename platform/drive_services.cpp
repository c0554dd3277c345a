// Drives and current directories: 0Eh, 19h, 3Bh, 47h, 4408h, 60h.
#include <map>

#include "platform/dos.h"
#include "platform/dos_names_internal.h"
#include "platform/dos_paths_internal.h"
#include "platform/drive_map_internal.h"
#include "platform/posix/device_number.h"
#include "platform/posix/file_size_signal.h"
#include "platform/posix/path_status.h"
#include "platform/posix/small_file.h"
#include "platform/posix/working_directory.h"

namespace dos {

using host::Drive;
using host::ReadSmallFile;
using host::State;

namespace {

// The block device under a file system says whether its medium comes out.
bool OnRemovableDevice(uint64_t dev) {
  // A device does not change its nature during a run; sysfs is read once.
  static std::map<uint64_t, bool> known;
  if (auto it = known.find(dev); it != known.end()) return it->second;
  std::string base = "/sys/dev/block/" + host::DeviceNumberText(dev);
  std::string flag = host::ReadAttribute(base + "/removable");
  if (flag.empty()) {
    if (const std::string real = host::RealPath(base); !real.empty()) flag = host::ReadAttribute(real + "/../removable");
  }
  return known[dev] = !flag.empty() && flag[0] == '1';
}

// Strictly below root, not root itself.
bool IsBelow(std::string_view path, std::string_view root) { return path != root && host::IsUnder(path, root); }

// The drive's answer to IoctlRemovable, looked up on the host.
uint8_t DriveType(const Drive& d) {
  host::PathStatus st;
  if (host::GetPathStatus(d.root, st) != host::HostError::kNone || !st.directory) return kInvalidDrive;
  if (!host::MayAccess(d.root, host::Access::kRead | host::Access::kEnter)) return kNotReady;
  if (d.forcedType >= 0) return static_cast<uint8_t>(d.forcedType);
  std::string real = d.real.empty() ? d.root : d.real;
  if (IsBelow(real, "/media") || IsBelow(real, "/run/media")) return 0;
  return OnRemovableDevice(st.device) ? 0 : 1;
}

// The innermost other drive whose root contains the drive's root, or -1.
int ContainerOf(int idx) {
  auto& s = State();
  const Drive& d = s.drives[idx];
  int container = -1;
  for (int e = 0; e < 26; ++e) {
    const Drive& other = s.drives[e];
    if (e == idx || !other.mapped || other.hostDrive || other.real.empty()) continue;
    if (IsBelow(d.real, other.real) && (container < 0 || other.real.size() > s.drives[container].real.size())) container = e;
  }
  return container;
}

// The DOS path of a drive's root on the innermost other drive whose root
// contains it ("c:\\work"); empty when none does.
std::string PathOnContainer(int idx) {
  auto& s = State();
  const Drive& d = s.drives[idx];
  const int container = ContainerOf(idx);
  if (container < 0) return "";
  const Drive& c = s.drives[container];
  std::string_view below = std::string_view(d.real).substr(c.real == "/" ? 0 : c.real.size());
  return host::ResolveHostNames(container, host::SplitHostPath(below)).DosPath();
}

}  // namespace

int GetCurrentDrive() { return State().currentDrive; }

void SelectDisk(int drive) {
  auto& s = State();
  if (drive < 0 || drive >= 26) return;
  const Drive& d = s.drives[drive];
  // The working directory already follows the current drive: each change
  // on it is a chdir (ChangeDirectory).
  if (!d.mapped || d.real.empty() || drive == s.currentDrive) return;
  int previous = s.currentDrive;
  s.currentDrive = drive;
  if (!host::FollowCurrentDrive()) {
    s.currentDrive = previous;
    host::FollowCurrentDrive();
  }
}

uint16_t GetCurrentDirectory(int drive, std::string& path) {
  auto& s = State();
  int idx = drive == 0 ? s.currentDrive : drive - 1;
  if (idx < 0 || idx >= 26 || !s.drives[idx].mapped) return kInvalidDrive;
  if (s.drives[idx].currentUnnamed) return kPathNotFound;
  // "c:\dos\util" without its "c:\".
  path = host::ResolveHostNames(idx, s.drives[idx].current).DosPath().substr(3);
  return kOk;
}

uint16_t ChangeDirectory(std::string_view path) {
  auto& s = State();
  if (path.empty()) return kPathNotFound;
  host::Resolved r = host::Resolve(path);
  if (!r.mapped) return kInvalidDrive;
  if (!r.Complete() || r.DosPath().size() > host::kDirectoryPathMax) return kPathNotFound;
  std::string hp = r.HostPath();
  // On the current drive the change itself tells a directory that may be
  // entered; another drive's is only looked at.
  if (r.drive == s.currentDrive) {
    if (host::ChangeWorkingDirectory(hp) != host::HostError::kNone) return kPathNotFound;
  } else if (!host::IsDirectory(hp) || !host::MayAccess(hp, host::Access::kEnter)) {
    return kPathNotFound;
  }
  s.drives[r.drive].current = r.host;
  s.drives[r.drive].currentUnnamed = false;
  return kOk;
}

uint8_t IoctlRemovable(int drive) {
  auto& s = State();
  int idx = drive == 0 ? s.currentDrive : drive - 1;
  if (idx < 0 || idx >= 26) return kInvalidDrive;
  Drive& d = s.drives[idx];
  if (!d.mapped || d.hostDrive) return kInvalidDrive;
  // A run asks for its drives again and again (the database's place, its
  // opening, every search); a drive found ready keeps its answer for the
  // run, one that was not is looked at again.
  if (d.readyType) return *d.readyType;
  const uint8_t answer = DriveType(d);
  if (answer == 0 || answer == 1) d.readyType = answer;
  return answer;
}

bool DriveReady(int drive) {
  auto& s = State();
  const int idx = drive == 0 ? s.currentDrive : drive - 1;
  if (idx < 0 || idx >= 26) return false;
  const Drive& d = s.drives[idx];
  if (!d.mapped || d.hostDrive) return false;
  if (d.readyType) return true;
  // A root that is a directory the process may read and enter always has a
  // type; "." below it is found only in a directory that may be entered.
  if (host::MayAccess(d.root + "/.", host::Access::kRead | host::Access::kEnter)) return true;
  const uint8_t type = IoctlRemovable(drive);
  return type == 0 || type == 1;
}

bool TrueName(std::string_view path, std::string& result) {
  auto& s = State();
  const int letter = host::DriveLetterOf(path);
  const int idx = letter >= 0 ? letter : s.currentDrive;
  const Drive& d = s.drives[idx];
  if (!d.mapped || d.hostDrive || d.real.empty()) return false;

  host::Resolved r = host::Resolve(path);
  // A path below the root of a drive with a database of its own is that
  // drive's, whichever drive it was reached through; the root itself is
  // also a directory of the drive around it.
  int owner = -1;
  std::vector<std::string> below;
  if (r.mapped && host::FindDriveOf(r.HostPath(), owner, below) && owner != idx && !below.empty() &&
      s.drives[owner].ownDatabase) {
    std::string inner = host::UpperCase(host::ResolveHostNames(owner, below).DosPath());
    if (inner.size() > 3 && inner.back() == '\\') inner.pop_back();
    result = inner;
    return true;
  }

  std::string base;
  for (int e = 0; e < idx && base.empty(); ++e) {
    const Drive& other = s.drives[e];
    if (other.mapped && !other.hostDrive && other.real == d.real) base = std::string(1, char('A' + e)) + ":\\";
  }
  // A drive with a database of its own is a drive, not a view of another.
  if (base.empty() && !d.ownDatabase) base = host::UpperCase(PathOnContainer(idx));
  if (base.empty()) {
    Drive& own = s.drives[idx];
    if (!own.networkRoot) {
      own.networkRoot.emplace();
      host::NetworkRoot(ReadSmallFile("/proc/self/mountinfo"), own.real, *own.networkRoot);
    }
    base = *own.networkRoot;
  }
  if (base.empty()) base = std::string(1, char('A' + idx)) + ":\\";

  for (const auto& name : r.dos) {
    if (base.back() != '\\') base += '\\';
    base += host::UpperCase(name);
  }
  result = base;
  return true;
}

bool HasOwnDatabase(int drive) {
  if (drive < 0 || drive >= 26) return false;
  const Drive& d = State().drives[drive];
  return d.mapped && !d.hostDrive && d.ownDatabase;
}

std::string OwnDriveMountPath(int drive) {
  if (!HasOwnDatabase(drive) || State().drives[drive].real.empty()) return "";
  return PathOnContainer(drive);
}

bool OwnDrivesStayApart(int drive) {
  if (drive < 0 || drive >= 26) return false;
  auto& s = State();
  const Drive& d = s.drives[drive];
  if (!d.mapped || d.hostDrive || d.real.empty()) return false;
  for (int e = 0; e < 26; ++e) {
    const Drive& own = s.drives[e];
    if (e == drive || !own.mapped || own.hostDrive || !own.ownDatabase) continue;
    bool meets = false;
    for (const std::string* a : {&own.root, &own.real})
      for (const std::string* b : {&d.root, &d.real})
        if (!a->empty() && (host::IsUnder(*a, *b) || host::IsUnder(*b, *a))) meets = true;
    if (!meets) continue;
    // Below the drive, by one path only, with the drive as its container:
    // its root lies at its mount path there.
    if (own.root != own.real || d.root != d.real || !IsBelow(own.real, d.real) || ContainerOf(e) != drive)
      return false;
  }
  return true;
}

void InitializePlatform() {
  // A file size limit makes a write fail instead of killing the run in the
  // middle of a save; programs started from here get the signal back
  // (dos_process.cpp, the printer).
  host::IgnoreFileSizeSignal();
  host::LoadState();
}

}  // namespace dos
