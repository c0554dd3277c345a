/*
 * Gives each test a clean run state, a headless screen, captured output and simulated drives
 * backed by host directories. A test usually calls Start first, which maps the drives and sets the
 * current directory, and then writes a database image or scans one and opens it. Run state,
 * database and screen are process-wide, so setup and teardown both reset the first two.
 */
#include "tests/support/run_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "kyp/base/run_state.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "kyp/scanning/drive_scan.h"
#include "kyp/screen/text_screen.h"
#include "platform/dos.h"
#include "tests/support/record_bytes.h"

namespace kyptest {

void RunTest::SetUp() {
  // Whatever per-user state the platform keeps stays inside the test.
  setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
  // Comes before the steps below, since it would wipe the DatabasePath set at the end.
  kyptest::FreshRun();
  auto screen = std::make_unique<video::HeadlessBackend>(25);
  // The backend is moved away on the next line, so this pointer is the test's only way to reach
  // it.
  screen_ = screen.get();
  video::SetBackend(std::move(screen));
  video::Reset();
  dos::CaptureStdout(&out_);
  if (options_.largestFreeBlock != 0) dos::SetLargestFreeBlock(options_.largestFreeBlock);
  if (options_.startInRoot) {
    Start();
    Db().DatabasePath = "c:\\kyp.idx";
  }
}

void RunTest::TearDown() {
  dos::CaptureStdout(nullptr);
  if (options_.largestFreeBlock != 0) dos::SetLargestFreeBlock(0);
  // Closed before FreshRun replaces the database object that holds the file.
  Db().DatabaseFile.Close();
  kyptest::FreshRun();
}

// Gives "c=<root>,fixed;d=<dir>,fixed" when drive D is wanted. moreDrives_ is appended as it
// stands, so it must bring its own leading semicolon.
std::string RunTest::Drives() const {
  std::string drives = "c=" + root_ + ",fixed";
  if (options_.driveD) drives += ";d=" + d_.path() + ",fixed";
  return drives + moreDrives_;
}

// Takes effect at the next Start, when Drives() reads root_ again.
void RunTest::FreshDriveC(const std::string& name) {
  root_ = c_ / name;
  std::filesystem::create_directories(root_);
}

void RunTest::Start(const std::string& rel, const std::string& moreDrives) {
  StartIn(Drives() + moreDrives, C(rel));
  // Expanded only after StartIn, so that "." means the new current directory.
  kyp::run.StartDir = kyp::ExpandPath(".");
  kyp::run.CurrentDirKey = kyp::run.StartDir;
}

std::string RunTest::CurrentDirectory() { return kyp::ExpandPath("."); }

std::vector<uint8_t> RunTest::FileBytes() const { return ReadBytes(DatabaseHostPath()); }

void RunTest::OpenDatabaseReadWrite() {
  Db().DatabasePath = "c:\\kyp.idx";
  ASSERT_EQ(Db().DatabaseFile.Open(Db().DatabasePath, dos::Access::kReadWrite), dos::kOk);
}

void RunTest::PutFile(const std::vector<uint8_t>& bytes) {
  WriteBytes(DatabaseHostPath(), bytes);
  OpenDatabaseReadWrite();
}

void RunTest::OpenDatabase(const std::vector<uint8_t>& bytes) {
  PutFile(bytes);
  kyp::LoadDatabase(Db());
}

// Scans into an emptied buffer of full capacity and returns the used part. The command tail and
// scan count are cleared afterwards, but the image also stays in Db().
std::vector<uint8_t> RunTest::ScanImage(const std::string& drives) {
  Db().RecordBuffer.assign(kyp::kBufferCapacity, 0);
  Db().UsedSize = 0;
  kyp::run.CommandTail = drives;
  kyp::ScanDrives(Db(), drives);
  kyp::run.CommandTail.clear();
  kyp::run.ScanCount = 0;
  return BufferBytes();
}

void RunTest::OpenScannedDatabase(const std::string& drives) {
  // The image is a copy, so it survives the FreshRun that empties the database. StartDir and
  // CurrentDirKey are then set anew from the current directory.
  auto image = ScanImage(drives);
  kyptest::FreshRun();
  kyp::run.StartDir = kyp::ExpandPath(".");
  kyp::run.CurrentDirKey = kyp::run.StartDir;
  OpenDatabase(image);
}

video::HeadlessBackend* FreshScreen(int rows) {
  kyptest::FreshRun();
  auto backend = std::make_unique<video::HeadlessBackend>(rows);
  video::HeadlessBackend* raw = backend.get();
  video::SetBackend(std::move(backend));
  video::Reset();
  // Comes last, when the new backend is already installed and reset.
  kyp::InitScreen();
  return raw;
}

}  // namespace kyptest
