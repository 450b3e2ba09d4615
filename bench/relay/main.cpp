// tplpush-relay under load, against a local sandbox platform:
// - healthy clients asking for a cached token, alone and beside 2,000 slow
//   connections (one byte every 3 s, reopened as soon as the relay closes
//   them): latency p50/p99, errors, and the relay's peak memory;
// - cached-token throughput with the relay on one CPU, beside the floor: the
//   same server library on the same CPU answering one fixed reply.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "bench/relay/load.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox_fixture.h"

namespace tplpush::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kHealthyClients = 50;
constexpr int kSlowConnections = 2000;
constexpr int kSlowAddresses = 16;
constexpr int kServerCpu = 0;
constexpr int kClientCpu = 1;
constexpr int kThroughputClients = 8;

// A server child process ("listening on http://127.0.0.1:PORT"), optionally
// kept on one CPU with taskset.
struct Server {
  test::ChildProcess process;
  int port = 0;

  bool Start(const std::string& program, std::vector<std::string> args, int cpu) {
    std::string path = program;
    if (cpu >= 0) {
      args.insert(args.begin(), {"-c", std::to_string(cpu), program});
      path = "/usr/bin/taskset";
    }
    if (!process.Start(path, args, "/dev/null")) return false;
    const std::optional<std::string> line = process.ReadLine(20s);
    const std::size_t colon = line ? line->rfind(':') : std::string::npos;
    port = colon == std::string::npos ? 0 : std::atoi(line->c_str() + colon + 1);
    return port > 0;
  }

  // Peak resident memory in MB (VmHWM).
  double PeakMb() const {
    std::ifstream status("/proc/" + std::to_string(process.Pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
  }
};

class RelayBench {
 public:
  bool Ready(benchmark::State& state) {
    if (!sandbox_) {
      sandbox_ = std::make_unique<test::SandboxProcess>();
      if (!sandbox_->Start()) error_ = "sandbox: " + sandbox_->Error();
    }
    if (!error_.empty()) state.SkipWithError(error_.c_str());
    return error_.empty();
  }

  // A relay in front of the sandbox with the account's token cached.
  std::unique_ptr<Server> StartRelay(int cpu) {
    auto relay = std::make_unique<Server>();
    if (!relay->Start(test::ToolPath("tplpush-relay"),
                      {"--listen", "127.0.0.1:0", "--upstream", sandbox_->BaseUrl()}, cpu)) {
      return nullptr;
    }
    const LoadResult warm = RunClients(relay->port, Request(), "access_token", 1, 50ms);
    return warm.errors == 0 ? std::move(relay) : nullptr;
  }

  std::string Request() const {
    return "GET /gettoken.asp?APPID=" + sandbox_->AppId() + "&APPSECRET=" + sandbox_->AppSecret() +
           " HTTP/1.1\r\nHost: relay\r\n\r\n";
  }
  std::string TokenBody() const {
    return R"({"access_token":")" + sandbox_->FetchToken() + R"(","expires_in":7200})";
  }

  double relayRequestsPerSecond = 0;
  double floorRequestsPerSecond = 0;

 private:
  std::unique_ptr<test::SandboxProcess> sandbox_;
  std::string error_;
};

RelayBench& Context() {
  static RelayBench context;
  return context;
}

void Report(benchmark::State& state, const LoadResult& result) {
  state.counters["requests"] = static_cast<double>(result.requests);
  state.counters["errors"] = static_cast<double>(result.errors);
  state.counters["req_per_s"] = static_cast<double>(result.requests) / result.seconds;
  state.counters["p50_ms"] = result.Percentile(0.50);
  state.counters["p99_ms"] = result.Percentile(0.99);
}

void BM_CachedToken_Healthy50(benchmark::State& state, bool withSlowConnections) {
  RelayBench& context = Context();
  if (!context.Ready(state)) return;
  std::unique_ptr<Server> relay = context.StartRelay(-1);
  if (!relay) return state.SkipWithError("the relay did not start");
  for (auto _ : state) {
    std::unique_ptr<SlowConnections> slow;
    if (withSlowConnections) {
      slow = std::make_unique<SlowConnections>(relay->port, kSlowConnections, kSlowAddresses, 3s);
      std::this_thread::sleep_for(4s);  // every slow connection has sent a byte or two
    }
    const LoadResult result =
        RunClients(relay->port, context.Request(), "access_token", kHealthyClients, 10s);
    state.SetIterationTime(result.seconds);
    Report(state, result);
    state.counters["relay_peak_MB"] = relay->PeakMb();
    if (slow) {
      state.counters["slow_open_at_end"] = static_cast<double>(slow->OpenNow());
      state.counters["slow_reopened"] = static_cast<double>(slow->Reopened());
    }
  }
}

void BM_Throughput_OneCpu(benchmark::State& state, bool floor) {
  RelayBench& context = Context();
  if (!context.Ready(state)) return;
  std::unique_ptr<Server> server;
  if (floor) {
    server = std::make_unique<Server>();
    if (!server->Start(BENCH_RELAY_FLOOR, {"--listen", "127.0.0.1:0", "--body", context.TokenBody()},
                       kServerCpu)) {
      return state.SkipWithError("the floor server did not start");
    }
  } else {
    server = context.StartRelay(kServerCpu);
    if (!server) return state.SkipWithError("the relay did not start");
  }
  for (auto _ : state) {
    const LoadResult result =
        RunClients(server->port, context.Request(), "access_token", kThroughputClients, 5s, kClientCpu);
    state.SetIterationTime(result.seconds);
    Report(state, result);
    const double rate = static_cast<double>(result.requests) / result.seconds;
    (floor ? context.floorRequestsPerSecond : context.relayRequestsPerSecond) = rate;
    if (!floor && context.floorRequestsPerSecond > 0)
      state.counters["floor_over_relay"] = context.floorRequestsPerSecond / rate;
  }
}

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace
}  // namespace tplpush::bench

int main(int argc, char** argv) {
  using namespace tplpush::bench;
  setenv("TPLPUSH_TOOLS_DIR", TPLPUSH_DEFAULT_TOOLS_DIR, 0);
  RaiseDescriptorLimit();  // the slow connections need about 2,100 descriptors, the relay as many
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RegisterBenchmark("CachedToken/50healthy/alone", BM_CachedToken_Healthy50, false)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("CachedToken/50healthy/beside2000slow", BM_CachedToken_Healthy50, true)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("Throughput/oneCpu/floor_fixedReply", BM_Throughput_OneCpu, true)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("Throughput/oneCpu/relay_cachedToken", BM_Throughput_OneCpu, false)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
