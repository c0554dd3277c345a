// Fixture of the configurator's tests: a copy of the built kyp on a
// temporary drive C:, the headless screen and the captured standard output.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/settings_block.h"
#include "kyp-cfg/configurator.h"
#include "kyp-cfg/input_fields.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_support.h"

namespace kypcfgtest {

inline constexpr size_t kBlockSize = kyp::kSettingsBlockSize;

// A headless screen that notes the input row each time a key is asked for,
// so a test sees every prompt, not only the last screen.
class PromptRecorder : public video::HeadlessBackend {
 public:
  explicit PromptRecorder(int rows) : HeadlessBackend(rows) {}
  bool ReadKey(int timeoutMs, uint8_t& ch, uint8_t& scan, uint8_t& shift) override;
  std::vector<std::string> prompts;
};

using kyptest::RowText;

inline bool PromptRecorder::ReadKey(int timeoutMs, uint8_t& ch, uint8_t& scan, uint8_t& shift) {
  prompts.push_back(RowText(kypcfg::InputRow()));
  return HeadlessBackend::ReadKey(timeoutMs, ch, scan, shift);
}

// Offset of the block in a file's bytes (behind the signature); npos if none.
inline size_t FindBlock(const std::vector<unsigned char>& bytes) {
  const auto sig = kyp::SettingsSignature();
  auto hit = std::search(bytes.begin(), bytes.end(), sig.begin(), sig.end());
  if (hit == bytes.end()) return std::string::npos;
  return static_cast<size_t>(hit - bytes.begin()) + sig.size();
}

// Whole file at once (the sanitizer build of kyp is large).
inline std::vector<unsigned char> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<unsigned char> bytes(std::filesystem::file_size(path));
  f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Every copy of the built kyp has its block at the same place.
inline size_t BuiltBlockOffset() {
  static const size_t offset = FindBlock(ReadAll(KYP_BINARY));
  return offset;
}

inline struct timespec MTime(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtim;
}

inline void SetMTime(const std::string& path, const struct timespec& t) {
  struct timespec times[2] = {t, t};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

class KypCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    for (const char* name : {"KYP", "KYP_COLOR", "KYP_color", "KYP_EXE"}) unsetenv(name);
    kyptest::MakeTree(dir_.path(), {"empty"});
    setenv("PATH", (dir_ / "empty").c_str(), 1);
    ASSERT_TRUE(std::filesystem::exists(KYP_BINARY)) << "build kyp first: " << KYP_BINARY;
    std::filesystem::copy_file(KYP_BINARY, Exe());
    kyptest::StartIn("c=" + dir_.path(), dir_.path());
    blockAt_ = BuiltBlockOffset();
    ASSERT_NE(blockAt_, std::string::npos) << "no settings block in " << KYP_BINARY;
    SetMTime(Exe(), kStamp);
    dos::CaptureStdout(&out_);
  }
  void TearDown() override {
    dos::CaptureStdout(nullptr);
    setenv("PATH", savedPath_.c_str(), 1);
  }

  std::string Exe() const { return dir_ / "kyp"; }
  std::vector<unsigned char> FileBytes() const { return ReadAll(Exe()); }
  std::vector<unsigned char> Block() const {
    std::ifstream f(Exe(), std::ios::binary);
    f.seekg(static_cast<std::streamoff>(blockAt_));
    std::vector<unsigned char> b(kBlockSize);
    f.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    b.resize(static_cast<size_t>(f.gcount()));
    return b;
  }
  void PatchBlock(size_t offset, const std::vector<unsigned char>& bytes) {
    {
      std::fstream f(Exe(), std::ios::binary | std::ios::in | std::ios::out);
      f.seekp(static_cast<std::streamoff>(blockAt_ + offset));
      f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    SetMTime(Exe(), kStamp);
  }
  // Runs the configurator on a fresh screen with these keys queued; returns
  // its exit code.
  int Run(std::string_view keys) { return RunKeys({}, keys); }
  // The same, with BIOS pairs (character, scan code) queued before keys.
  int RunKeys(const std::vector<std::pair<uint8_t, uint8_t>>& pairs, std::string_view keys) {
    auto screen = std::make_unique<PromptRecorder>(screenRows_);
    screen_ = screen.get();
    video::SetBackend(std::move(screen));
    video::Reset();
    for (const auto& [ch, scan] : pairs) screen_->PushKey(ch, scan);
    screen_->PushText(keys);
    return kyptest::ExitCodeOf([] { kypcfg::RunConfigurator(); });
  }

  kyptest::TempDir dir_;
  size_t blockAt_ = 0;
  std::string out_;
  PromptRecorder* screen_ = nullptr;
  int screenRows_ = 25;
  std::string savedPath_;
  // An old stamp with nanoseconds, so a lost restore cannot pass unseen.
  static constexpr struct timespec kStamp = {981173045, 123456789};
};

}  // namespace kypcfgtest
