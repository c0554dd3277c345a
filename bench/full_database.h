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
#include "tests/support/record_bytes.h"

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
  kyptest::RecordBytes records;
  const uint16_t root = records.Root('c');
  const size_t goal = kyp::kScanLimit - 1024 + 12;
  db.firstTop = static_cast<uint16_t>(records.size());
  for (int top = 0; records.size() + 24 + 12 < goal; ++top) {
    char name[16];
    std::snprintf(name, sizeof name, "top%05d", top);
    const uint16_t t = records.Dir(root, name);
    ++db.directories;
    for (int sub = 0; sub < 100 && records.size() + 12 + 12 < goal; ++sub) {
      std::snprintf(name, sizeof name, "sub%05d", sub);
      db.lastDeep = records.Dir(t, name);
      ++db.directories;
    }
  }
  db.unique = records.Dir(root, "zzunique");
  ++db.directories;
  db.bytes = records.bytes();
  return db;
}

// The fixture loaded and listed whole, as an empty search string lists it.
inline void LoadListing(const FullDatabase& db) {
  kyp::run.settings.IncludeInactiveDrives = 1;
  kyp::run.DriveGroups.assign(1, kyp::DriveGroupNode{});
  kyptest::LoadBuffer(db.bytes);
  kyp::ResetDriveGroups();
  kyp::ListingWalk(kyptest::Db());
}

}  // namespace kypbench
