// A KYP executable of arbitrary bytes as KYP-CFG reads it: the block search
// behind its signature, decoding, the menu lines and every menu item that
// needs no typing, then writing the block back.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/settings_block.h"
#include "fuzz/fuzz_support.h"
#include "kyp-cfg/block_in_file.h"
#include "kyp-cfg/menu.h"
#include "kyp-cfg/menu_items.h"
#include "platform/dos.h"

namespace {

std::string g_root;

using kypfuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_root = kypfuzz::StartOnTemporaryDrive();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Half the inputs get the real signature in front, so that the block
  // itself is what varies.
  std::string image;
  if (size > 0 && data[0] & 1) {
    const auto signature = kyp::SettingsSignature();
    image.assign(signature.begin(), signature.end());
  }
  image.append(reinterpret_cast<const char*>(data), size);
  const std::string host = g_root + "/kyp";
  int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
  Check(fd >= 0);
  Check(write(fd, image.data(), image.size()) == static_cast<ssize_t>(image.size()));
  close(fd);

  dos::File file;
  Check(file.Open("c:\\kyp", dos::Access::kReadWrite) == dos::kOk);
  uint32_t offset = 0;
  std::array<uint8_t, kyp::kSettingsBlockSize> bytes{};
  if (kypcfg::ReadSettingsBlock(file, offset, bytes) != kypcfg::BlockSearch::kFound) return 0;
  Check(offset + kyp::kSettingsBlockSize <= image.size());
  kyp::HasValidityMarker(bytes);
  kyp::SettingsBlock block = kyp::SettingsBlock::Decode(bytes);
  // Decoding and encoding keep every byte.
  Check(block.Encode() == bytes);
  for (const std::string& line : kypcfg::MenuLines(block, "c:\\kyp")) Check(line.size() <= 200);
  kypcfg::Toggle(block.ExactMatch);
  kypcfg::CycleDefaultCommandLine(block.DefaultCommandLine);
  Check(kypcfg::WriteSettingsBlock(file, offset, block.Encode()));
  return 0;
}
