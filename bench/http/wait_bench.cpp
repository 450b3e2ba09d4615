// A request to a server that accepts and never answers, ended by its
// deadline: how long the window goes without a repaint while it waits
// (max_paint_gap_ms, the goal being about 50 ms) and how far past its
// deadline the call returns (overshoot_ms, the goal being a few ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "http/http_fetch.h"
#include "http/http_fetch_object.h"
#include "http/message_pump.h"
#include "tests/http/raw_server.h"

namespace tplpush::http {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kDeadline{300};

// `fetch` (HttpFetch or HttpFetchObject) against a server that never
// answers: how far past the deadline it gives up, and the longest wait
// between two repaints meanwhile.
template <class Options, class Result>
void MeasureWait(benchmark::State& state, Result (*fetch)(const Text& url, const Options& options)) {
  RawServer silent([](const RawRequest&) { return RawReply{"", RawReply::After::kHang}; });
  double maxGapMs = 0;
  double maxOvershootMs = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Clock::time_point lastPaint = start;
    SetPaintPump([&] {
      const Clock::time_point now = Clock::now();
      maxGapMs = std::max(maxGapMs, std::chrono::duration<double, std::milli>(now - lastPaint).count());
      lastPaint = now;
    });
    RequestFailure failure = RequestFailure::kNone;
    fetch(silent.Url("/"), Options{.timeout = 5, .deadline = kDeadline, .failure = &failure});
    if (failure != RequestFailure::kTimedOut) state.SkipWithError("no time-out");
    const Clock::time_point end = Clock::now();
    maxGapMs = std::max(maxGapMs, std::chrono::duration<double, std::milli>(end - lastPaint).count());
    maxOvershootMs =
        std::max(maxOvershootMs, std::chrono::duration<double, std::milli>(end - start - kDeadline).count());
    SetPaintPump(nullptr);
  }
  state.counters["max_paint_gap_ms"] = maxGapMs;
  state.counters["overshoot_ms"] = maxOvershootMs;
}

void BM_HttpFetchWaitsForASilentServer(benchmark::State& state) { MeasureWait(state, &HttpFetch); }
BENCHMARK(BM_HttpFetchWaitsForASilentServer)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_HttpFetchObjectWaitsForASilentServer(benchmark::State& state) {
  MeasureWait(state, &HttpFetchObject);
}
BENCHMARK(BM_HttpFetchObjectWaitsForASilentServer)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tplpush::http
