// One search pass over a full record buffer: a unique fragment, and the
// listing of every directory.
#include <benchmark/benchmark.h>

#include "bench/full_database.h"
#include "kyp/base/run_state.h"
#include "kyp/matching/search_pass.h"

namespace {

using kyp::run;

void Prepare(const kypbench::FullDatabase& db) {
  kyptest::FreshRun();
  // The fixture names a drive the host need not have.
  run.settings.IncludeInactiveDrives = 1;
  run.DriveGroups.assign(1, kyp::DriveGroupNode{});
  kyptest::LoadBuffer(db.bytes);
}

void BM_SearchPassUniqueMatch(benchmark::State& state) {
  const auto db = kypbench::MakeFullDatabase();
  Prepare(db);
  kyp::PassState pass;
  pass.query.SearchString = "zzuniq";
  for (auto _ : state) {
    pass.fragmentLength = static_cast<uint8_t>(pass.query.SearchString.size());
    kyp::ResetDriveGroups();
    kyp::SearchWalk(kyptest::Db(), pass);
    benchmark::DoNotOptimize(run.MatchList.data());
  }
  if (run.MatchCount() != 1 || run.MatchList[1] != db.unique) {
    state.SkipWithError("the fragment did not find exactly zzunique");
  }
  state.counters["records"] = static_cast<double>(db.directories);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * db.bytes.size()));
}
BENCHMARK(BM_SearchPassUniqueMatch);

void BM_ListingWalkFullDatabase(benchmark::State& state) {
  const auto db = kypbench::MakeFullDatabase();
  Prepare(db);
  for (auto _ : state) {
    kyp::ResetDriveGroups();
    kyp::ListingWalk(kyptest::Db());
    benchmark::DoNotOptimize(run.MatchList.data());
  }
  // Every directory and the root of c:.
  if (static_cast<size_t>(run.MatchCount()) != db.directories + 1) state.SkipWithError("the listing missed directories");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * db.bytes.size()));
}
BENCHMARK(BM_ListingWalkFullDatabase);

}  // namespace
