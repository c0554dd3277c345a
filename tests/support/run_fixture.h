// The fixture of the tests that run KYP's own code in this process:
// temporary folders mapped as drives, the run state reset as a new run
// finds it, the headless screen, standard output captured, and the real
// database file c:\kyp.idx.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "tests/support/test_support.h"

namespace kyptest {

// What a group of tests needs beyond the common set-up.
struct RunOptions {
  bool driveD = false;          // a drive d: beside c:
  bool startInRoot = false;     // SetUp starts the run in c:\ with c:\kyp.idx named as its database
  size_t largestFreeBlock = 0;  // the memory a run may take; 0: the platform's own figure
};

class RunTest : public testing::Test {
 protected:
  RunTest() = default;
  explicit RunTest(RunOptions options) : options_(options) {}
  void SetUp() override;
  void TearDown() override;

  // Host folders of drives c: (root_) and d:.
  std::string C(const std::string& rel = "") const { return rel.empty() ? root_ : root_ + "/" + rel; }
  std::string D(const std::string& rel = "") const { return rel.empty() ? d_.path() : d_ / rel; }
  // KYP_DRIVES of a run: c:, d: when asked for, then moreDrives_.
  std::string Drives() const;
  // Drive c: moves to a fresh folder (for tables of cases).
  void FreshDriveC(const std::string& name);

  // A new run started in c:\rel (further drive entries after the usual
  // ones), its start directory the current one.
  void Start(const std::string& rel = "", const std::string& moreDrives = "");
  static std::string CurrentDirectory();

  std::string DatabaseHostPath() const { return C("kyp.idx"); }
  std::vector<uint8_t> FileBytes() const;
  // Names c:\kyp.idx as the database and opens it for reading and writing.
  void OpenDatabaseReadWrite();
  // Writes bytes as c:\kyp.idx and opens it.
  void PutFile(const std::vector<uint8_t>& bytes);
  // Writes bytes as c:\kyp.idx and loads it as a lookup run does.
  void OpenDatabase(const std::vector<uint8_t>& bytes);
  // Scans the drives into a fresh buffer and returns its bytes.
  std::vector<uint8_t> ScanImage(const std::string& drives);
  // A database file made by scanning the drives as they are now, loaded
  // by a fresh run.
  void OpenScannedDatabase(const std::string& drives = "c");

  RunOptions options_;
  TempDir state_;
  TempDir c_;
  TempDir d_;
  std::string root_ = c_.path();  // host folder of drive c:
  std::string moreDrives_;
  video::HeadlessBackend* screen_ = nullptr;
  std::string out_;
};

// The tests of the database file: a run started on drive c: with c:\kyp.idx
// as its database, as the driver names it, and memory for a full buffer.
class DatabaseFileTest : public RunTest {
 protected:
  DatabaseFileTest() : RunTest({.startInRoot = true, .largestFreeBlock = 600000}) {}
};

// A fresh run on a headless screen of the given rows, the screen set up as
// a run sets it up.
video::HeadlessBackend* FreshScreen(int rows = 25);

}  // namespace kyptest
