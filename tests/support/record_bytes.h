// Bytes of database records: built for a test, decoded from an image, and
// put into or taken from the run's record buffer.  The builder and the
// buffer helpers are inline: the benchmarks, which link no GoogleTest, use
// them too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/dir_database.h"

namespace kyptest {

// The database of the code that tests run in their own process; each test
// starts with a fresh one.
inline kyp::DirDatabase& Db() {
  static kyp::DirDatabase db;
  return db;
}
inline void FreshDb() { Db() = kyp::DirDatabase(); }
// A fresh run state and database, as a new run finds them.
inline void FreshRun() {
  kyp::ResetRunState();
  FreshDb();
}

// Records appended in the order given (the caller keeps tree pre-order).
// Each adder returns the offset of the record it appended.
class RecordBytes {
 public:
  RecordBytes() = default;
  explicit RecordBytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint16_t Root(char letter) { return Record(1, kyp::kNone, std::string{letter, ':'}); }
  // NamePos follows from the parent as the database stores it.
  uint16_t Dir(uint16_t parent, std::string_view name) {
    return Record(static_cast<uint8_t>(bytes_.at(parent) + bytes_.at(parent + 3u) + 1), parent, name);
  }
  uint16_t History(uint16_t target, char tag) { return Record(0, target, std::string(1, tag)); }
  // Any record as given, whether the database would hold it or not.
  uint16_t Record(uint8_t namePos, uint16_t parent, std::string_view name) {
    const auto at = static_cast<uint16_t>(bytes_.size());
    bytes_.insert(bytes_.end(), {namePos, static_cast<uint8_t>(parent & 0xFF), static_cast<uint8_t>(parent >> 8),
                                 static_cast<uint8_t>(name.size())});
    bytes_.insert(bytes_.end(), name.begin(), name.end());
    return at;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

// A small database of two drives: c:\dos, c:\dos\temp, c:\util; d:\work;
// history d:\work, c:\dos\temp.
inline const std::vector<uint8_t> kSmallDatabase = {
    0x01, 0xFF, 0xFF, 0x02, 'c', ':',                   // 0  c:
    0x04, 0x00, 0x00, 0x03, 'd', 'o', 's',              // 6  dos
    0x08, 0x06, 0x00, 0x04, 't', 'e', 'm', 'p',         // 13 temp
    0x04, 0x00, 0x00, 0x04, 'u', 't', 'i', 'l',         // 21 util
    0x01, 0xFF, 0xFF, 0x02, 'd', ':',                   // 29 d:
    0x04, 0x1D, 0x00, 0x04, 'w', 'o', 'r', 'k',         // 35 work
    0x00, 0x23, 0x00, 0x01, 'd',                        // 43 history d:\work
    0x00, 0x0D, 0x00, 0x01, 'c',                        // 48 history c:\dos\temp
};

// A directory record of an image, with its path built from the Parent links.
struct DirRec {
  uint16_t offset;
  uint8_t namePos;
  uint16_t parent;
  std::string name;
  std::string path;  // c: for a root, c:\dos below it
};

// The directory records of a database image.  Bad links or NamePos values
// fail the test.
std::vector<DirRec> DecodeDirs(const std::vector<uint8_t>& bytes);
std::vector<std::string> Paths(const std::vector<uint8_t>& bytes);
// Bytes behind the directory records (the history).
size_t HistoryBytes(const std::vector<uint8_t>& bytes);

// Puts bytes into a record buffer of full capacity.
inline void LoadBuffer(const std::vector<uint8_t>& bytes) {
  Db().RecordBuffer.assign(kyp::kBufferCapacity, 0);
  std::copy(bytes.begin(), bytes.end(), Db().RecordBuffer.begin());
  Db().UsedSize = static_cast<uint16_t>(bytes.size());
}

inline std::vector<uint8_t> BufferBytes() {
  return std::vector<uint8_t>(Db().RecordBuffer.begin(), Db().RecordBuffer.begin() + Db().UsedSize);
}

// The match list of the window: the offsets given, as entries 1 to n.
void SetMatchList(const std::vector<uint16_t>& offsets);

}  // namespace kyptest
