// A database file on a real temporary drive c:, opened as the driver opens
// it, for the tests of this folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "platform/dos.h"
#include "tests/support/record_bytes.h"
#include "tests/support/test_support.h"

namespace kyptest {

class DatabaseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kyp::ResetRunState();
    StartIn("c=" + drive_.path(), drive_.path());
    kyp::run.DatabasePath = "c:\\kyp.idx";
    dos::CaptureStdout(&out_);
    dos::SetLargestFreeBlock(600000);
  }
  void TearDown() override {
    dos::CaptureStdout(nullptr);
    dos::SetLargestFreeBlock(0);
    kyp::ResetRunState();
  }

  std::string FilePath() const { return drive_ / "kyp.idx"; }

  // Writes the file and opens it for reading and writing.
  void PutFile(const std::vector<uint8_t>& bytes) {
    WriteBytes(FilePath(), std::vector<unsigned char>(bytes.begin(), bytes.end()));
    ASSERT_EQ(kyp::run.DatabaseFile.Open(kyp::run.DatabasePath, dos::Access::kReadWrite), dos::kOk);
  }

  std::vector<uint8_t> FileBytes() const {
    auto bytes = ReadBytes(FilePath());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }

  TempDir drive_;
  std::string out_;
};

}  // namespace kyptest
