// A record buffer filled to within 1 KiB of what a scan may store: drive c:
// with top-level directories of 100 subdirectories each, in tree order, and
// one directory named "zzunique" for a unique match.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/matching/search_pass.h"

namespace kypbench {

struct FullDatabase {
  std::vector<uint8_t> bytes;
  uint16_t firstTop = 0;    // first top-level directory
  uint16_t lastDeep = 0;    // last subdirectory record
  uint16_t unique = 0;      // zzunique
  size_t directories = 0;
};

inline FullDatabase MakeFullDatabase() {
  FullDatabase db;
  auto add = [&db](uint8_t pos, uint16_t parent, const std::string& name) {
    const auto at = static_cast<uint16_t>(db.bytes.size());
    db.bytes.push_back(pos);
    db.bytes.push_back(static_cast<uint8_t>(parent & 0xFF));
    db.bytes.push_back(static_cast<uint8_t>(parent >> 8));
    db.bytes.push_back(static_cast<uint8_t>(name.size()));
    db.bytes.insert(db.bytes.end(), name.begin(), name.end());
    return at;
  };
  const uint16_t root = add(1, kyp::kNone, "c:");
  const size_t goal = kyp::kScanLimit - 1024 + 12;
  db.firstTop = static_cast<uint16_t>(db.bytes.size());
  for (int top = 0; db.bytes.size() + 24 + 12 < goal; ++top) {
    char name[16];
    std::snprintf(name, sizeof name, "top%05d", top);
    const uint16_t t = add(4, root, name);
    ++db.directories;
    for (int sub = 0; sub < 100 && db.bytes.size() + 12 + 12 < goal; ++sub) {
      std::snprintf(name, sizeof name, "sub%05d", sub);
      db.lastDeep = add(13, t, name);
      ++db.directories;
    }
  }
  db.unique = add(4, root, "zzunique");
  ++db.directories;
  return db;
}

// The fixture in run.RecordBuffer at full capacity.
inline void Load(const FullDatabase& db) {
  kyp::run.RecordBuffer.assign(kyp::kBufferCapacity, 0);
  std::copy(db.bytes.begin(), db.bytes.end(), kyp::run.RecordBuffer.begin());
  kyp::run.UsedSize = static_cast<uint16_t>(db.bytes.size());
}

// The fixture loaded and listed whole, as an empty search string lists it.
inline void LoadListing(const FullDatabase& db) {
  kyp::run.settings.IncludeInactiveDrives = 1;
  kyp::run.DriveGroups.assign(1, kyp::DriveGroupNode{});
  Load(db);
  kyp::run.SearchString.clear();
  kyp::ResetDriveGroups();
  kyp::ListingWalk();
}

}  // namespace kypbench
