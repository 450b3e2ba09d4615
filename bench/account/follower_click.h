#pragma once
// The measuring loop the follower list benchmarks share: the click against
// its floor.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "bench/account/bench_context.h"

namespace tplpush::bench {

// Whether the window shows `platform`'s followers.
using RowsCheck = std::function<bool(app::MainWindow&, const Platform&)>;
// The floor's load of the follower list from `url` into the window.
using FloorLoad = std::function<void(app::MainWindow&, const std::string& url)>;

// Times the follower list button clicked as the administrator clicks it,
// until the rows are shown with every follower's remark and the account's
// tags; after every click, outside the measured time, `floorLoad` loads the
// same list and the floor then asks for the same remarks and tags (so each
// side starts from a full list to clear and makes the same calls).
// `rowsMatch` checks both; the benchmark is skipped when one does not show
// the followers, or when `platform` is null. Sets the counters floor_ms,
// floor_remarks_ms, ratio and rows.
void TimeFollowerListClick(benchmark::State& state, BenchContext& context, Platform* platform,
                           const RowsCheck& rowsMatch, const FloorLoad& floorLoad);

}  // namespace tplpush::bench
