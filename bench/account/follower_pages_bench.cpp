// Loading 100,000 followers over ten pages: a click on the follower list
// button until the rows are shown, next to a floor that fetches the same ten
// pages with one libcurl handle, parses them with nlohmann-json and fills the
// same list through the same window operations, then asks for the same
// remarks and tags (follower_click.cpp). Also reports the process's
// peak resident memory with the 100,000 rows in the window.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <nlohmann/json.hpp>
#include <string>

#include "app/window_ops.h"
#include "bench/account/bench_context.h"
#include "bench/account/benchmarks.h"
#include "bench/account/curl_floor.h"
#include "bench/account/follower_click.h"
#include "bench/account/process_memory.h"
#include "bench/account/timing.h"

namespace tplpush::bench {
namespace {

bool RowsMatch(app::MainWindow& w, const Platform& platform) {
  const int n = static_cast<int>(platform.openids.size());
  auto* list = w.超级列表框1;
  return app::ListRowCount(list) == n && app::ListCell(list, n - 1, 0) == std::to_string(n) &&
         app::ListCell(list, n - 1, 1) == platform.openids.back() &&
         app::ListCell(list, 0, 1) == platform.openids.front() &&
         w.标签_粉丝总数->text() == QString::number(n);
}

// The floor's load: the same pages, a native parser, the same rows.
void FloorLoad(app::MainWindow& w, const std::string& baseUrl, double& fetch, double& rest) {
  Stopwatch watch;
  CurlClient client;
  std::vector<std::string> openids;
  std::string next;
  for (;;) {
    std::string body;
    client.Get(next.empty() ? baseUrl : baseUrl + "&next_openid=" + next, body);
    fetch += watch.Lap();
    const nlohmann::json page = nlohmann::json::parse(body, nullptr, false);
    if (!page.is_object() || !page.contains("data")) break;
    for (const auto& openid : page["data"]["openid"]) openids.push_back(openid.get<std::string>());
    next = page.value("next_openid", "");
    rest += watch.Lap();
    if (next.empty() || openids.size() >= page.value("total", std::size_t{0})) break;
  }
  auto* list = w.超级列表框1;
  app::ListClear(list);
  int number = 0;
  for (const std::string& openid : openids) {
    const int row = app::ListAppendRow(list);
    app::ListSetCell(list, row, 0, std::to_string(++number));
    app::ListSetCell(list, row, 1, openid);
  }
  app::SetCaptionFitting(w.标签_粉丝总数, w.标签13, std::to_string(openids.size()));
  app::WriteEdit(w.编辑框_OPENID, app::ListCell(list, 0, 1));
  QCoreApplication::processEvents();
  rest += watch.Lap();
}

void BM_FollowerPagesClick(benchmark::State& state, BenchContext& context) {
  double floorFetch = 0, floorRest = 0;
  TimeFollowerListClick(
      state, context, context.Followers100k(), RowsMatch,
      [&](app::MainWindow& w, const std::string& url) { FloorLoad(w, url, floorFetch, floorRest); });
  if (state.error_occurred()) return;
  state.counters["floor_fetch_ms"] = floorFetch * 1e3 / static_cast<double>(state.iterations());
  ReportResidentMemory(state);
}

}  // namespace

void RegisterFollowerPagesBenchmarks(BenchContext& context) {
  RegisterOnContext("FollowerList/click_100k_10_pages", BM_FollowerPagesClick, context, 3);
}

}  // namespace tplpush::bench
