// The selection window over the listing of a full database, on the headless
// back end: the time to the first full page (the moment the window first
// waits for a key) and the time of one key that moves the highlight across
// a page boundary (from reading that key to waiting for the next one).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/full_database.h"
#include "kyp/base/run_state.h"
#include "kyp/matching/search_pass.h"
#include "kyp/screen/text_screen.h"
#include "kyp/window/selection_window.h"
#include "platform/bios_keys.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "tests/support/keys.h"

namespace {

using kyp::run;
using Clock = std::chrono::steady_clock;

// Notes when the window asks for each key.
class TimedBackend : public video::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  bool ReadKey(int timeoutMs, uint8_t& ch, uint8_t& scan, uint8_t& shiftFlags) override {
    asked.push_back(Clock::now());
    return HeadlessBackend::ReadKey(timeoutMs, ch, scan, shiftFlags);
  }
  std::vector<Clock::time_point> asked;
};

using kyptest::Key;
using kyptest::kDown;
using kyptest::kPgDn;
// Enter as the keyboard delivers it, with its scan code.
const Key kEnter{0x0D, bios::kEnter};

// A fresh run with the full listing; the keys are queued.
TimedBackend* Prepare(const kypbench::FullDatabase& db, const std::vector<Key>& keys) {
  kyptest::FreshRun();
  auto backend = std::make_unique<TimedBackend>(25);
  TimedBackend* raw = backend.get();
  video::SetBackend(std::move(backend));
  video::Reset();
  kyp::InitScreen();
  kypbench::LoadListing(db);
  kyptest::Push(raw, keys);
  return raw;
}

// The window's Esc ends the run; here it must come back as ProgramEnd.
const bool kRunsEndByThrowing = (dos::ThrowOnTerminate(true), true);

// Runs the window; the index chosen with Enter, or -1 when it ended otherwise.
int Open() {
  uint16_t count = run.MatchCount();
  kyp::SearchQuery query;
  kyp::WindowOutcome outcome = kyp::WindowOutcome::kContinue;
  try {
    outcome = kyp::SelectionWindow(kyptest::Db(), query, count, outcome);
  } catch (const dos::ProgramEnd&) {
    return -1;
  }
  return outcome == kyp::WindowOutcome::kChosen ? count : -1;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void BM_WindowFirstPage(benchmark::State& state) {
  const auto db = kypbench::MakeFullDatabase();
  for (auto _ : state) {
    TimedBackend* screen = Prepare(db, {kEnter});
    const auto start = Clock::now();
    if (Open() != 1 || screen->asked.empty()) {
      state.SkipWithError("the window did not show its first page");
      break;
    }
    state.SetIterationTime(Seconds(start, screen->asked.front()));
  }
  state.counters["entries"] = static_cast<double>(db.directories);
}
BENCHMARK(BM_WindowFirstPage)->UseManualTime()->Iterations(400)->Unit(benchmark::kMicrosecond);

// Down on the last line of the first page, or PgDn there (the first PgDn
// only moves the highlight to that line).
void BM_WindowPageCrossingKey(benchmark::State& state) {
  const bool pageKey = state.range(0) != 0;
  const auto db = kypbench::MakeFullDatabase();
  // The list height is known once the window has been open.
  Prepare(db, {kEnter});
  if (Open() != 1) {
    state.SkipWithError("the window did not open");
    return;
  }
  const uint16_t height = kyp::ListHeight();
  std::vector<Key> keys;
  if (pageKey) {
    keys = {kPgDn, kPgDn, kEnter};
  } else {
    keys.assign(height, kDown);  // the last of them leaves the first page
    keys.push_back(kEnter);
  }
  const auto crossing = static_cast<size_t>(pageKey ? 1 : height - 1);
  int chosen = -1;
  for (auto _ : state) {
    TimedBackend* screen = Prepare(db, keys);
    chosen = Open();
    if (chosen <= height || screen->asked.size() < crossing + 2) {
      state.SkipWithError("the highlight did not reach the next page");
      break;
    }
    state.SetIterationTime(Seconds(screen->asked[crossing], screen->asked[crossing + 1]));
  }
  state.counters["list_height"] = height;
  state.counters["chosen"] = chosen;
}
// Each iteration opens a window first: a fixed count keeps the run short.
BENCHMARK(BM_WindowPageCrossingKey)
    ->ArgName("pgdn")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
