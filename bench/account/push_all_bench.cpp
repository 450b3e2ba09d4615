// The push to every ticked row, next to a floor that posts the same bodies
// with plain libcurl: 1,000 rows on plain HTTP on this machine, one message
// at a time against one reused handle and 8 at a time against libcurl multi
// with 8 connections, and 1,000 rows over HTTPS with a simulated 30 ms round trip,
// one message at a time against one reused handle, and 8 or 32 at a time
// against libcurl multi with as many connections. Then the peak memory of a
// push to 10,000 rows.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDialog>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "account/endpoints.h"
#include "account/message.h"
#include "account/operations.h"
#include "account/roster.h"
#include "account/servers.h"
#include "app/main_window_port.h"
#include "app/report_list_view.h"
#include "app/window_ops.h"
#include "bench/account/bench_context.h"
#include "bench/account/benchmarks.h"
#include "bench/account/curl_floor.h"
#include "bench/account/process_memory.h"
#include "bench/account/timing.h"
#include "bench/support/multi_post.h"
#include "http/http_fetch_object.h"
#include "json/json_document.h"
#include "tests/support/push_confirmer.h"
#include "text/encoding.h"

namespace tplpush::bench {
namespace {

// The message SendTemplateMessage builds for `openid` from the window's boxes.
Text ComposeFor(app::MainWindow& w, const std::string& openid) {
  account::MessageFields fields = app::MainWindowPort(w).MessageBoxes();
  fields.touser = openid;
  return account::ComposeTemplateMessage(fields);
}

// The same bodies the push sends, as UTF-8.
std::vector<std::string> Bodies(app::MainWindow& w, const Platform& platform, int rows) {
  std::vector<std::string> bodies;
  for (int i = 0; i < rows; ++i)
    bodies.push_back(text::GbkToUtf8(ComposeFor(w, platform.openids[static_cast<std::size_t>(i)])));
  return bodies;
}

long AcceptedMessages(const Platform& platform) {
  const nlohmann::json stats = platform.process.Stats();
  return stats.is_object() ? stats.value("messages_accepted", -1L) : -1L;
}

struct FloorRun {
  double seconds = 0;
  long connections = 0;
};

// Posts every body over one handle; false unless every one was accepted.
bool FloorPush(const Platform& platform, const std::vector<std::string>& bodies, FloorRun& run) {
  const std::string url = account::SendTemplateMessageUrl(platform.process.BaseUrl(), platform.token);
  Stopwatch watch;
  CurlClient client(platform.process.CaFile());
  std::string reply;
  int accepted = 0;
  for (const std::string& body : bodies) {
    if (client.PostJson(url, body, reply) == 200 && reply.find("\"errcode\":0") != std::string::npos)
      ++accepted;
  }
  run.seconds += watch.Lap();
  run.connections += client.connections();
  return accepted == static_cast<int>(bodies.size());
}

// The same with `connections` messages in flight.
bool MultiFloorPush(const Platform& platform, const std::vector<std::string>& bodies, int connections,
                    FloorRun& run) {
  const std::string url = account::SendTemplateMessageUrl(platform.process.BaseUrl(), platform.token);
  Stopwatch watch;
  // Answered with errcode 0.
  const int accepted = MultiPostJson(
      url, bodies, platform.process.CaFile(), connections, run.connections,
      [](long, const std::string& reply) { return reply.find("\"errcode\":0") != std::string::npos; });
  run.seconds += watch.Lap();
  return accepted == static_cast<int>(bodies.size());
}

struct PushTotals {
  double target = 0;
  FloorRun floor;
};

// One measured push of `rows` ticked rows, then (unmeasured) the floor.
bool PushRound(benchmark::State& state, BenchContext& context, const Platform& platform,
               const std::vector<std::string>& bodies, int connections, PushTotals& totals) {
  app::MainWindow& w = context.window();
  const int rows = static_cast<int>(bodies.size());
  state.PauseTiming();
  platform.process.Reset();
  state.ResumeTiming();

  Stopwatch watch;
  w.按钮_全部推送->click();
  totals.target += watch.Lap();

  state.PauseTiming();
  bool ok = AcceptedMessages(platform) == rows && w.标签_状态->text() == QString::number(rows);
  if (!ok) state.SkipWithError("the push did not deliver every message");
  platform.process.Reset();
  // The push unticks every row it delivered to: tick them again for the next round.
  context.TickRows(platform, rows);
  const bool floorOk = connections == 1 ? FloorPush(platform, bodies, totals.floor)
                                        : MultiFloorPush(platform, bodies, connections, totals.floor);
  if (ok && !floorOk) {
    state.SkipWithError("the floor did not deliver every message");
    ok = false;
  }
  QCoreApplication::processEvents();
  state.ResumeTiming();
  return ok;
}

// Ticks `rows` rows of `platform`'s followers and runs the measured pushes;
// nullopt when the platform could not be had or a round failed.
std::optional<PushTotals> RunPushes(benchmark::State& state, BenchContext& context, Platform* platform,
                                    int rows, int connections) {
  if (platform == nullptr) {
    state.SkipWithError(context.error().c_str());
    return std::nullopt;
  }
  context.Use(*platform, connections);
  context.TickRows(*platform, rows);
  const std::vector<std::string> bodies = Bodies(context.window(), *platform, rows);

  PushTotals totals;
  for (auto _ : state) {
    if (!PushRound(state, context, *platform, bodies, connections, totals)) return std::nullopt;
  }
  return totals;
}

// state.range(0): connections.
void BM_PushAllLocal(benchmark::State& state, BenchContext& context) {
  constexpr int kRows = 1000;
  const int connections = static_cast<int>(state.range(0));
  const std::optional<PushTotals> totals =
      RunPushes(state, context, context.Followers10k(), kRows, connections);
  if (!totals) return;
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = totals->floor.seconds * 1e3 / n;
  state.counters["ratio"] = totals->target / totals->floor.seconds;
  state.counters["us_per_msg"] = totals->target * 1e6 / (n * kRows);
  state.counters["floor_us_per_msg"] = totals->floor.seconds * 1e6 / (n * kRows);
}

// state.range(0): connections.
void BM_PushAllSlowTls(benchmark::State& state, BenchContext& context) {
  constexpr int kRows = 1000;
  const int connections = static_cast<int>(state.range(0));
  const std::optional<PushTotals> totals = RunPushes(state, context, context.Slow1000(), kRows, connections);
  if (!totals) return;
  const double n = static_cast<double>(state.iterations());
  const double roundTrips = n * kRows * BenchContext::kSlowLatencyMs / 1e3;
  state.counters["round_trips_per_msg"] = totals->target / roundTrips;
  state.counters["floor_round_trips_per_msg"] = totals->floor.seconds / roundTrips;
  state.counters["floor_connections"] = static_cast<double>(totals->floor.connections) / n;
  state.counters["ratio"] = totals->target / totals->floor.seconds;
  // Above 1: the push is faster than its floor.
  state.counters["rate_vs_floor"] = totals->floor.seconds / totals->target;
}

// 1,000 messages each composed with its own follower's values (placeholders
// in the boxes, the values in the roster as an imported file gives them),
// one connection, beside the keep-alive floor posting the very bodies the
// platform received, ten pushes beside ten floors (a round on this machine
// varies by a tenth). The click's time includes the question before the
// push, answered at once; after_yes_ratio leaves it out (the time from the
// answer to the end, against the floor), question_ms is what it took.
void BM_PushAllPersonal(benchmark::State& state, BenchContext& context) {
  constexpr int kRows = 1000;
  Platform* platform = context.Followers10k();
  if (platform == nullptr) return state.SkipWithError(context.error().c_str());
  context.Use(*platform, 1);
  app::MainWindow& w = context.window();
  std::vector<account::Follower> rows(kRows);
  for (int i = 0; i < kRows; ++i) {
    const auto at = static_cast<std::size_t>(i);
    rows[at].openid = platform->openids[at];
    rows[at].values = {text::Utf8ToGbk("张三") + std::to_string(i), "SO2026" + std::to_string(i)};
  }
  w.超级列表框1->roster().Replace(std::move(rows), {text::Utf8ToGbk("姓名"), text::Utf8ToGbk("单号")});
  w.选择框_全选->setChecked(true);
  app::MainWindowPort port(w);
  account::OnSelectAllClicked(port);
  const Text subject = app::ReadEdit(w.编辑框_主题);
  const Text order = app::ReadEdit(w.编辑框_变量1);
  app::WriteEdit(w.编辑框_主题, text::Utf8ToGbk("${姓名}，您好"));
  app::WriteEdit(w.编辑框_变量1, text::Utf8ToGbk("${单号}"));

  using Clock = std::chrono::steady_clock;
  Clock::time_point answered{};
  const test::PushConfirmer confirmer([&](QDialog& dialog) {
    answered = Clock::now();
    test::PushConfirmer::Push(dialog);
  });
  PushTotals totals;
  double afterYes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    platform->process.Reset();
    state.ResumeTiming();
    Stopwatch watch;
    w.按钮_全部推送->click();
    afterYes += std::chrono::duration<double>(Clock::now() - answered).count();
    totals.target += watch.Lap();

    state.PauseTiming();
    const std::vector<std::string> bodies = platform->process.Messages();
    if (bodies.size() != kRows || w.标签_状态->text() != QString::number(kRows)) {
      const std::string why = "the push did not deliver every message: " + std::to_string(bodies.size()) +
                              " received; " + w.标签_状态->text().toStdString();
      state.SkipWithError(why.c_str());
      break;
    }
    platform->process.Reset();
    if (!FloorPush(*platform, bodies, totals.floor)) {
      state.SkipWithError("the floor did not deliver every message");
      break;
    }
    // Tick again what the push unticked, as a click on the box would.
    w.选择框_全选->setChecked(true);
    account::OnSelectAllClicked(port);
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  app::WriteEdit(w.编辑框_主题, subject);
  app::WriteEdit(w.编辑框_变量1, order);
  if (state.error_occurred()) return;
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = totals.floor.seconds * 1e3 / n;
  state.counters["ratio"] = totals.target / totals.floor.seconds;
  state.counters["after_yes_ratio"] = afterYes / totals.floor.seconds;
  state.counters["question_ms"] = (totals.target - afterYes) * 1e3 / n;
  state.counters["us_per_msg"] = totals.target * 1e6 / (n * kRows);
}

// The process's peak resident memory during a push to 10,000 rows (the
// peak is reset just before the click), next to what it held before.
void BM_PushAllMemory10k(benchmark::State& state, BenchContext& context) {
  constexpr int kRows = 10000;
  Platform* platform = context.Followers10k();
  if (platform == nullptr) return state.SkipWithError(context.error().c_str());
  const int connections = static_cast<int>(state.range(0));
  context.Use(*platform, connections);
  app::MainWindow& w = context.window();
  double before = 0, peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    context.TickRows(*platform, kRows);
    platform->process.Reset();
    QCoreApplication::processEvents();
    std::ofstream("/proc/self/clear_refs") << "5";
    before = StatusMiB("VmRSS");
    state.ResumeTiming();
    w.按钮_全部推送->click();
    state.PauseTiming();
    peak = StatusMiB("VmHWM");
    if (AcceptedMessages(*platform) != kRows) state.SkipWithError("the push did not deliver every message");
    state.ResumeTiming();
  }
  state.counters["rss_before_MiB"] = before;
  state.counters["peak_MiB"] = peak;
  state.counters["peak_growth_MiB"] = peak - before;
}

// What one send is made of, apart: composing the message, posting it with
// HttpFetchObject, reading the reply, summed over 1,000 rows; then the same
// posts back to back, 1,000 documents that parse "{}", 1,000 reads of the
// servers from set.ini and 1,000 status label repaints.
void BM_PushAllSteps(benchmark::State& state, BenchContext& context) {
  constexpr int kRows = 1000;
  Platform* platform = context.Followers10k();
  if (platform == nullptr) return state.SkipWithError(context.error().c_str());
  context.Use(*platform);
  app::MainWindow& w = context.window();
  const Text url = account::SendTemplateMessageUrl(platform->process.BaseUrl(), platform->token);

  std::vector<Text> bodies;
  for (int i = 0; i < kRows; ++i)
    bodies.push_back(ComposeFor(w, platform->openids[static_cast<std::size_t>(i)]));

  double compose = 0, post = 0, reply = 0, postOnly = 0, engines = 0, servers = 0, repaint = 0;
  for (auto _ : state) {
    state.PauseTiming();
    platform->process.Reset();
    state.ResumeTiming();
    // The posts back to back, with the bodies composed beforehand.
    Stopwatch apart;
    for (const Text& body : bodies)
      benchmark::DoNotOptimize(http::HttpFetchObject(url, {.method = http::Method::kPost, .bodyText = body}));
    postOnly += apart.Lap();
    // What a document costs before it holds anything: a fresh engine.
    for (int i = 0; i < kRows; ++i) {
      json::JsonDocument doc;
      doc.Parse("{}");
    }
    engines += apart.Lap();
    // What the handler does around each send besides the request: set.ini
    // read for the servers, the status label written and painted.
    for (int i = 0; i < kRows; ++i) benchmark::DoNotOptimize(account::ReadServers());
    servers += apart.Lap();
    for (int i = 0; i < kRows; ++i) {
      app::SetCaption(w.标签_状态, std::to_string(i + 1));
      app::RepaintNow(w.标签_状态);
    }
    repaint += apart.Lap();
    state.PauseTiming();
    platform->process.Reset();
    state.ResumeTiming();
    for (int i = 0; i < kRows; ++i) {
      Stopwatch watch;
      const Text body = ComposeFor(w, platform->openids[static_cast<std::size_t>(i)]);
      compose += watch.Lap();
      const Bytes answer = http::HttpFetchObject(url, {.method = http::Method::kPost, .bodyText = body});
      post += watch.Lap();
      json::JsonDocument doc;
      doc.Parse(text::Utf8ToGbk(text::ToString(answer).c_str()));
      app::SetCaption(w.标签_状态, doc.GetText("errmsg"));
      reply += watch.Lap();
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["compose_ms"] = compose * 1e3 / n;
  state.counters["post_ms"] = post * 1e3 / n;
  state.counters["reply_ms"] = reply * 1e3 / n;
  state.counters["post_only_ms"] = postOnly * 1e3 / n;
  state.counters["engines_ms"] = engines * 1e3 / n;
  state.counters["servers_ms"] = servers * 1e3 / n;
  state.counters["repaint_ms"] = repaint * 1e3 / n;
  if (AcceptedMessages(*platform) != kRows) state.SkipWithError("the steps did not deliver every message");
}

}  // namespace

void RegisterPushAllBenchmarks(BenchContext& context) {
  RegisterOnContext("PushAll/local_1000", BM_PushAllLocal, context, 3, {1, 8});
  RegisterOnContext("PushAll/steps_1000", BM_PushAllSteps, context, 2);
  RegisterOnContext("PushAll/personal_1000/connections:1", BM_PushAllPersonal, context, 10);
  RegisterOnContext("PushAll/tls_rtt30_1000", BM_PushAllSlowTls, context, 1, {1, 8, 32});
  RegisterOnContext("PushAll/memory_10000", BM_PushAllMemory10k, context, 1, {1, 8});
}

}  // namespace tplpush::bench
