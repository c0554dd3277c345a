// Small helpers of the window tests: record fixtures built in tree order,
// a headless screen, keys, and reading cells back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/screen/text_screen.h"
#include "platform/bios_keys.h"
#include "platform/screen.h"
#include "tests/support/kyp_fixture.h"

namespace windowtest {

// Records appended in the order given (the caller keeps tree pre-order);
// NamePos follows from the parent as the database stores it.
class TreeBytes {
 public:
  // The drive is the top of a tree: position 1, parent 0xFFFF and a two-character name such as
  // "C:".
  uint16_t Root(char letter) { return Add(1, 0xFFFF, std::string{letter, ':'}); }
  uint16_t Dir(uint16_t parent, const std::string& name) {
    // The parent's position plus its name length plus one for the separator. Under "C:" (position
    // 1, length 2) a child gets 1 + 2 + 1 = 4, and a child of a three-letter directory there gets
    // 8. The parent must be an offset returned by an earlier Add, because its bytes are read back
    // here.
    const uint8_t pos = static_cast<uint8_t>(bytes_[parent] + bytes_[parent + 3] + 1);
    return Add(pos, parent, name);
  }
  // Position 0 sets these records apart from tree entries, and the parent field carries the
  // target's offset instead.
  uint16_t History(uint16_t target, char tag) { return Add(0, target, std::string(1, tag)); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  // A record is a four-byte header (position, parent low byte, parent high byte, name length),
  // then the name without a terminator. The returned start offset serves as the parent of later
  // records: after "C:" at 0, the next record starts at 6.
  uint16_t Add(uint8_t pos, uint16_t parent, const std::string& name) {
    const auto at = static_cast<uint16_t>(bytes_.size());
    bytes_.push_back(pos);
    bytes_.push_back(static_cast<uint8_t>(parent & 0xFF));
    bytes_.push_back(static_cast<uint8_t>(parent >> 8));
    bytes_.push_back(static_cast<uint8_t>(name.size()));
    bytes_.insert(bytes_.end(), name.begin(), name.end());
    return at;
  }
  std::vector<uint8_t> bytes_;
};

inline void SetMatchList(const std::vector<uint16_t>& offsets) {
  // Slot 0 is a filler, so matches count from index 1; three offsets give a list of four and a
  // DrawnEntryCount of 3.
  kyp::run.MatchList.assign(1, 0);
  kyp::run.MatchList.insert(kyp::run.MatchList.end(), offsets.begin(), offsets.end());
  kyp::run.settings.DrawnEntryCount = static_cast<uint16_t>(offsets.size());
}

// CP437 text from readable pieces: the box characters by name.
inline const std::string kBar = "\xB3";        // │
inline const std::string kTee = "\xC3";        // ├
inline const std::string kCorner = "\xC0";     // └
inline const std::string kDash = "\xC4";       // ─
inline const std::string kDoubleBar = "\xBA";  // ║

inline std::string Dashes(size_t n) { return std::string(n, '\xC4'); }

// A fresh run on a headless screen of the given rows.
inline video::HeadlessBackend* FreshScreen(int rows = 25) {
  kyp::ResetRunState();
  auto backend = std::make_unique<video::HeadlessBackend>(rows);
  // Taken before the move empties backend. Ownership passes to the video layer, so callers must
  // not delete the pointer.
  video::HeadlessBackend* raw = backend.get();
  video::SetBackend(std::move(backend));
  video::Reset();
  kyp::InitScreen();
  return raw;
}

// Row and column count from 0. Nothing stops at column 79, so a longer run goes on into the next
// row.
inline std::string CellText(int row, int column, int length) {
  std::string s;
  const video::Cell* cells = video::VideoMemory();
  for (int k = 0; k < length; ++k) s += static_cast<char>(cells[row * 80 + column + k].ch);
  return s;
}

inline uint8_t AttrAt(int row, int column) { return video::VideoMemory()[row * 80 + column].attr; }

inline std::vector<video::Cell> Snapshot() {
  const int rows = video::RowsMinusOne() + 1;
  return std::vector<video::Cell>(video::VideoMemory(), video::VideoMemory() + rows * 80);
}

// Snapshots of screens with different row counts are unequal.
inline bool SameCells(const std::vector<video::Cell>& a, const std::vector<video::Cell>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].ch != b[i].ch || a[i].attr != b[i].attr) return false;
  }
  return true;
}

// Every cell gets a character and attribute of its own, so a cell restored
// to the wrong place shows.
inline void FillPattern() {
  const int rows = video::RowsMinusOne() + 1;
  video::Cell* cells = video::VideoMemory();
  for (int i = 0; i < rows * 80; ++i) {
    // 43 and 7 share no factor, so a pair recurs only after 301 cells, and cells in the same
    // column of neighbouring rows differ.
    cells[i].ch = static_cast<uint8_t>('0' + i % 43);
    cells[i].attr = static_cast<uint8_t>(1 + i % 7);
  }
}

// Keys without a character have ch 0 and are known by their scan code.
struct Key {
  uint8_t ch;
  uint8_t scan = 0;
  uint8_t shift = 0;
};
inline const Key kUp{0, bios::kUp};
inline const Key kDown{0, bios::kDown};
inline const Key kShiftUp{0, bios::kUp, bios::kLeftShift};
inline const Key kShiftDown{0, bios::kDown, bios::kRightShift};
inline const Key kLeft{0, bios::kLeft};
inline const Key kRight{0, bios::kRight};
inline const Key kHome{0, bios::kHome};
inline const Key kEnd{0, bios::kEnd};
inline const Key kPgUp{0, bios::kPgUp};
inline const Key kPgDn{0, bios::kPgDn};
inline const Key kTab{0x09};
// Differs from kTab by its zero character and its scan code, with no shift bit set.
inline const Key kShiftTab{0, bios::kTab};
inline const Key kAltC{0, bios::LetterScan('C')};
inline const Key kAltT{0, bios::LetterScan('T')};
inline const Key kAltG{0, bios::LetterScan('G')};
inline const Key kAltL{0, bios::LetterScan('L')};
inline const Key kF1{0, bios::kF1};
inline const Key kEnter{0x0D};
inline const Key kEsc{0x1B};
inline const Key kBackspace{0x08};

inline void Push(video::HeadlessBackend* screen, const std::vector<Key>& keys) {
  for (const Key& k : keys) screen->PushKey(k.ch, k.scan, k.shift);
}

inline std::vector<Key> Times(const Key& k, int n) { return std::vector<Key>(static_cast<size_t>(n), k); }

// Takes the first list by value, so the caller's stays unchanged: Then(Times(kDown, 3), {kEnter})
// yields four keys.
inline std::vector<Key> Then(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace windowtest
