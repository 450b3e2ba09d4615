// tplpush-push sending 1,000 messages over HTTPS with a simulated 30 ms round
// trip, one at a time and 8 at a time, next to a floor that posts the same
// bodies with libcurl multi over as many connections; and the time from the
// command's start to the end of its fixed calls (token, template list) as a
// dry run to one follower shows it.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_main.h"
#include "bench/support/multi_post.h"
#include "store/settings_file.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox_fixture.h"
#include "tests/support/temp_dir.h"

namespace tplpush::bench {
namespace {

constexpr int kFollowers = 1000;
constexpr int kLatencyMs = 30;
constexpr char kTemplateId[] = "Sbx1QmT5q0x2mBf8rWkR4nJcH7yLpDeZ3aVgUo9iK6s";

using Clock = std::chrono::steady_clock;

// The sandbox and a set.ini that points at it, made once.
struct Platform {
  test::TempDir dir{"tplpush-bench-push"};
  test::SandboxProcess sandbox;
  std::string ini;
  std::string error;

  Platform() {
    if (!sandbox.StartTls(
            {"--followers", std::to_string(kFollowers), "--latency-ms", std::to_string(kLatencyMs)})) {
      error = sandbox.Error();
      return;
    }
    ini = dir.Path("set.ini");
    using store::SettingsFile;
    SettingsFile::WriteAt(ini, "Server", "api", sandbox.BaseUrl());
    SettingsFile::WriteAt(ini, "Server", "relay", sandbox.BaseUrl());
    SettingsFile::WriteAt(ini, "Server", "ca", sandbox.CaFile());
    SettingsFile::WriteAt(ini, "Appid", "appid", sandbox.AppId());
    SettingsFile::WriteAt(ini, "Secret", "secret", sandbox.AppSecret());
  }
};

Platform& ThePlatform() {
  static Platform platform;
  return platform;
}

// Runs tplpush-push with `args` to its end; its wall time in seconds, or a
// negative number when it did not exit 0.
double RunCommand(Platform& platform, std::vector<std::string> args) {
  args.insert(args.begin(), {"--config", platform.ini, "--record", platform.dir.Path("records")});
  const Clock::time_point start = Clock::now();
  test::ChildProcess child;
  if (!child.Start(TPLPUSH_PUSH_PROGRAM, args, platform.dir.Path("stderr.txt"))) return -1;
  while (child.ReadLine(std::chrono::minutes(5))) {
  }
  const int status = child.Stop();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return status == 0 ? seconds : -1;
}

// state.range(0): connections.
void BM_PushCommandSlowTls(benchmark::State& state) {
  Platform& platform = ThePlatform();
  if (!platform.error.empty()) return state.SkipWithError(platform.error.c_str());
  const int connections = static_cast<int>(state.range(0));
  double target = 0, floor = 0;
  long opened = 0;
  for (auto _ : state) {
    platform.sandbox.Reset();
    const double seconds =
        RunCommand(platform, {"--template", kTemplateId, "--set", "first=bench", "--to", "all", "--yes",
                              "--connections", std::to_string(connections)});
    if (seconds < 0) return state.SkipWithError("tplpush-push did not deliver every message");
    target += seconds;
    state.PauseTiming();
    const std::vector<std::string> bodies = platform.sandbox.Messages();
    platform.sandbox.Reset();
    const std::string url = platform.sandbox.BaseUrl() +
                            "/cgi-bin/message/template/send?access_token=" + platform.sandbox.FetchToken();
    const Clock::time_point start = Clock::now();
    const int accepted = MultiPostJson(
        url, bodies, platform.sandbox.CaFile(), connections, opened,
        [](long, const std::string& reply) { return reply.find("\"errcode\":0") != std::string::npos; });
    floor += std::chrono::duration<double>(Clock::now() - start).count();
    if (accepted != kFollowers) return state.SkipWithError("the floor did not deliver every message");
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = floor * 1e3 / n;
  // The whole command (token, templates, follower list, the push) over the floor's posts alone.
  state.counters["ratio"] = target / floor;
  state.counters["round_trips_per_msg"] = target / (n * kFollowers * kLatencyMs / 1e3);
}

// From the start to the end of a dry run to one follower: the process, the
// token and the template list, and one message composed and checked.
void BM_PushCommandStart(benchmark::State& state) {
  Platform& platform = ThePlatform();
  if (!platform.error.empty()) return state.SkipWithError(platform.error.c_str());
  double total = 0;
  for (auto _ : state) {
    const double seconds =
        RunCommand(platform, {"--template", kTemplateId, "--to", "openid:oBench", "--dry-run"});
    if (seconds < 0) return state.SkipWithError("the dry run failed");
    total += seconds;
  }
  const double n = static_cast<double>(state.iterations());
  // What is left when the two calls' round trips (each on a new connection:
  // two round trips of simulated latency apiece) are taken off.
  state.counters["beyond_calls_ms"] = total * 1e3 / n - 2 * 2 * kLatencyMs;
}

}  // namespace
}  // namespace tplpush::bench

int main(int argc, char** argv) {
  return tplpush::bench::RunBenchmarkMain(argc, argv, TPLPUSH_DEFAULT_TOOLS_DIR, [] {
    using tplpush::bench::BM_PushCommandSlowTls;
    using tplpush::bench::BM_PushCommandStart;
    benchmark::RegisterBenchmark("PushCommand/start", BM_PushCommandStart)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark("PushCommand/1000/slow_tls", BM_PushCommandSlowTls)
        ->Arg(1)
        ->Arg(8)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  });
}
