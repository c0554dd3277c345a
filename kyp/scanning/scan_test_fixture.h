// Test fixture of the scanning and directory-command tests: temporary trees
// mapped as drives, the real database file, the headless screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "kyp/scanning/drive_scan.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "tests/support/record_bytes.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_support.h"

namespace kyptest {

class DriveTest : public testing::Test {
 protected:
  void SetUp() override {
    // Whatever per-user state the platform keeps stays inside the test.
    setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
    kyp::ResetRunState();
    auto screen = std::make_unique<video::HeadlessBackend>(25);
    screen_ = screen.get();
    video::SetBackend(std::move(screen));
    video::Reset();
    dos::CaptureStdout(&out_);
  }
  void TearDown() override {
    dos::CaptureStdout(nullptr);
    kyp::run.DatabaseFile.Close();
  }

  // A new run with drive c: on root_ (and more entries), started in root_/rel.
  void Start(const std::string& rel = "", const std::string& moreDrives = "") {
    StartIn("c=" + root_ + ",fixed" + moreDrives, rel.empty() ? root_ : root_ + "/" + rel);
    kyp::run.StartDir = kyp::ExpandPath(".");
    kyp::run.CurrentDirKey = kyp::run.StartDir;
  }

  std::string DatabaseHostPath() const { return root_ + "/kyp.idx"; }

  // Drive c: moves to a fresh folder (for tables of cases).
  void FreshDriveC(const std::string& name) {
    root_ = c_ / name;
    std::filesystem::create_directories(root_);
  }

  // Puts bytes into c:\kyp.idx and loads it as a lookup run does.
  void OpenDatabase(const std::vector<uint8_t>& bytes) {
    WriteBytes(DatabaseHostPath(), bytes);
    kyp::run.DatabasePath = "c:\\kyp.idx";
    ASSERT_EQ(kyp::run.DatabaseFile.Open(kyp::run.DatabasePath, dos::Access::kReadWrite), dos::kOk);
    kyp::LoadDatabase();
  }

  // Scans the drives into a fresh buffer and returns its bytes.
  std::vector<uint8_t> ScanImage(const std::string& drives) {
    kyp::run.RecordBuffer.assign(kyp::kBufferCapacity, 0);
    kyp::run.UsedSize = 0;
    kyp::run.CommandTail = drives;
    kyp::ScanDrives(drives);
    kyp::run.CommandTail.clear();
    kyp::run.ScanCount = 0;
    return BufferBytes();
  }

  // A database file made by scanning the drives as they are now, loaded.
  void OpenScannedDatabase(const std::string& drives = "c") {
    auto image = ScanImage(drives);
    kyp::ResetRunState();
    kyp::run.StartDir = kyp::ExpandPath(".");
    kyp::run.CurrentDirKey = kyp::run.StartDir;
    OpenDatabase(image);
  }

  std::vector<uint8_t> FileBytes() const {
    auto b = ReadBytes(DatabaseHostPath());
    return std::vector<uint8_t>(b.begin(), b.end());
  }

  static std::string CurrentDirectory() { return kyp::ExpandPath("."); }

  TempDir state_;
  TempDir c_;
  std::string root_ = c_.path();  // host folder of drive c:
  video::HeadlessBackend* screen_ = nullptr;
  std::string out_;
};

}  // namespace kyptest
