// RenderEntry for one page of the list of a full database, plain paths and
// the tree drawing (which looks at the neighbouring entries).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/full_database.h"
#include "kyp/base/run_state.h"
#include "kyp/matching/search_pass.h"
#include "kyp/window/render_entry.h"

namespace {

using kyp::run;

constexpr uint16_t kPageLines = 20;

void BM_RenderEntryPage(benchmark::State& state) {
  const bool graphics = state.range(0) != 0;
  const auto db = kypbench::MakeFullDatabase();
  kyptest::FreshRun();
  kypbench::LoadListing(db);
  run.settings.DrawnEntryCount = run.MatchCount();
  // A page from the middle of the list, where entries are two levels deep.
  const auto first = static_cast<uint16_t>(run.MatchCount() / 2);
  size_t chars = 0;
  for (auto _ : state) {
    chars = 0;
    for (uint16_t item = first; item < first + kPageLines; ++item) {
      std::string line = kyp::RenderEntry(kyptest::Db(), kyp::SearchQuery(), run.MatchList[item], {.graphics = graphics}, item);
      chars += line.size();
      benchmark::DoNotOptimize(line.data());
    }
  }
  if (chars < kPageLines * 5) state.SkipWithError("the lines came out empty");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPageLines));
}
BENCHMARK(BM_RenderEntryPage)->ArgName("graphics")->Arg(0)->Arg(1);

}  // namespace
