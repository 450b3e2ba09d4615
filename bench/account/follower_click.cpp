/*
 * Times the follower list click against a floor. Each iteration clicks and processes events under
 * timing. Then, with timing paused, it runs the caller's floor load and batched remark and tag
 * requests over one libcurl handle. The rows are checked after each side. The remark time is kept
 * apart and also added to the floor.
 */
#include "bench/account/follower_click.h"

#include <QCoreApplication>
#include <QTest>
#include <nlohmann/json.hpp>
#include <span>
#include <vector>

#include "account/endpoints.h"
#include "account/follower_remarks.h"
#include "app/window_ops.h"
#include "bench/account/curl_floor.h"
#include "bench/account/timing.h"
#include "text/encoding.h"

namespace tplpush::bench {
namespace {

constexpr int kRemarkColumn = 2;

// What the click does once the rows are in: every follower's remark and tags
// in batches over one kept connection (the benchmarks' set.ini asks for one),
// each remark written into its row, then the account's tags. Returns whether
// every batch and the tag list were answered.
bool FloorRemarksAndTags(app::MainWindow& w, const Platform& platform) {
  const std::string base = platform.process.BaseUrl();
  const std::string batchUrl = account::BatchFollowerInfoUrl(base, platform.token);
  const std::vector<Text> openids(platform.openids.begin(), platform.openids.end());
  CurlClient client;
  std::string reply;
  int row = 0;
  // Walks the openids in slices of kOpenidsPerBatch; min gives the last slice only the remainder.
  for (std::size_t first = 0; first < openids.size(); first += account::kOpenidsPerBatch) {
    const std::size_t count = std::min(account::kOpenidsPerBatch, openids.size() - first);
    const std::string body = account::BatchInfoBody(std::span<const Text>(openids).subspan(first, count));
    if (client.PostJson(batchUrl, body, reply) != 200) return false;
    const nlohmann::json answer = nlohmann::json::parse(reply, nullptr, false);
    if (!answer.is_object() || !answer.contains("user_info_list")) return false;
    // row keeps counting across batches, so each remark lands in the row matching its place in the
    // answers' combined order.
    for (const auto& user : answer["user_info_list"]) {
      app::ListSetCell(w.超级列表框1, row++, kRemarkColumn, text::Utf8ToGbk(user.value("remark", "")));
    }
  }
  if (client.Get(account::TagListUrl(base, platform.token), reply) != 200) return false;
  // A reply that is not JSON parses to a discarded value, and contains is then false.
  return nlohmann::json::parse(reply, nullptr, false).contains("tags");
}

}  // namespace

void TimeFollowerListClick(benchmark::State& state, BenchContext& context, Platform* platform,
                           const RowsCheck& rowsMatch, const FloorLoad& floorLoad) {
  if (platform == nullptr) return state.SkipWithError(context.error().c_str());
  context.Use(*platform);
  app::MainWindow& w = context.window();
  const std::string url = account::FollowerListUrl(platform->process.BaseUrl(), platform->token);

  // target sums the click times; floor sums the floor load plus the remark requests, and
  // floorRemarks holds the remark part alone.
  double target = 0, floor = 0, floorRemarks = 0;
  for (auto _ : state) {
    Stopwatch watch;
    QTest::mouseClick(w.按钮_获取openid列表, Qt::LeftButton);
    QCoreApplication::processEvents();
    target += watch.Lap();

    // The checks and the floor run outside the benchmark's own time; the floor is measured by its
    // own stopwatch.
    state.PauseTiming();
    if (!rowsMatch(w, *platform)) return state.SkipWithError("the click did not show the followers");
    Stopwatch floorWatch;
    floorLoad(w, url);
    floor += floorWatch.Lap();
    const bool answered = FloorRemarksAndTags(w, *platform);
    QCoreApplication::processEvents();
    const double remarks = floorWatch.Lap();
    floorRemarks += remarks;
    floor += remarks;
    if (!answered) return state.SkipWithError("the floor's remarks or tags were not answered");
    if (!rowsMatch(w, *platform)) return state.SkipWithError("the floor did not show the followers");
    state.ResumeTiming();
  }
  // Counters are per-iteration averages in milliseconds; ratio is total click time over total
  // floor time, so it is above 1 when the click is slower.
  state.counters["floor_ms"] = floor * 1e3 / static_cast<double>(state.iterations());
  state.counters["floor_remarks_ms"] = floorRemarks * 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = target / floor;
  state.counters["rows"] = static_cast<double>(platform->openids.size());
}

}  // namespace tplpush::bench
