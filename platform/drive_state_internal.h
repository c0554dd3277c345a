// Each drive's current directory outlives the program, as on DOS: a small
// state file ($XDG_STATE_HOME/kyp/drives, default ~/.local/state/kyp/drives)
// holds the last directory of every drive, keyed by its letter and root, so
// that shells with other drive maps keep their own entries.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dos::host {

struct PlatformState;

struct RememberedDirectory {
  int letter = 0;      // 0 = A
  std::string root;    // the drive's root as KYP_DRIVES gave it, normalised
  std::string below;   // host names below the root joined by "/"; empty = root
  bool operator==(const RememberedDirectory&) const = default;
};

// The file's bytes: "KYPDRIVE", version word, entry count word, per entry a
// letter byte and the root and the names each as a length word and bytes,
// then a 32-bit FNV-1a of everything before it (all little-endian).
std::string EncodeRememberedDirectories(std::span<const RememberedDirectory> entries);
// Empty for a damaged or foreign file; an entry whose names are not plain
// host names makes the whole file damaged.
std::vector<RememberedDirectory> DecodeRememberedDirectories(std::string_view bytes);

// Where the file lives; empty when there is no place for it.
std::string DriveStatePath();

// Gives every drive but the current one its remembered directory, or the
// nearest ancestor of it that still exists; the others stay at their roots.
void RecallDriveDirectories(PlatformState& state);
// Merges every drive but the current one whose directory differs from the
// file's into it, under a short lock, by a rename.  Silent: a state that
// cannot be written is lost.
void RememberDriveDirectories(const PlatformState& state);

}  // namespace dos::host
