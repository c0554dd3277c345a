// The OpenFile of this host, for the files of this folder only: every
// OpenFile here is one, holding a file descriptor.
#pragma once

#include <string>

#include "platform/posix/open_file.h"

namespace dos::host {

class DescriptorFile final : public OpenFile {
 public:
  // Takes fd over; child is the process that reads from it (a pipe), -1
  // for none.
  explicit DescriptorFile(int fd, int child = -1) : fd_(fd), child_(child) {}
  ~DescriptorFile() override;
  DescriptorFile(const DescriptorFile&) = delete;
  DescriptorFile& operator=(const DescriptorFile&) = delete;

  int fd() const { return fd_; }

  HostError Read(void* buf, size_t count, size_t& done) override;
  HostError ReadAt(uint64_t offset, void* buf, size_t count, size_t& done) override;
  HostError Write(const void* buf, size_t count, size_t& done) override;
  HostError Seek(uint64_t offset) override;
  HostError Position(uint64_t& offset) override;
  HostError CutAt(uint64_t offset) override;
  HostError Status(PathStatus& status) override;
  HostError SetModified(int64_t nanoseconds) override;
  bool Sync() override;
  LockOutcome Lock(LockMode mode, const std::string& path) override;
  void SetLock(LockMode mode) override;
  LockMode Locked() const override { return lock_; }
  void ForgetLock() override { lock_ = LockMode::kNone; }

 private:
  int fd_;
  int child_;
  LockMode lock_ = LockMode::kNone;
};

inline int DescriptorOf(const OpenFile& file) { return static_cast<const DescriptorFile&>(file).fd(); }

}  // namespace dos::host
