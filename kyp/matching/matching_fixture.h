// Fixture of the search tests: temporary trees mapped as drives, scanned
// into the real database file, and a selection window that records what it
// was asked to show.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "kyp/matching/best_match.h"
#include "kyp/scanning/drive_scan.h"
#include "kyp/window/selection_window.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "tests/support/record_bytes.h"
#include "tests/support/test_support.h"

namespace kyptest {

// What the recording window saw and what it answers.
struct WindowScript {
  int calls = 0;
  std::vector<std::string> lastEntries;  // plain paths of the listed entries
  uint16_t choice = 0;                   // 0: the user pressed Esc
};
inline WindowScript window;

inline void RecordingWindow(uint16_t& count) {
  ++window.calls;
  window.lastEntries.clear();
  for (uint16_t i = 1; i <= count; ++i) {
    window.lastEntries.push_back(kyp::RecordPath(kyp::run.MatchList[i]));
  }
  if (window.choice == 0) dos::Terminate(7);
  count = window.choice;
}

class SearchTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
    kyp::ResetRunState();
    auto screen = std::make_unique<video::HeadlessBackend>(25);
    screen_ = screen.get();
    video::SetBackend(std::move(screen));
    video::Reset();
    dos::CaptureStdout(&out_);
    window = WindowScript{};
    kyp::SelectionWindowHook = &RecordingWindow;
  }
  void TearDown() override {
    kyp::SelectionWindowHook = &kyp::SelectionWindow;
    dos::CaptureStdout(nullptr);
    kyp::run.DatabaseFile.Close();
  }

  // Host folder of drive c:.
  std::string C(const std::string& rel = "") const { return rel.empty() ? c_.path() : c_ / rel; }
  std::string D(const std::string& rel = "") const { return rel.empty() ? d_.path() : d_ / rel; }
  std::string Drives() const {
    return "c=" + c_.path() + ",fixed;d=" + d_.path() + ",fixed" + moreDrives_;
  }

  // Scans the drives into c:\kyp.idx, as "kyp /create <drives>" would.
  void Scan(const std::string& drives) {
    StartIn(Drives(), c_.path());
    kyp::ResetRunState();
    kyp::run.RecordBuffer.assign(kyp::kBufferCapacity, 0);
    kyp::run.UsedSize = 0;
    kyp::ScanDrives(drives);
    WriteBytes(c_ / "kyp.idx", BufferBytes());
  }

  // A new run started in the host folder cwd, the database loaded; the
  // settings may then be changed before Search().
  void Begin(const std::string& cwd) {
    StartIn(Drives(), cwd);
    kyp::ResetRunState();
    kyp::run.StartDir = kyp::ExpandPath(".");
    kyp::run.CurrentDirKey = kyp::run.StartDir;
    kyp::run.DatabasePath = "c:\\kyp.idx";
    ASSERT_EQ(kyp::run.DatabaseFile.Open(kyp::run.DatabasePath, dos::Access::kReadWrite), dos::kOk);
    kyp::LoadDatabase();
  }

  // The search for a command tail; the exit code, -1 when it returned.
  int Search(const std::string& commandTail) {
    kyp::run.CommandTail = commandTail;
    out_.clear();
    return ExitCodeOf([] { kyp::ChangeToBestMatch(); });
  }

  // Begin and Search in one; the current directory afterwards.
  std::string Go(const std::string& cwd, const std::string& commandTail, int expectedCode = -1) {
    Begin(cwd);
    EXPECT_EQ(Search(commandTail), expectedCode) << commandTail << ": " << out_;
    kyp::run.DatabaseFile.Close();
    return Current();
  }

  static std::string Current() { return kyp::Lower(dos::FullPath(".")); }

  // Paths of the history in the database file, most recent first.
  std::vector<std::string> FileHistory() {
    LoadBuffer(ReadBytes(c_ / "kyp.idx"));
    std::vector<std::string> paths;
    for (uint32_t p = kyp::FindHistoryStart(); p + 5 <= kyp::run.UsedSize; p += 5) {
      paths.push_back(kyp::RecordPath(static_cast<uint16_t>(p)));
    }
    return paths;
  }

  TempDir state_;
  TempDir c_;
  TempDir d_;
  std::string moreDrives_;
  video::HeadlessBackend* screen_ = nullptr;
  std::string out_;
};

}  // namespace kyptest
