// What a push's journal costs: the push engine sending 10,000 messages over
// 8 connections to a sandbox with a simulated 30 ms round trip, with the
// journal kept (the plan flushed to the disk, each message marked as it goes
// out, each outcome) and without, in turns; and the plan for 100,000
// recipients written and flushed on its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "account/push_engine.h"
#include "account/push_journal.h"
#include "account/push_record.h"
#include "account/recipient_message.h"
#include "bench/support/bench_main.h"
#include "tests/support/http_client.h"
#include "tests/support/sandbox_fixture.h"
#include "tests/support/temp_dir.h"

namespace tplpush::bench {
namespace {

// These three values go to the sandbox's command line and to the push job, so the counter names
// registered in main must match them.
constexpr int kFollowers = 10'000;
constexpr int kLatencyMs = 30;
constexpr int kConnections = 8;

using Clock = std::chrono::steady_clock;

// Holds one TLS sandbox, started with kFollowers followers and kLatencyMs of delay, plus the
// openids and the first template id read from it; a non-empty error means the rest is unusable.
struct Platform {
  test::SandboxProcess sandbox;
  std::vector<std::string> openids;
  std::string templateId;
  std::string error;

  Platform() {
    // When the sandbox fails to start, error takes its message and openids stays empty.
    if (!sandbox.StartTls(
            {"--followers", std::to_string(kFollowers), "--latency-ms", std::to_string(kLatencyMs)})) {
      error = sandbox.Error();
      return;
    }
    const std::string token = sandbox.FetchToken();
    // Parsing with exceptions off turns a bad body into a discarded value, which the next check
    // turns into an error.
    const auto list = nlohmann::json::parse(
        test::HttpGet(sandbox.BaseUrl() + "/cgi-bin/user/get?access_token=" + token, sandbox.ClientOptions())
            .body,
        nullptr, false);
    if (list.is_discarded() || !list.contains("data")) {
      error = "no follower list";
      return;
    }
    openids = list["data"]["openid"].get<std::vector<std::string>>();
    // The template id is taken from the first entry of the sandbox's template list.
    templateId = nlohmann::json::parse(
        test::HttpGet(sandbox.BaseUrl() + "/cgi-bin/template/get_all_private_template?access_token=" + token,
                      sandbox.ClientOptions())
            .body)["template_list"][0]["template_id"];
  }
};

// A function-local static, so the sandbox starts once, on the first call, and every iteration
// pushes to the same followers.
Platform& ThePlatform() {
  static Platform platform;
  return platform;
}

// Every recipient's plan line with a message like the push's.
std::vector<account::PlannedMessage> Plan(const std::vector<std::string>& openids,
                                          const account::RecipientMessage& message) {
  std::vector<account::PlannedMessage> planned;
  planned.reserve(openids.size());
  // Row numbers are 1-based strings: the openid at index 0 gets row "1".
  for (std::size_t i = 0; i < openids.size(); ++i)
    planned.push_back(
        {.row = std::to_string(i + 1), .openid = openids[i], .message = message.BodyFor(openids[i])});
  return planned;
}

// One push of every follower; its seconds, or a negative number when not
// every message was accepted. With `journal`, the record is kept in `dir`.
double PushOnce(Platform& platform, bool journal, const test::TempDir& dir) {
  // Every push starts from a reset sandbox, whether or not it keeps a journal.
  platform.sandbox.Reset();
  const account::RecipientMessage message(
      {.template_id = platform.templateId, .first = "您好", .keyword1 = "订单 20261213-0001"});
  account::PushJob job{.apiBase = platform.sandbox.BaseUrl(),
                       .caFile = platform.sandbox.CaFile(),
                       .token = platform.sandbox.FetchToken()};
  job.connections = kConnections;
  // accepted is counted through the outcome event and checked against the follower count at the
  // end.
  std::size_t accepted = 0;
  account::PushEvents events;
  events.outcome = [&](const account::PushOutcome& o) { accepted += o.Accepted(); };
  // The clock starts before the record is made, so writing and flushing the plan count toward the
  // journaled push's time.
  const Clock::time_point start = Clock::now();
  if (journal) {
    account::PushRecord record = account::PushRecord::ForPush(dir.Path("推送记录"), std::time(nullptr), "",
                                                              platform.templateId, platform.openids.size());
    account::PushJournal kept(record, platform.templateId, Plan(platform.openids, message));
    // A record that failed to open, or a plan that failed to write, gives -1 just as a lost
    // message would.
    if (!record.ok() || !kept.WritePlan()) return -1;
    job.recipients = kept.Recipients();
    // Keep is handed the events and the job before RunPush, so the journal sees each message go
    // out and each outcome.
    kept.Keep(events, job);
    account::RunPush(job, message, events);
    if (!kept.ok()) return -1;
  } else {
    // Without a journal, each recipient pairs its index with its openid directly.
    for (std::size_t i = 0; i < platform.openids.size(); ++i)
      job.recipients.push_back({i, platform.openids[i]});
    account::RunPush(job, message, events);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return accepted == platform.openids.size() ? seconds : -1;
}

void BM_PushWithJournal(benchmark::State& state) {
  Platform& platform = ThePlatform();
  if (!platform.error.empty()) return state.SkipWithError(platform.error.c_str());
  const test::TempDir dir("tplpush-bench-journal");
  double with = 0, without = 0;
  for (auto _ : state) {
    // Both variants run in each iteration, so any drift in the sandbox or the disk falls on both
    // alike.
    const double bare = PushOnce(platform, false, dir);
    const double kept = PushOnce(platform, true, dir);
    if (bare < 0 || kept < 0) return state.SkipWithError("not every message was accepted");
    without += bare;
    with += kept;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["without_s"] = without / n;
  state.counters["with_s"] = with / n;
  // The goal: at most 1.05.
  state.counters["ratio"] = with / without;
}

void BM_WritePlan(benchmark::State& state) {
  // Set by Arg(100'000) at registration.
  const auto count = static_cast<std::size_t>(state.range(0));
  const account::RecipientMessage message(
      {.template_id = "Sbx1QmT5q0x2mBf8rWkR4nJcH7yLpDeZ3aVgUo9iK6s", .first = "您好", .keyword1 = "订单"});
  std::vector<std::string> openids;
  for (std::size_t i = 0; i < count; ++i)
    openids.push_back("oBench" + std::to_string(100000000 + i) + "xYzAbC");
  const test::TempDir dir("tplpush-bench-plan");
  int n = 0;
  for (auto _ : state) {
    // The plan is built with timing paused, so only creating the record, building the journal and
    // WritePlan are measured.
    state.PauseTiming();
    std::vector<account::PlannedMessage> planned = Plan(openids, message);
    state.ResumeTiming();
    // n++ gives every iteration its own record path, so no plan is written over an earlier one.
    account::PushRecord record = account::PushRecord::ForPush(dir.Path("推送记录" + std::to_string(n++)),
                                                              std::time(nullptr), "", "T", count);
    account::PushJournal journal(record, "T", std::move(planned));
    if (!record.ok() || !journal.WritePlan()) return state.SkipWithError("the plan was not written");
  }
}

}  // namespace
}  // namespace tplpush::bench

int main(int argc, char** argv) {
  return tplpush::bench::RunBenchmarkMain(argc, argv, TPLPUSH_DEFAULT_TOOLS_DIR, [] {
    // Real time is used because the work is mostly waiting on the disk; 3 iterations of 100,000
    // lines.
    benchmark::RegisterBenchmark("Journal/plan", tplpush::bench::BM_WritePlan)
        ->Arg(100'000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    // One iteration, because each iteration runs two full pushes of 10,000 messages through a 30
    // ms round trip.
    benchmark::RegisterBenchmark("Journal/push/10000/8conn/30ms", tplpush::bench::BM_PushWithJournal)
        ->Unit(benchmark::kSecond)
        ->UseRealTime()
        ->Iterations(1);
  });
}
