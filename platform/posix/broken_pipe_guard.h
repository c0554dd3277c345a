// A write into the pipe of the printer command ("prn") whose reader has
// ended must fail, not end the program.
#pragma once

namespace dos::host {

// While one lives, SIGPIPE is held back, so such a write gives EPIPE.
class BrokenPipeGuard {
 public:
  BrokenPipeGuard();
  ~BrokenPipeGuard();
  BrokenPipeGuard(const BrokenPipeGuard&) = delete;
  BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

 private:
  bool wasBlocked_ = false;
};

}  // namespace dos::host
