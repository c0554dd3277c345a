/*
 * Checks the block search and the write-back on small made-up files instead of a real executable.
 * Each file is filler with signatures and blocks placed at chosen offsets, written to a temporary
 * directory that serves as drive C: and opened through dos::File. The read cases sit around the 64
 * KB chunk edge and the end of the file; the write case compares the whole file afterwards.
 */
#include "kyp-cfg/block_in_file.h"

#include <gtest/gtest.h>

#include "platform/dos.h"
#include "tests/support/test_support.h"

namespace kypcfg {
namespace {

using ByteList = std::vector<unsigned char>;

ByteList Signature() {
  auto s = kyp::SettingsSignature();
  return ByteList(s.begin(), s.end());
}

// Neighbouring bytes differ, so a block read one byte off does not compare equal; different seeds
// tell two blocks in one file apart.
ByteList BlockBytes(unsigned char seed) {
  ByteList b(kyp::kSettingsBlockSize);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(seed + i);
  return b;
}

// A file of filler with pieces placed at given offsets.
ByteList FileWith(size_t size, const std::vector<std::pair<size_t, ByteList>>& pieces) {
  ByteList f(size, 0x90);
  for (const auto& [at, bytes] : pieces) {
    // A piece that reaches past the end makes the file longer, so size 0 gives a file that ends
    // exactly with its last piece.
    if (f.size() < at + bytes.size()) f.resize(at + bytes.size(), 0x90);
    std::copy(bytes.begin(), bytes.end(), f.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return f;
}

TEST(BlockInFile, FindsTheBlockBehindTheFirstSignature) {
  struct SearchCase {
    const char* name;
    ByteList file;
    BlockSearch result;
    uint32_t offset;
  };
  const ByteList sig = Signature();
  const ByteList block = BlockBytes(1);
  const size_t chunkEdge = 64 * 1024;
  // The signature is 16 bytes long, so each block stands 16 behind it: 65529 gives 65545. The
  // block cut short has 76 of its 77 bytes.
  const std::vector<SearchCase> cases = {
      {"at the start", FileWith(0, {{0, sig}, {16, block}}), BlockSearch::kFound, 16},
      {"across a read boundary", FileWith(200000, {{chunkEdge - 7, sig}, {chunkEdge + 9, block}}),
       BlockSearch::kFound, static_cast<uint32_t>(chunkEdge + 9)},
      {"signature ends at the boundary", FileWith(200000, {{chunkEdge - 16, sig}, {chunkEdge, block}}),
       BlockSearch::kFound, static_cast<uint32_t>(chunkEdge)},
      {"first of two", FileWith(0, {{300, sig}, {316, block}, {500, sig}, {516, BlockBytes(9)}}),
       BlockSearch::kFound, 316},
      {"block ends the file", FileWith(0, {{150000, sig}, {150016, block}}), BlockSearch::kFound, 150016},
      {"no signature", FileWith(150000, {}), BlockSearch::kNoSignature, 0},
      {"a partial signature only", FileWith(1000, {{990, ByteList(sig.begin(), sig.end() - 1)}}),
       BlockSearch::kNoSignature, 0},
      {"empty file", ByteList{}, BlockSearch::kNoSignature, 0},
      {"block cut short", FileWith(0, {{40, sig}, {56, ByteList(block.begin(), block.end() - 1)}}),
       BlockSearch::kReadError, 0},
  };
  kyptest::TempDir dir;
  kyptest::StartIn("c=" + dir.path(), dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kyptest::WriteBytes(dir / "kyp", c.file);
    dos::File file;
    ASSERT_EQ(file.Open("c:\\kyp", dos::Access::kRead), dos::kOk);
    uint32_t offset = 0;
    std::array<uint8_t, kyp::kSettingsBlockSize> bytes{};
    EXPECT_EQ(ReadSettingsBlock(file, offset, bytes), c.result);
    // The offset counts only for a found block. In the case cut short it has already been set to
    // 56 when the read fails.
    if (c.result == BlockSearch::kFound) {
      EXPECT_EQ(offset, c.offset);
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), c.file.begin() + c.offset));
    }
  }
}

TEST(BlockInFile, WritesOnlyTheBlock) {
  kyptest::TempDir dir;
  kyptest::StartIn("c=" + dir.path(), dir.path());
  const ByteList before = FileWith(5000, {{1000, Signature()}, {1016, BlockBytes(3)}});
  kyptest::WriteBytes(dir / "kyp", before);
  dos::File file;
  ASSERT_EQ(file.Open("c:\\kyp", dos::Access::kReadWrite), dos::kOk);
  std::array<uint8_t, kyp::kSettingsBlockSize> block{};
  block.fill(0xAB);
  ASSERT_TRUE(WriteSettingsBlock(file, 1016, block));
  file.Close();
  ByteList expected = before;
  // Bytes 1016 to 1092 change; the signature before them and the filler behind must stay.
  std::fill(expected.begin() + 1016, expected.begin() + 1016 + 77, 0xAB);
  EXPECT_TRUE(kyptest::ReadBytes(dir / "kyp") == expected);
}

}  // namespace
}  // namespace kypcfg
