#include "platform/drive_state_internal.h"

#include <algorithm>
#include <cstdint>

#include "platform/drive_map_internal.h"
#include "platform/posix/environment.h"
#include "platform/posix/open_file.h"
#include "platform/posix/path_status.h"
#include "platform/posix/small_file.h"

namespace dos::host {

namespace {

constexpr std::string_view kMagic = "KYPDRIVE";
constexpr uint16_t kVersion = 1;
// Drive maps change; the oldest roots fall off so that the file stays small.
constexpr size_t kMaxEntries = 64;
constexpr size_t kMaxFileBytes = 1 << 20;

uint32_t Fnv1a(std::string_view bytes) {
  uint32_t h = 2166136261u;
  for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
  return h;
}

void PutWord(std::string& out, size_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool Word(uint16_t& v) {
    if (bytes_.size() - pos_ < 2) return false;
    v = static_cast<uint16_t>(Byte(pos_) | Byte(pos_ + 1) << 8);
    pos_ += 2;
    return true;
  }
  bool Text(std::string& s) {
    uint16_t n = 0;
    if (!Word(n) || bytes_.size() - pos_ < n) return false;
    s.assign(bytes_.substr(pos_, n));
    pos_ += n;
    return true;
  }
  bool Letter(int& letter) {
    if (pos_ >= bytes_.size()) return false;
    letter = Byte(pos_++);
    return letter < 26;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  unsigned Byte(size_t i) const { return static_cast<unsigned char>(bytes_[i]); }
  std::string_view bytes_;
  size_t pos_ = 0;
};

// Names as the drive map keeps them: no empty, ".", ".." or NUL component.
bool PlainNames(std::string_view below) {
  if (below.empty()) return true;
  for (size_t i = 0;;) {
    const size_t j = std::min(below.find('/', i), below.size());
    const std::string_view name = below.substr(i, j - i);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos) return false;
    if (j == below.size()) return true;
    i = j + 1;
  }
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += '/';
    out += n;
  }
  return out;
}

}  // namespace

std::string EncodeRememberedDirectories(std::span<const RememberedDirectory> entries) {
  std::string out(kMagic);
  PutWord(out, kVersion);
  PutWord(out, entries.size());
  for (const auto& e : entries) {
    out += static_cast<char>(e.letter);
    PutWord(out, e.root.size());
    out += e.root;
    PutWord(out, e.below.size());
    out += e.below;
  }
  const uint32_t sum = Fnv1a(out);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((sum >> (8 * i)) & 0xFF);
  return out;
}

std::vector<RememberedDirectory> DecodeRememberedDirectories(std::string_view bytes) {
  if (bytes.size() < kMagic.size() + 8 || bytes.substr(0, kMagic.size()) != kMagic) return {};
  const std::string_view body = bytes.substr(0, bytes.size() - 4);
  uint32_t sum = 0;
  for (int i = 0; i < 4; ++i) sum |= uint32_t{static_cast<unsigned char>(bytes[body.size() + i])} << (8 * i);
  if (sum != Fnv1a(body)) return {};
  Reader r(body.substr(kMagic.size()));
  uint16_t version = 0, count = 0;
  if (!r.Word(version) || version != kVersion || !r.Word(count)) return {};
  std::vector<RememberedDirectory> entries(count);
  for (auto& e : entries) {
    if (!r.Letter(e.letter) || !r.Text(e.root) || !r.Text(e.below)) return {};
    if (e.root.empty() || e.root[0] != '/' || !PlainNames(e.below)) return {};
  }
  if (!r.AtEnd()) return {};
  return entries;
}

std::string DriveStatePath() {
  std::string base;
  // A relative XDG_STATE_HOME is invalid and ignored, as XDG says.
  if (const auto x = EnvironmentVariable("XDG_STATE_HOME"); x && x->starts_with('/')) {
    base = *x;
  } else {
    base = HomeDirectory();
    if (base.empty() || base[0] != '/') return {};
    base += "/.local/state";
  }
  return NormalHostPath(base + "/kyp/drives");
}

void RecallDriveDirectories(PlatformState& state) {
  const std::string path = DriveStatePath();
  if (path.empty()) return;
  std::string bytes;
  if (!ReadRegularFile(path, kMaxFileBytes, bytes)) return;
  bool seen[26] = {};
  for (const auto& e : DecodeRememberedDirectories(bytes)) {
    Drive& d = state.drives[e.letter];
    if (!d.mapped || d.root != e.root || seen[e.letter]) continue;
    seen[e.letter] = true;
    // The start drive is where the shell is; a missing drive keeps its entry.
    if (e.letter == state.currentDrive) {
      d.recalledBelow = e.below;
      continue;
    }
    if (d.real.empty()) continue;
    // A directory removed since: the nearest ancestor that is still there.
    std::vector<std::string> names = SplitHostPath(e.below);
    while (!names.empty() && !IsDirectory(JoinHost(d.root, names))) names.pop_back();
    d.current = names;
    d.recalledBelow = JoinNames(names);
  }
}

void RememberDriveDirectories(const PlatformState& state) {
  std::vector<RememberedDirectory> changed;
  for (int l = 0; l < 26; ++l) {
    const Drive& d = state.drives[l];
    // The drive the run ends on needs no entry: the next run that starts
    // there takes its directory from the shell.
    if (!d.mapped || d.currentUnnamed || l == state.currentDrive) continue;
    std::string below = JoinNames(d.current);
    if (below != d.recalledBelow) changed.push_back({l, d.root, std::move(below)});
  }
  if (changed.empty()) return;
  const std::string path = DriveStatePath();
  if (path.empty()) return;
  const std::string dir = path.substr(0, path.rfind('/'));
  if (!MakePrivateDirectories(dir)) return;
  // Another run holds the lock only while it writes the file; runs that end
  // together wait their turn, a run never waits longer than a second (its
  // drives are then not written).
  const std::unique_ptr<OpenFile> lock = TakeLockFile(path + ".lock");
  if (!lock) return;

  // What other runs wrote meanwhile stays; this run's drives go in front.
  std::vector<RememberedDirectory> entries = changed;
  if (std::string bytes; ReadRegularFile(path, kMaxFileBytes, bytes)) {
    for (auto& e : DecodeRememberedDirectories(bytes)) {
      bool replaced = false;
      for (const auto& c : changed) replaced = replaced || (c.letter == e.letter && c.root == e.root);
      if (!replaced && entries.size() < kMaxEntries) entries.push_back(std::move(e));
    }
  }
  ReplaceSmallFile(path, EncodeRememberedDirectories(entries));
}

}  // namespace dos::host
