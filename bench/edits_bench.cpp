// Edits of a full record buffer. Each one is placed near the front, so it
// moves nearly the whole buffer: the dearest case a user can cause.
#include <benchmark/benchmark.h>

#include "bench/full_database.h"
#include "kyp/base/run_state.h"
#include "kyp/database/edits.h"

namespace {

using kyp::run;

// Every iteration starts from the same full buffer; the copy is not timed.
template <typename Edit>
void RunEdit(benchmark::State& state, Edit edit, long expectedGrowth) {
  const auto db = kypbench::MakeFullDatabase();
  kyptest::FreshRun();
  for (auto _ : state) {
    state.PauseTiming();
    kyptest::LoadBuffer(db.bytes);
    state.ResumeTiming();
    edit(db);
    benchmark::DoNotOptimize(kyptest::Db().RecordBuffer.data());
  }
  if (static_cast<long>(kyptest::Db().UsedSize) - static_cast<long>(db.bytes.size()) != expectedGrowth) {
    state.SkipWithError("the edit did not change the buffer as expected");
  }
}

void BM_AddDirRecord(benchmark::State& state) {
  // A new first child of c:, "aaa" sorts before every top-level name.
  RunEdit(state, [](const auto&) { kyp::AddDirRecord(kyptest::Db(), 0, "aaa", false); }, 4 + 3);
}
BENCHMARK(BM_AddDirRecord);

void BM_RemoveDirRecord(benchmark::State& state) {
  // The first top-level directory with its 100 subdirectories.
  RunEdit(state, [](const auto& db) { kyp::RemoveDirRecord(kyptest::Db(), db.firstTop, false, false); },
          -(12L + 100L * 12L));
}
BENCHMARK(BM_RemoveDirRecord);

void BM_RenameDirRecord(benchmark::State& state) {
  // The first top-level directory moves, subtree and all, to the end of c:.
  RunEdit(state, [](const auto& db) { kyp::RenameDirRecord(kyptest::Db(), db.firstTop, "zzzzzzzz"); }, 0);
}
BENCHMARK(BM_RenameDirRecord);

}  // namespace
