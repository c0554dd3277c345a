// Many kyp runs against one database at the same time: the file keeps its
// rules, and every run that reports success has its change in the file;
// the others say that their changes were not written.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/database_invariants.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using kyptest::ChildProcess;
using kyptest::TempDir;

enum class Kind { kMd, kRd, kRen, kSearch, kAddScan, kCreateScan };

struct Job {
  Kind kind;
  std::vector<std::string> args;
  std::string present;  // path the file must hold after a success
  std::string absent;   // path it must not hold after a success
  std::unique_ptr<ChildProcess> process;
};

constexpr const char* kReadOnly = " is readonly; changes not written";

class ConcurrentRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kPerKind; ++i) {
      const std::string n = std::to_string(i);
      kyptest::MakeTree(root_.path(), {"pool/s" + n + "q/inner", "rdme/r" + n, "renme/o" + n,
                                       "bulk/b" + n + "/x/y"});
    }
    fs::create_directories(root_ / "new");
    env_ = {{"KYP_DRIVES", "c=" + root_.path()}, {"HOME", root_.path()}};
    auto r = kyptest::RunProgram(KYP_BINARY, {"/create"}, env_, root_.path());
    ASSERT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  }
  static constexpr int kPerKind = 12;
  TempDir root_;
  TempDir scratch_;
  std::map<std::string, std::string> env_;
};

TEST_F(ConcurrentRuns, SuccessMeansTheChangeIsInTheFile) {
  std::vector<Job> jobs;
  for (int i = 0; i < kPerKind; ++i) {
    const std::string n = std::to_string(i);
    jobs.push_back({Kind::kMd, {"md", "c:\\new\\m" + n}, "c:\\new\\m" + n, "", nullptr});
    jobs.push_back({Kind::kRd, {"rd", "c:\\rdme\\r" + n}, "", "c:\\rdme\\r" + n, nullptr});
    jobs.push_back({Kind::kRen, {"ren", "c:\\renme\\o" + n, "c:\\renme\\q" + n},
                    "c:\\renme\\q" + n, "c:\\renme\\o" + n, nullptr});
    jobs.push_back({Kind::kSearch, {"s" + n + "q"}, "", "", nullptr});
    if (i % 4 == 0) jobs.push_back({Kind::kAddScan, {"/add", "c"}, "", "", nullptr});
    if (i % 4 == 2) jobs.push_back({Kind::kCreateScan, {"/create"}, "", "", nullptr});
  }
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::shuffle(jobs.begin(), jobs.end(), rng);
  for (size_t i = 0; i < jobs.size(); ++i)
    jobs[i].process = std::make_unique<ChildProcess>(KYP_BINARY, jobs[i].args, env_, root_.path(),
                                                     scratch_ / std::to_string(i));

  int succeeded = 0, refused = 0;
  std::vector<const Job*> successes;
  for (auto& job : jobs) {
    ASSERT_TRUE(job.process->Started());
    ASSERT_TRUE(job.process->Wait(60000)) << job.args[0] << " hangs";
    const int code = job.process->Code();
    const std::string out = job.process->Out();
    const std::string what = job.args[0] + (job.args.size() > 1 ? " " + job.args[1] : "");
    if (code == 0) {
      ++succeeded;
      successes.push_back(&job);
    } else {
      ++refused;
      EXPECT_EQ(code, kyp::ExitCode::kReadOnly) << what << ": " << out << job.process->Err();
      EXPECT_NE(out.find(kReadOnly), std::string::npos) << what << ": " << out;
    }
  }
  const auto view = kyptest::InspectDatabase(kyptest::ReadBytes(root_ / "kyp.idx"));
  ASSERT_EQ(view.error, "");
  auto holds = [&view](const std::string& path) {
    return std::find(view.paths.begin(), view.paths.end(), path) != view.paths.end();
  };
  for (const Job* job : successes) {
    if (!job->present.empty()) {
      EXPECT_TRUE(holds(job->present)) << job->present << " is lost";
    }
    if (!job->absent.empty()) {
      EXPECT_FALSE(holds(job->absent)) << job->absent << " came back";
    }
  }
  // The file still serves a search.
  auto r = kyptest::RunProgram(KYP_BINARY, {"s3q"}, env_, root_.path());
  EXPECT_EQ(r.code, kyp::ExitCode::kSuccess) << r.out << r.err;
  EXPECT_EQ(r.cdFile, root_ / "pool/s3q\n");
  std::printf("[ parallel ] %zu runs at once: %d succeeded, %d not written\n", jobs.size(),
              succeeded, refused);
  EXPECT_GT(succeeded, 0);
}

// Scans of a drive with jumps beside them: a jump's history change does not
// throw a scan away (a scan keeps no history), and no run takes another's
// temporary file for a leftover while it is written.
TEST_F(ConcurrentRuns, ScansBesideJumpsAreAllWritten) {
  // Scans long enough for jumps to save while they walk.
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j) fs::create_directories(root_ / ("wide/w" + std::to_string(i) + "/v" + std::to_string(j)));
  // Scans of the same tree at once record the same directories, so that
  // each may follow another.
  ASSERT_EQ(kyptest::RunProgram(KYP_BINARY, {"/create"}, env_, root_.path()).code, 0);
  const std::vector<std::string> targets = {"s1q", "s2q", "s3q"};
  for (int round = 0; round < 8; ++round) {
    std::vector<std::unique_ptr<ChildProcess>> scans, jumps;
    for (int i = 0; i < 3; ++i)
      scans.push_back(std::make_unique<ChildProcess>(KYP_BINARY, std::vector<std::string>{"/create"}, env_,
                                                     root_.path(), scratch_ / ("scan" + std::to_string(i))));
    for (int i = 0; i < 6; ++i)
      jumps.push_back(std::make_unique<ChildProcess>(KYP_BINARY, std::vector<std::string>{targets[(round + i) % 3]},
                                                     env_, root_ / "pool", scratch_ / ("jump" + std::to_string(i))));
    for (auto& scan : scans) {
      ASSERT_TRUE(scan->Wait(60000)) << "a scan hangs";
      EXPECT_EQ(scan->Code(), 0) << "round " << round << ": " << scan->Out() << scan->Err();
    }
    for (auto& jump : jumps) {
      ASSERT_TRUE(jump->Wait(60000)) << "a jump hangs";
      EXPECT_TRUE(jump->Code() == 0 || jump->Code() == 17) << jump->Code() << ": " << jump->Out() << jump->Err();
    }
    ASSERT_EQ(kyptest::InspectDatabase(kyptest::ReadBytes(root_ / "kyp.idx")).error, "") << "round " << round;
    if (HasFailure()) return;
  }
}

}  // namespace
