// Remarks and tags of 100,000 followers over HTTPS with a simulated 30 ms
// round trip, 8 connections: the batch engine beside libcurl multi posting
// the same 1,000 batch bodies.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "account/follower_remarks.h"
#include "account/tag_calls.h"
#include "bench/support/multi_post.h"
#include "tests/support/sandbox_fixture.h"

namespace tplpush::bench {
namespace {

// Starts one TLS sandbox with 100,000 followers and a 30 ms latency on first use, then pages in
// its follower list through user/get. Both benchmarks share it. The floor splits the openids into
// slices of kOpenidsPerBatch, builds their batch bodies and posts them with MultiPostJson over 8
// connections. The engine benchmark passes the same openids to FetchRemarksAndTags. The floor
// leaves its time in floorSeconds, and the engine run reads it to report speed_vs_floor, so the
// floor must run first for that counter to appear.
constexpr int kFollowers = 100000;
constexpr int kConnections = 8;

struct Platform {
  test::SandboxProcess process;
  std::string token;
  std::vector<Text> openids;
  // Set only when every follower's openid was paged in. Both benchmarks skip with an error
  // otherwise.
  bool ready = false;
};

// One sandbox for the group, started on first use.
Platform& SharedPlatform() {
  static const std::unique_ptr<Platform> platform = [] {
    auto p = std::make_unique<Platform>();
    // If the sandbox fails to start, the platform is returned as it is, with ready still false.
    if (!p->process.StartTls({"--followers", std::to_string(kFollowers), "--latency-ms", "30"})) return p;
    p->token = p->process.FetchToken();
    std::string next;
    // Each page's next_openid is added to the following request. A page without "data" ends the
    // loop early, which leaves ready false.
    while (static_cast<int>(p->openids.size()) < kFollowers) {
      std::string url = p->process.BaseUrl() + "/cgi-bin/user/get?access_token=" + p->token;
      if (!next.empty()) url += "&next_openid=" + next;
      // With exceptions turned off, a body that fails to parse gives a value that is not an
      // object, so the check below ends the loop.
      const auto page =
          nlohmann::json::parse(test::HttpGet(url, p->process.ClientOptions()).body, nullptr, false);
      if (!page.is_object() || !page.contains("data")) break;
      for (const auto& openid : page["data"]["openid"]) p->openids.push_back(openid.get<std::string>());
      next = page.value("next_openid", "");
    }
    p->ready = static_cast<int>(p->openids.size()) == kFollowers;
    return p;
  }();
  return *platform;
}

// Written by the floor benchmark and read by the engine benchmark. It stays 0 until the floor has
// run.
double floorSeconds = 0;

void BM_RemarksFloorCurlMulti(benchmark::State& state) {
  Platform& platform = SharedPlatform();
  if (!platform.ready) return state.SkipWithError("the sandbox did not start");
  std::vector<std::string> bodies;
  for (std::size_t first = 0; first < platform.openids.size(); first += account::kOpenidsPerBatch) {
    // The last slice takes whatever remains, so a list that is not a multiple of the batch size
    // still gets all its openids posted.
    const std::size_t count = std::min(account::kOpenidsPerBatch, platform.openids.size() - first);
    bodies.push_back(account::BatchInfoBody(std::span<const Text>(platform.openids).subspan(first, count)));
  }
  const std::string url = account::BatchFollowerInfoUrl(platform.process.BaseUrl(), platform.token);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    long opened = 0;
    // A 200 answer with a "user_info_list".
    const int answered =
        MultiPostJson(url, bodies, platform.process.CaFile(), kConnections, opened,
                      [](long status, const std::string& reply) {
                        return status == 200 && reply.find("\"user_info_list\"") != std::string::npos;
                      });
    // The time is measured by hand and passed on with SetIterationTime, because both benchmarks
    // are registered with UseManualTime.
    floorSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(floorSeconds);
    if (answered != static_cast<int>(bodies.size())) state.SkipWithError("not every batch was answered");
    // opened is filled by MultiPostJson with the number of connections it actually opened.
    state.counters["connections"] = static_cast<double>(opened);
  }
  state.counters["batches"] = static_cast<double>(bodies.size());
}

void BM_RemarksAndTagsOfEveryFollower(benchmark::State& state) {
  Platform& platform = SharedPlatform();
  if (!platform.ready) return state.SkipWithError("the sandbox did not start");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const account::RemarksResult result = account::FetchRemarksAndTags({.apiBase = platform.process.BaseUrl(),
                                                                        .caFile = platform.process.CaFile(),
                                                                        .token = platform.token,
                                                                        .openids = platform.openids,
                                                                        .connections = kConnections});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (!result.failures.empty()) state.SkipWithError("a batch failed");
    std::size_t withRemark = 0;
    // Counts only followers whose remark came back non-empty.
    for (const auto& f : result.followers) withRemark += f.remark.empty() ? 0 : 1;
    state.counters["with_remark"] = static_cast<double>(withRemark);
    // The engine's speed as a share of the floor's: at least 0.9 is wanted.
    if (floorSeconds > 0) state.counters["speed_vs_floor"] = floorSeconds / seconds;
  }
}

}  // namespace

// The floor is registered first so that floorSeconds is set before the engine benchmark reads it.
// Each benchmark runs a single iteration.
void RegisterRemarksBenchmarks() {
  benchmark::RegisterBenchmark("RemarksFloorCurlMulti/100000/conn8", BM_RemarksFloorCurlMulti)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("RemarksAndTags/100000/conn8", BM_RemarksAndTagsOfEveryFollower)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace tplpush::bench
