/*
 * Decodes a database image front to back, resolving each parent link against the records already
 * decoded. The path list and the history size both rest on that one decode, so a broken image
 * fails the test there and they see only the records before the defect. The match list is separate
 * and goes straight into the global run state.
 */
#include "tests/support/record_bytes.h"

#include <gtest/gtest.h>

#include <map>

#include "kyp/base/run_state.h"

namespace kyptest {

std::vector<DirRec> DecodeDirs(const std::vector<uint8_t>& bytes) {
  std::vector<DirRec> recs;
  std::map<uint16_t, size_t> byOffset;
  size_t p = 0;
  // A leading 0 marks the first history record, which ends the directory part.
  while (p + 4 <= bytes.size() && bytes[p] != 0) {
    DirRec r;
    r.offset = static_cast<uint16_t>(p);
    r.namePos = bytes[p];
    r.parent = static_cast<uint16_t>(bytes[p + 1] | (bytes[p + 2] << 8));
    const size_t len = bytes[p + 3];
    // EXPECT_LE only notes the failure, so the break below is what keeps the name from being read
    // past the end.
    EXPECT_LE(p + 4 + len, bytes.size()) << "record at " << p << " runs past the end";
    if (p + 4 + len > bytes.size()) break;
    r.name.assign(bytes.begin() + static_cast<long>(p) + 4,
                  bytes.begin() + static_cast<long>(p + 4 + len));
    if (r.parent == kyp::kNone) {
      EXPECT_EQ(r.namePos, 1) << r.name;
      r.path = r.name;
    } else {
      auto it = byOffset.find(r.parent);
      EXPECT_TRUE(it != byOffset.end()) << "parent " << r.parent << " of " << r.name;
      if (it == byOffset.end()) break;
      const DirRec& parent = recs[it->second];
      // For temp in kSmallDatabase: dos has NamePos 4 and 3 characters, so 4 + 3 + 1 = 8.
      EXPECT_EQ(r.namePos, parent.namePos + parent.name.size() + 1) << r.name;
      r.path = parent.path + "\\" + r.name;
    }
    byOffset[r.offset] = recs.size();
    recs.push_back(r);
    p += 4 + len;
  }
  return recs;
}

std::vector<std::string> Paths(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> paths;
  for (const DirRec& r : DecodeDirs(bytes)) paths.push_back(r.path);
  return paths;
}

size_t HistoryBytes(const std::vector<uint8_t>& bytes) {
  auto recs = DecodeDirs(bytes);
  size_t end = 0;
  // In kSmallDatabase the last directory, work, ends at 35 + 4 + 4 = 43, which leaves 10 of 53
  // bytes.
  if (!recs.empty()) end = recs.back().offset + 4u + recs.back().name.size();
  return bytes.size() - end;
}

void SetMatchList(const std::vector<uint16_t>& offsets) {
  // Element 0 is a filler, so the entries count from 1.
  kyp::run.MatchList.assign(1, 0);
  kyp::run.MatchList.insert(kyp::run.MatchList.end(), offsets.begin(), offsets.end());
  kyp::run.settings.DrawnEntryCount = static_cast<uint16_t>(offsets.size());
}

}  // namespace kyptest
