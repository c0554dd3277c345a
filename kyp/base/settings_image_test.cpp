/*
 * Checks that the settings block lies in the built executable as shipped and that a run goes by
 * those bytes. The signature locates the block, which starts 16 bytes after the signature does.
 * The fixture changes one byte of it in a copy of the program, and the tests run that copy without
 * arguments to see what it does.
 */
#include "kyp/base/settings_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/settings_block.h"
#include "tests/support/test_support.h"

namespace kyp {
namespace {

// Offsets in the built executable where the signature occurs.
std::vector<size_t> SignatureOffsets(const std::vector<unsigned char>& file) {
  const auto signature = SettingsSignature();
  std::vector<size_t> found;
  auto it = file.begin();
  while ((it = std::search(it, file.end(), signature.begin(), signature.end())) != file.end()) {
    found.push_back(static_cast<size_t>(it - file.begin()));
    // One byte on, or the search would find the same place again without end.
    ++it;
  }
  return found;
}

TEST(SettingsImageTest, ExecutableHoldsTheShippedBlockOnce) {
  const auto file = kyptest::ReadBytes(KYP_BINARY);
  const auto offsets = SignatureOffsets(file);
  ASSERT_EQ(offsets.size(), 1u);
  const size_t start = offsets[0] + 16;
  // The comparison below reads a whole block from the file, so the block must end inside it.
  ASSERT_LE(start + kSettingsBlockSize, file.size());
  const auto shipped = SettingsBlock::Shipped().Encode();
  EXPECT_TRUE(std::equal(shipped.begin(), shipped.end(), file.begin() + static_cast<long>(start)));
}

// Reads the image linked into this test program, not the one in KYP_BINARY.
TEST(SettingsImageTest, LoadedCopyIsTheShippedBlock) {
  EXPECT_EQ(LoadedSettingsBlock().Encode(), SettingsBlock::Shipped().Encode());
}

// A copy of kyp whose DefaultCommandLine byte is patched in the file.
class PatchedExecutable : public ::testing::Test {
 protected:
  void SetUp() override {
    kyptest::MakeTree(root_.path(), {"c/work"});
    env_ = {{"KYP_DRIVES", "c=" + root_ / "c"}, {"XDG_STATE_HOME", root_ / "state"}};
  }
  std::string Patch(unsigned char defaultCommandLine) {
    auto file = kyptest::ReadBytes(KYP_BINARY);
    const auto offsets = SignatureOffsets(file);
    EXPECT_EQ(offsets.size(), 1u);
    // Block offset 0x37 is 71 bytes after the signature's first byte; the shipped value there is
    // '*'.
    file.at(offsets.at(0) + 16 + 0x37) = defaultCommandLine;
    const std::string path = root_ / "kyp-patched";
    kyptest::WriteBytes(path, file);
    chmod(path.c_str(), 0755);
    return path;
  }
  kyptest::TempDir root_;
  std::map<std::string, std::string> env_;
};

TEST_F(PatchedExecutable, BlankOrUnknownDefaultPrintsDirectory) {
  for (unsigned char c : {' ', 'x'}) {
    auto r = kyptest::RunProgram(Patch(c), {}, env_, root_ / "c/work");
    EXPECT_EQ(r.code, kyp::ExitCode::kDirectoryPrinted) << c;
    EXPECT_EQ(r.out, "c:\\work\n") << c;
    EXPECT_EQ(r.cdFile, root_ / "c/work" + "\n") << c;
  }
}

// The patched copy gets the value it already had, so both must act alike: the search runs and ends
// with kCannotOpen, as the tree holds no kyp.idx.
TEST_F(PatchedExecutable, ShippedDefaultSearches) {
  for (const std::string& binary : {std::string(KYP_BINARY), Patch('*')}) {
    auto r = kyptest::RunProgram(binary, {}, env_, root_ / "c/work");
    EXPECT_EQ(r.code, kyp::ExitCode::kCannotOpen) << binary;
    EXPECT_EQ(r.out.rfind("KYP: error opening c:\\kyp.idx;\n", 0), 0u) << r.out;
  }
}

}  // namespace
}  // namespace kyp
