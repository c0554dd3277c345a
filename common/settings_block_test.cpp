/*
 * Pins the block's byte layout with literal offsets instead of going through Fields, because a
 * field moved there would move in Decode and Encode alike and a round trip alone would still pass.
 */
#include "common/settings_block.h"

#include <gtest/gtest.h>

namespace kyp {
namespace {

TEST(SettingsBlock, ShippedLayoutByteForByte) {
  auto bytes = SettingsBlock::Shipped().Encode();
  ASSERT_EQ(bytes.size(), 77u);
  EXPECT_EQ(bytes[0x00], 12);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 13), "DF.COM      ");
  EXPECT_EQ(bytes[0x0E], 32);
  EXPECT_EQ(std::string(bytes.begin() + 0x0F, bytes.begin() + 0x0F + 5), "%dir%");
  EXPECT_TRUE(HasValidityMarker(bytes));
  EXPECT_EQ(bytes[0x35], 0);
  EXPECT_EQ(bytes[0x36], 7);
  EXPECT_EQ(bytes[0x37], '*');
  EXPECT_EQ(bytes[0x38], 20);
  EXPECT_EQ(bytes[0x3D], 2);
  EXPECT_EQ(bytes[0x3F], 255);
  EXPECT_EQ(bytes[0x43], '=');
  EXPECT_EQ(bytes[0x4B], 1);
  EXPECT_EQ(bytes[0x4C], 'C');
}

TEST(SettingsBlock, DecodeEncodeKeepsEveryByte) {
  std::array<uint8_t, kSettingsBlockSize> bytes{};
  // 7 is odd, so all 77 values differ and a swapped field shows up. The length at 0x0E becomes
  // 101, above its capacity of 32, and must survive too.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  EXPECT_EQ(SettingsBlock::Decode(bytes).Encode(), bytes);
  auto s = SettingsBlock::Decode(bytes);
  // With these bytes 251 + 2 * 256 = 763.
  EXPECT_EQ(s.DrawnEntryCount, bytes[0x48] | (bytes[0x49] << 8));
  EXPECT_EQ(s.WindowPlacement, bytes[0x4C]);
}

TEST(SettingsBlock, MarkerMustBeExact) {
  auto bytes = SettingsBlock::Shipped().Encode();
  bytes[0x34] = 0;  // 04 5C 2A 2E 00
  EXPECT_FALSE(HasValidityMarker(bytes));
}

}  // namespace
}  // namespace kyp
