// Loading 10,000 followers: a click on the follower list button until the rows
// are shown with their remarks, next to a floor that fetches the same reply
// with one libcurl handle, parses it with nlohmann-json and fills the same
// list through the same window operations, then asks for the same remarks and
// tags (follower_click.cpp).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "account/endpoints.h"
#include "app/window_ops.h"
#include "bench/account/bench_context.h"
#include "bench/account/benchmarks.h"
#include "bench/account/curl_floor.h"
#include "bench/account/follower_click.h"
#include "bench/account/timing.h"
#include "http/http_fetch.h"
#include "json/json_document.h"
#include "text/encoding.h"

namespace tplpush::bench {
namespace {

struct Splits {
  double fetch = 0, parse = 0, reads = 0, fill = 0;
};

bool RowsMatch(app::MainWindow& w, const Platform& platform) {
  const int n = static_cast<int>(platform.openids.size());
  return app::ListRowCount(w.超级列表框1) == n &&
         app::ListCell(w.超级列表框1, n - 1, 0) == std::to_string(n) &&
         app::ListCell(w.超级列表框1, n - 1, 1) == platform.openids.back() &&
         app::ReadEdit(w.编辑框_OPENID) == platform.openids.front();
}

// The floor's load: the same request, a native parser, the same rows.
void FloorLoad(app::MainWindow& w, const std::string& url, Splits& splits) {
  Stopwatch watch;
  std::string body;
  CurlClient client;
  client.Get(url, body);
  splits.fetch += watch.Lap();
  const nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  splits.parse += watch.Lap();
  const bool hasCount = doc.is_object() && doc.contains("count");
  app::SetCaption(w.标签_粉丝总数, hasCount ? doc["count"].dump() : std::string());
  app::ListClear(w.超级列表框1);
  if (doc.is_object() && doc.contains("data")) {
    int i = 0;
    for (const auto& openid : doc["data"]["openid"]) {
      const int row = app::ListAppendRow(w.超级列表框1);
      app::ListSetCell(w.超级列表框1, row, 0, std::to_string(++i));
      app::ListSetCell(w.超级列表框1, row, 1, openid.get_ref<const std::string&>());
    }
  }
  app::WriteEdit(w.编辑框_OPENID, app::ListCell(w.超级列表框1, 0, 1));
  QCoreApplication::processEvents();
  splits.fill += watch.Lap();
}

void Report(benchmark::State& state, const char* prefix, const Splits& s) {
  const double n = static_cast<double>(state.iterations());
  const std::string p = prefix;
  state.counters[p + "fetch_ms"] = s.fetch * 1e3 / n;
  if (s.parse > 0) state.counters[p + "parse_ms"] = s.parse * 1e3 / n;
  if (s.reads > 0) state.counters[p + "reads_ms"] = s.reads * 1e3 / n;
  state.counters[p + "fill_ms"] = s.fill * 1e3 / n;
}

// The click as the administrator makes it, next to the floor.
void BM_FollowerListClick(benchmark::State& state, BenchContext& context) {
  Splits floor;
  TimeFollowerListClick(state, context, context.Followers10k(), RowsMatch,
                        [&floor](app::MainWindow& w, const std::string& url) { FloorLoad(w, url, floor); });
  if (!state.error_occurred()) Report(state, "floor_", floor);
}

// The handler's steps one by one, with the routines it calls, to show where
// its time goes: the request, the parse, the per-row reads, the rows.
void BM_FollowerListSteps(benchmark::State& state, BenchContext& context) {
  Platform* platform = context.Followers10k();
  if (platform == nullptr) return state.SkipWithError(context.error().c_str());
  context.Use(*platform);
  app::MainWindow& w = context.window();
  const std::string url = account::FollowerListUrl(platform->process.BaseUrl(), platform->token);

  Splits splits;
  for (auto _ : state) {
    Stopwatch watch;
    const Text body = http::HttpFetch(url);
    splits.fetch += watch.Lap();
    json::JsonDocument doc;
    doc.Parse(text::Utf8ToGbk(body));
    splits.parse += watch.Lap();
    const int n = doc.GetCount("data.openid");
    std::vector<Text> openids;
    openids.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) openids.push_back(doc.GetElementText(i, "data.openid"));
    splits.reads += watch.Lap();
    app::SetCaption(w.标签_粉丝总数, doc.GetText("count"));
    app::ListClear(w.超级列表框1);
    for (int i = 0; i < n; ++i) {
      const int row = app::ListAppendRow(w.超级列表框1);
      app::ListSetCell(w.超级列表框1, row, 0, std::to_string(i + 1));
      app::ListSetCell(w.超级列表框1, row, 1, openids[static_cast<std::size_t>(i)]);
    }
    app::WriteEdit(w.编辑框_OPENID, app::ListCell(w.超级列表框1, 0, 1));
    QCoreApplication::processEvents();
    splits.fill += watch.Lap();
    if (!RowsMatch(w, *platform)) return state.SkipWithError("the steps did not show the followers");
  }
  Report(state, "", splits);
}

}  // namespace

void RegisterFollowerListBenchmarks(BenchContext& context) {
  RegisterOnContext("FollowerList/click_10k", BM_FollowerListClick, context, 5);
  RegisterOnContext("FollowerList/steps_10k", BM_FollowerListSteps, context, 3);
}

}  // namespace tplpush::bench
