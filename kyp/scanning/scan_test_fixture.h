// Test fixture of the scanning and directory-command tests: temporary trees
// mapped as drives, the real database file, the headless screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "kyp/scanning/drive_scan.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "tests/support/kyp_fixture.h"
#include "tests/support/test_support.h"

namespace kyptest {

struct DirRec {
  uint16_t offset;
  uint8_t namePos;
  uint16_t parent;
  std::string name;
  std::string path;  // c: for a root, c:\dos below it
};

// The directory records of a database image, with the path of each built
// from the Parent links.  Bad links or NamePos values fail the test.
inline std::vector<DirRec> DecodeDirs(const std::vector<uint8_t>& bytes) {
  std::vector<DirRec> recs;
  std::map<uint16_t, size_t> byOffset;
  size_t p = 0;
  while (p + 4 <= bytes.size() && bytes[p] != 0) {
    DirRec r;
    r.offset = static_cast<uint16_t>(p);
    r.namePos = bytes[p];
    r.parent = static_cast<uint16_t>(bytes[p + 1] | (bytes[p + 2] << 8));
    const size_t len = bytes[p + 3];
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
      EXPECT_EQ(r.namePos, parent.namePos + parent.name.size() + 1) << r.name;
      r.path = parent.path + "\\" + r.name;
    }
    byOffset[r.offset] = recs.size();
    recs.push_back(r);
    p += 4 + len;
  }
  return recs;
}

inline std::vector<std::string> Paths(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> paths;
  for (const DirRec& r : DecodeDirs(bytes)) paths.push_back(r.path);
  return paths;
}

// Bytes behind the directory records (the history).
inline size_t HistoryBytes(const std::vector<uint8_t>& bytes) {
  auto recs = DecodeDirs(bytes);
  size_t end = 0;
  if (!recs.empty()) end = recs.back().offset + 4u + recs.back().name.size();
  return bytes.size() - end;
}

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

  // Row y (from 1) of the screen cells, blanks at the end dropped.
  static std::string Row(int y) {
    const video::Cell* cells = video::VideoMemory() + (y - 1) * video::Columns();
    std::string text;
    for (int x = 0; x < video::Columns(); ++x) text += static_cast<char>(cells[x].ch);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  static std::string CurrentDirectory() { return kyp::ExpandPath("."); }

  TempDir state_;
  TempDir c_;
  std::string root_ = c_.path();  // host folder of drive c:
  video::HeadlessBackend* screen_ = nullptr;
  std::string out_;
};

}  // namespace kyptest
