#include "bench/account/follower_click.h"

#include <QCoreApplication>
#include <QTest>

#include "account/endpoints.h"
#include "bench/account/timing.h"

namespace tplpush::bench {

void TimeFollowerListClick(benchmark::State& state, BenchContext& context, Platform* platform,
                           const RowsCheck& rowsMatch, const FloorLoad& floorLoad) {
  if (platform == nullptr) return state.SkipWithError(context.error().c_str());
  context.Use(*platform);
  app::MainWindow& w = context.window();
  const std::string url = account::FollowerListUrl(platform->process.BaseUrl(), platform->token);

  double target = 0, floor = 0;
  for (auto _ : state) {
    Stopwatch watch;
    QTest::mouseClick(w.按钮_获取openid列表, Qt::LeftButton);
    QCoreApplication::processEvents();
    target += watch.Lap();

    state.PauseTiming();
    if (!rowsMatch(w, *platform)) return state.SkipWithError("the click did not show the followers");
    Stopwatch floorWatch;
    floorLoad(w, url);
    floor += floorWatch.Lap();
    if (!rowsMatch(w, *platform)) return state.SkipWithError("the floor did not show the followers");
    state.ResumeTiming();
  }
  state.counters["floor_ms"] = floor * 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = target / floor;
  state.counters["rows"] = static_cast<double>(platform->openids.size());
}

}  // namespace tplpush::bench
