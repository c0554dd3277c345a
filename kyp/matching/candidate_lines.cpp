#include "kyp/matching/candidate_lines.h"

#include <algorithm>
#include <cstring>

#include "kyp/base/limits.h"
#include "kyp/window/render_entry.h"

namespace kyp {

namespace {

// The copies of a line are made in whole pieces of this size.
constexpr size_t kPiece = 16;
// What a line below the one before it may write: the path, its line feed,
// and the pieces past its end.
constexpr size_t kMostLineBytes = kPathCapacity + 1 + 2 * kPiece;

// ByteAt's rule: 0 beyond the buffer.
uint32_t At(const DirDatabase& db, uint32_t i) { return i < db.RecordBuffer.size() ? db.RecordBuffer[i] : 0u; }

uint16_t ParentOf(const DirDatabase& db, uint16_t record) {
  const auto parent = static_cast<uint16_t>(At(db, record + kParentField) | At(db, record + kParentField + 1u) << 8);
  return parent < record ? parent : kNone;
}

}  // namespace

CandidateLines::CandidateLines(size_t lines) {
  ends_.reserve(lines);
  MakeRoom(lines * kMostLineBytes);
}

void CandidateLines::MakeRoom(size_t bytes) {
  if (size_ + bytes <= capacity_) return;
  const size_t capacity = std::max(2 * capacity_, size_ + bytes + kMostLineBytes);
  auto text = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(text.get(), text_.get(), size_);
  text_ = std::move(text);
  capacity_ = capacity;
}

void CandidateLines::Add(const DirDatabase& db, std::span<const uint16_t> entries) {
  const uint8_t* const b = db.RecordBuffer.data();
  const size_t bufferSize = db.RecordBuffer.size();
  // Kept in locals: every byte written to the text could alias a member.
  char* t = text_.get();
  size_t size = size_;
  size_t last = lastStart_;
  size_t depth = 0;
  Level* const chain = chain_.data();
  for (const uint16_t entry : entries) {
    // Most entries lie below a directory of the path before them (a search
    // and a listing go in tree pre-order): that path's start, a backslash
    // and the name, where the name lies just behind its parent's, as a
    // sound database has it.  Anything else is built whole, and a fault
    // found there.
    const uint32_t name = entry + kNameField;
    bool below = name + kPiece <= bufferSize && entry < db.UsedSize;
    if (below) {
      const uint32_t pos = b[entry + kNamePosField];
      const auto parent = static_cast<uint16_t>(b[entry + kParentField] | b[entry + kParentField + 1] << 8);
      const uint32_t length = b[entry + kNameLengthField];
      while (depth > 0 && chain[depth - 1].record != parent) --depth;
      below = parent < entry && depth > 0 && depth < kMostLevels && length <= kNameCapacity &&
              pos == chain[depth - 1].length + 2u && pos + length <= kPathCapacity + 1;
      if (below) {
        if (size + kMostLineBytes > capacity_) {
          size_ = size;
          MakeRoom(kMostLineBytes);
          t = text_.get();
        }
        const size_t prefix = chain[depth - 1].length;
        const size_t end = size + prefix + 1 + length;
        // What the pieces copy past the path's end is overwritten later or
        // lies beyond the text.  The last line lies before this one, so no
        // piece writes over a byte of it still to be read.
        for (size_t k = 0; k < prefix; k += kPiece) std::memmove(t + size + k, t + last + k, kPiece);
        t[size + prefix] = '\\';
        std::memcpy(t + size + prefix + 1, b + name, kPiece);
        t[end] = '\n';
        ends_.push_back(end);
        chain[depth++] = {entry, static_cast<uint16_t>(end - size)};
        last = size;
        size = end + 1;
      }
    }
    if (!below) {
      size_ = size;
      ends_.push_back(BuildWhole(db, entry));
      t = text_.get();
      size = size_;
      last = lastStart_;
      depth = depth_;
    }
  }
  size_ = size;
  lastStart_ = last;
}

size_t CandidateLines::BuildWhole(const DirDatabase& db, uint16_t entry) {
  whole_.clear();
  AppendPlainPath(db, entry, false, whole_);
  MakeRoom(whole_.size() + 1);
  const size_t start = size_;
  std::memcpy(text_.get() + start, whole_.data(), whole_.size());
  const size_t end = start + whole_.size();
  text_[end] = '\n';
  size_ = end + 1;
  lastStart_ = start;
  // Its directories from the root down, as far as each name lies where the
  // path before it ends.
  levels_.clear();
  for (uint16_t level = entry; level != kNone; level = ParentOf(db, level)) levels_.push_back(level);
  uint32_t length = 0;
  depth_ = 0;
  for (auto level = levels_.rbegin(); level != levels_.rend() && depth_ < kMostLevels; ++level) {
    const uint32_t pos = At(db, *level + kNamePosField);
    const uint32_t nameLength = At(db, *level + kNameLengthField);
    if (pos != (depth_ == 0 ? 1u : length + 2u) || *level + kNameField + nameLength > db.RecordBuffer.size()) break;
    length = pos - 1 + nameLength;
    chain_[depth_++] = {*level, static_cast<uint16_t>(length)};
  }
  return end;
}

}  // namespace kyp
