// tplpush-relay under load, against a local sandbox platform:
// - healthy clients asking for a cached token, alone and beside 2,000 slow
//   connections (one byte every 3 s, reopened as soon as the relay closes
//   them): latency p50/p99, errors, and the relay's peak memory;
// - cached-token throughput with the relay on one CPU, beside the floor: the
//   same server library on the same CPU answering one fixed reply;
// - served over HTTPS: 20 healthy HTTPS clients alone and beside 2,000 or
//   10,000 slow TLS handshakes (one byte of a ClientHello every 2 s,
//   reopened when closed): healthy latency, the relay's peak memory during
//   the attack and its memory after it;
// - what a pending handshake costs the relay: memory per connection still
//   sending its hello, per handshake in progress (a whole hello, then
//   silence) and per idle TLS connection;
// - 200 clients sending wrong AppSecrets for 30 s beside 20 healthy ones,
//   in front of a fake platform that counts its calls per AppSecret;
// - the relay on a public address: replayed ClientHellos (from 20 addresses,
//   and from the healthy clients' own), 1,000 rotating AppSecrets, one-shot
//   requests to a silent platform, a log nobody reads, each beside 20
//   healthy clients in a process of their own asking once a second: their
//   latency and failures, the platform calls spent, and the relay's memory
//   at the start, at its peak and a minute after.
// Latencies are upper bounds on a machine shared with other work.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "bench/relay/attacks.h"
#include "bench/relay/load.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/fake_platform.h"
#include "tests/tools/tls_hello.h"
#include "tools/pki/pki.h"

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

  bool Start(const std::string& program, std::vector<std::string> args, int cpu,
             const std::string& stderrFile = "/dev/null") {
    std::string path = program;
    if (cpu >= 0) {
      args.insert(args.begin(), {"-c", std::to_string(cpu), program});
      path = "/usr/bin/taskset";
    }
    if (!process.Start(path, args, stderrFile)) return false;
    const std::optional<std::string> line = process.ReadLine(20s);
    const std::size_t colon = line ? line->rfind(':') : std::string::npos;
    port = colon == std::string::npos ? 0 : std::atoi(line->c_str() + colon + 1);
    return port > 0;
  }

  // Peak resident memory in MB (VmHWM).
  double PeakMb() const { return StatusMb("VmHWM:"); }
  // Resident memory now, in MB (VmRSS).
  double RssMb() const { return StatusMb("VmRSS:"); }

  // CPU time the server has used so far, in seconds.
  double CpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(process.Pid()) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(content.substr(content.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14 || i == 15) ticks += std::atoll(field.c_str());  // utime, stime
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  double StatusMb(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(process.Pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + field.size()) / 1024.0;
    }
    return 0;
  }
};

// A throwaway CA and a certificate for 127.0.0.1 in a temporary folder, and
// a client context that trusts the CA.
class TlsSetup {
 public:
  TlsSetup() {
    const pki::Pem ca = pki::MakeCa("bench relay CA");
    const pki::Pem cert = pki::MakeServerCert(ca, {"127.0.0.1"});
    caFile_ = folder_.File("ca.pem", ca.cert);
    certFile_ = folder_.File("cert.pem", cert.cert);
    keyFile_ = folder_.File("key.pem", cert.key);
    client_.reset(SSL_CTX_new(TLS_client_method()));
    if (client_) {
      SSL_CTX_set_verify(client_.get(), SSL_VERIFY_PEER, nullptr);
      SSL_CTX_load_verify_locations(client_.get(), caFile_.c_str(), nullptr);
    }
  }

  std::vector<std::string> ServerArgs() const { return {"--cert", certFile_, "--key", keyFile_}; }
  const std::string& CaFile() const { return caFile_; }
  SSL_CTX* Client() const { return client_.get(); }

 private:
  test::TempDir folder_;
  std::string caFile_;
  std::string certFile_;
  std::string keyFile_;
  std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> client_{nullptr, SSL_CTX_free};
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

  // A relay in front of the sandbox with the account's token cached; over
  // HTTPS with `tls`.
  std::unique_ptr<Server> StartRelay(int cpu, const TlsSetup* tls = nullptr) {
    auto relay = std::make_unique<Server>();
    std::vector<std::string> args{"--listen", "127.0.0.1:0", "--upstream", sandbox_->BaseUrl()};
    if (tls != nullptr) {
      const std::vector<std::string> more = tls->ServerArgs();
      args.insert(args.end(), more.begin(), more.end());
    }
    if (!relay->Start(test::ToolPath("tplpush-relay"), args, cpu)) return nullptr;
    const LoadResult warm = RunClients(relay->port, Request(), "access_token", 1, 50ms, -1,
                                       tls != nullptr ? tls->Client() : nullptr);
    return warm.errors == 0 ? std::move(relay) : nullptr;
  }

  const TlsSetup& Tls() {
    if (!tls_) tls_ = std::make_unique<TlsSetup>();
    return *tls_;
  }

  // The relay a benchmark measures, over HTTPS with Tls() when `tls`; null,
  // the benchmark skipped, when the sandbox or the relay does not start.
  std::unique_ptr<Server> ReadyRelay(benchmark::State& state, bool tls) {
    if (!Ready(state)) return nullptr;
    std::unique_ptr<Server> relay = StartRelay(-1, tls ? &Tls() : nullptr);
    if (!relay) state.SkipWithError("the relay did not start");
    return relay;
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
  std::unique_ptr<TlsSetup> tls_;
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
  std::unique_ptr<Server> relay = context.ReadyRelay(state, false);
  if (!relay) return;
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

constexpr int kTlsHealthyClients = 20;
constexpr std::chrono::seconds kSlowByteInterval{2};
constexpr std::chrono::seconds kHealthyRun{10};
constexpr std::chrono::seconds kAfterAttackFirst{5};
constexpr std::chrono::seconds kAfterAttackSecond{20};

// 20 healthy HTTPS clients, beside `slowHandshakes` connections trickling a
// ClientHello (none: alone). The relay's peak memory covers the attack; its
// memory after the attack is read 5 s and 20 s after the attackers left.
void BM_Tls_Healthy20(benchmark::State& state, int slowHandshakes, int addresses) {
  RelayBench& context = Context();
  std::unique_ptr<Server> relay = context.ReadyRelay(state, true);
  if (!relay) return;
  const TlsSetup& tls = context.Tls();
  const std::string hello = test::MakeClientHello();
  for (auto _ : state) {
    state.counters["relay_start_MB"] = relay->RssMb();
    std::unique_ptr<SlowConnections> slow;
    if (slowHandshakes > 0) {
      slow =
          std::make_unique<SlowConnections>(relay->port, slowHandshakes, addresses, kSlowByteInterval, hello);
      std::this_thread::sleep_for(4s);  // every slow connection has sent a byte or two
    }
    const double cpuBefore = relay->CpuSeconds();
    const LoadResult result = RunClients(relay->port, context.Request(), "access_token", kTlsHealthyClients,
                                         kHealthyRun, -1, tls.Client());
    state.SetIterationTime(result.seconds);
    Report(state, result);
    state.counters["relay_cpu_share"] = (relay->CpuSeconds() - cpuBefore) / result.seconds;
    state.counters["relay_peak_MB"] = relay->PeakMb();
    if (slow) {
      state.counters["slow_open_at_end"] = static_cast<double>(slow->OpenNow());
      state.counters["slow_reopened"] = static_cast<double>(slow->Reopened());
      slow.reset();
      std::this_thread::sleep_for(kAfterAttackFirst);
      state.counters["relay_after5s_MB"] = relay->RssMb();
      std::this_thread::sleep_for(kAfterAttackSecond - kAfterAttackFirst);
      state.counters["relay_after20s_MB"] = relay->RssMb();
    }
  }
}

// The relay's memory per connection at each stage of a pending handshake,
// from the growth of its resident memory with N such connections.
void BM_Tls_HandshakeCost(benchmark::State& state) {
  constexpr int kSlow = 2000;
  constexpr int kInProgress = 500;  // within the limit of handshakes holding TLS state
  constexpr int kIdle = 500;
  RelayBench& context = Context();
  std::unique_ptr<Server> relay = context.ReadyRelay(state, true);
  if (!relay) return;
  const TlsSetup& tls = context.Tls();
  const std::string hello = test::MakeClientHello();
  const auto perConnectionKb = [&relay](double beforeMb, int count) {
    return (relay->RssMb() - beforeMb) * 1024.0 / count;
  };
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    double before = relay->RssMb();
    {
      SlowConnections slow(relay->port, kSlow, 16, 10s, hello);  // one byte each, then nothing within 5 s
      std::this_thread::sleep_for(2s);
      state.counters["KB_per_hello_under_way"] = perConnectionKb(before, kSlow);
    }
    std::this_thread::sleep_for(8s);  // closed at the deadline and trimmed
    before = relay->RssMb();
    {
      StalledConnections stalled(relay->port, kInProgress, 8, hello);
      for (int i = 0; i < 30 && stalled.Answered() < kInProgress; ++i) std::this_thread::sleep_for(100ms);
      state.counters["handshakes_answered"] = static_cast<double>(stalled.Answered());
      state.counters["KB_per_handshake_in_progress"] = perConnectionKb(before, kInProgress);
    }
    std::this_thread::sleep_for(8s);
    before = relay->RssMb();
    {
      // Handshakes done, no request sent.
      std::vector<std::unique_ptr<SSL, void (*)(SSL*)>> idle;
      std::vector<int> fds;
      for (int i = 0; i < kIdle; ++i) {
        const int fd = OpenConnection(relay->port);
        if (fd < 0) continue;
        fds.push_back(fd);
        idle.emplace_back(SSL_new(tls.Client()), SSL_free);
        SSL_set_fd(idle.back().get(), fd);
        SSL_connect(idle.back().get());
      }
      std::this_thread::sleep_for(500ms);
      state.counters["KB_per_idle_tls_connection"] = perConnectionKb(before, kIdle);
      idle.clear();
      for (const int fd : fds) ::close(fd);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// 20 healthy clients (the right AppSecret), alone or beside 200 clients each
// sending a wrong AppSecret of its own, in front of FakePlatform: platform
// calls per distinct AppId and AppSecret pair.
void BM_WrongSecrets(benchmark::State& state, int attackers) {
  constexpr const char* kApp = "wx0123456789abcdef";
  const std::chrono::seconds run(attackers > 0 ? 30 : 10);
  test::FakePlatform platform;
  auto relay = std::make_unique<Server>();
  if (!relay->Start(test::ToolPath("tplpush-relay"),
                    {"--listen", "127.0.0.1:0", "--upstream", platform.BaseUrl()}, -1)) {
    return state.SkipWithError("the relay did not start");
  }
  const auto request = [kApp](const std::string& secret) {
    return "GET /gettoken.asp?APPID=" + std::string(kApp) + "&APPSECRET=" + secret +
           " HTTP/1.1\r\nHost: relay\r\n\r\n";
  };
  for (auto _ : state) {
    std::vector<std::string> wrong;
    for (int i = 0; i < attackers; ++i) wrong.push_back(request("wrong-" + std::to_string(i)));
    LoadResult attack;
    std::thread attackThread;
    if (attackers > 0) {
      attackThread = std::thread([&] { attack = RunClientsEach(relay->port, wrong, "40125", run); });
    }
    const LoadResult healthy =
        RunClients(relay->port, request("right-secret"), "access_token", kTlsHealthyClients, run);
    if (attackThread.joinable()) attackThread.join();
    state.SetIterationTime(healthy.seconds);
    Report(state, healthy);
    if (attackers > 0) {
      int calls = 0;
      int most = 0;
      for (int i = 0; i < attackers; ++i) {
        const int n = platform.CallsWithSecret("wrong-" + std::to_string(i));
        calls += n;
        most = std::max(most, n);
      }
      state.counters["wrong_requests"] = static_cast<double>(attack.requests);
      state.counters["wrong_errors"] = static_cast<double>(attack.errors);
      state.counters["wrong_p99_ms"] = attack.Percentile(0.99);
      state.counters["platform_calls_wrong"] = calls;
      state.counters["most_calls_one_pair"] = most;
    }
    state.counters["platform_calls_right"] = platform.CallsWithSecret("right-secret");
    state.counters["relay_peak_MB"] = relay->PeakMb();
  }
}

// The relay on a public address, one attack at a time beside 20 healthy
// clients in a process of their own (the bench run again with
// --healthy-clients) asking for a cached token once a second. The relay
// runs in front of FakePlatform; figures: the healthy clients' latency and
// failures, the relay's resident memory at the start, at its peak and a
// minute after the attack, and what the attack cost the platform.
enum class Attack {
  kHelloReplay20Addresses,  // 2,000 sockets replaying a fixed ClientHello from 20 addresses
  kHelloReplayOneAddress,   // the same from the healthy clients' own address
  kRotatingSecrets,         // 1,000 wrong AppSecrets of one AppId in turn
  kSilentPlatform,          // one-shot requests from 50 addresses for an account the platform never answers
  kLogNeverRead,            // the relay's log a pipe nobody reads, beside a busy client
};

constexpr const char* kExposedApp = "wx0000000000000011";
constexpr const char* kSilentApp = "wx0000000000000022";
constexpr const char* kAttackedApp = "wx0000000000000033";
constexpr int kExposedHealthy = 20;
constexpr std::chrono::seconds kExposedRun{20};
constexpr std::chrono::seconds kAfterAttack{60};

std::string TokenRequestFor(const std::string& appId, const std::string& secret, bool close = false) {
  return "GET /gettoken.asp?APPID=" + appId + "&APPSECRET=" + secret + " HTTP/1.1\r\nHost: relay\r\n" +
         (close ? "Connection: close\r\n" : "") + "\r\n";
}

std::vector<std::string> LoopbackAddresses(int third, int count) {
  std::vector<std::string> addresses;
  for (int i = 1; i <= count; ++i)
    addresses.push_back("127.0." + std::to_string(third) + "." + std::to_string(i));
  return addresses;
}

// The healthy clients' side: runs them and prints
// "requests errors p50 p99 max" on one line.
int RunHealthyClients(const std::vector<std::string>& args) {
  if (args.size() != 6) return 2;
  std::signal(SIGPIPE, SIG_IGN);  // a connection the relay closed fails a write instead
  const int port = std::atoi(args[0].c_str());
  const int clients = std::atoi(args[1].c_str());
  const std::chrono::seconds run(std::atoi(args[2].c_str()));
  const std::string& caFile = args[3];
  const std::string& source = args[4];
  const std::string& request = args[5];
  std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> tls(nullptr, SSL_CTX_free);
  if (caFile != "-") {
    tls.reset(SSL_CTX_new(TLS_client_method()));
    SSL_CTX_set_verify(tls.get(), SSL_VERIFY_PEER, nullptr);
    SSL_CTX_load_verify_locations(tls.get(), caFile.c_str(), nullptr);
  }
  const LoadResult result =
      RunPacedClients(port, request, "access_token", clients, run, std::chrono::seconds(1), tls.get(),
                      source == "-" ? std::string() : source);
  const double most =
      result.latencyMs.empty() ? 0 : *std::max_element(result.latencyMs.begin(), result.latencyMs.end());
  std::printf("%zu %zu %f %f %f\n", result.requests, result.errors, result.Percentile(0.5),
              result.Percentile(0.99), most);
  return 0;
}

void BM_Exposed(benchmark::State& state, Attack attack) {
  const bool overTls = attack == Attack::kHelloReplay20Addresses || attack == Attack::kHelloReplayOneAddress;
  test::TempDir folder;
  test::FakePlatform platform;
  const TlsSetup* tls = overTls ? &Context().Tls() : nullptr;
  std::vector<std::string> args{"--listen", "127.0.0.1:0", "--upstream", platform.BaseUrl()};
  if (tls != nullptr) {
    const std::vector<std::string> more = tls->ServerArgs();
    args.insert(args.end(), more.begin(), more.end());
  }
  // The log: nowhere, or a pipe whose reader never reads.
  std::string logFile = "/dev/null";
  int logReader = -1;
  if (attack == Attack::kLogNeverRead) {
    logFile = folder.Path("log.fifo");
    if (::mkfifo(logFile.c_str(), 0600) != 0) return state.SkipWithError("no fifo");
    logReader = ::open(logFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  Server relay;
  if (!relay.Start(test::ToolPath("tplpush-relay"), args, -1, logFile)) {
    if (logReader >= 0) ::close(logReader);
    return state.SkipWithError("the relay did not start");
  }
  const std::string healthyRequest = TokenRequestFor(kExposedApp, "right-secret");
  const LoadResult warm = RunClients(relay.port, healthyRequest, "access_token", 1, 50ms, -1,
                                     tls != nullptr ? tls->Client() : nullptr);
  if (warm.errors != 0) return state.SkipWithError("no token for the healthy clients");
  char self[4096];
  const ssize_t selfLength = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (selfLength <= 0) return state.SkipWithError("cannot find this program");
  self[selfLength] = '\0';

  for (auto _ : state) {
    state.counters["relay_start_MB"] = relay.RssMb();
    std::string healthySource = "-";
    std::unique_ptr<HelloReplay> replay;
    std::unique_ptr<OneShotRequests> oneShot;
    std::unique_ptr<RotatingRequests> rotating;
    std::atomic<bool> busyStop{false};
    std::thread busy;
    const std::string hello = test::MakeClientHello();
    switch (attack) {
      case Attack::kHelloReplay20Addresses:
        replay = std::make_unique<HelloReplay>(relay.port, 2000, LoopbackAddresses(12, 20), hello);
        break;
      case Attack::kHelloReplayOneAddress:
        healthySource = "127.0.13.1";
        replay =
            std::make_unique<HelloReplay>(relay.port, 2000, std::vector<std::string>{healthySource}, hello);
        break;
      case Attack::kRotatingSecrets: {
        std::vector<std::string> requests;
        for (int i = 0; i < 1000; ++i)
          requests.push_back(TokenRequestFor(kAttackedApp, "wrong-" + std::to_string(i), true));
        rotating = std::make_unique<RotatingRequests>(relay.port, std::move(requests));
        break;
      }
      case Attack::kSilentPlatform: {
        platform.Hold(kSilentApp);
        std::vector<std::string> requests;
        for (int i = 0; i < 3; ++i)
          requests.push_back(TokenRequestFor(kSilentApp, "silent-" + std::to_string(i), true));
        oneShot = std::make_unique<OneShotRequests>(relay.port, 1000, LoopbackAddresses(14, 50),
                                                    std::move(requests));
        break;
      }
      case Attack::kLogNeverRead:
        busy = std::thread([&] {
          // Four clients asking as fast as they can: a log line per answer.
          while (!busyStop) RunClients(relay.port, healthyRequest, "access_token", 4, 1s);
        });
        break;
    }
    std::this_thread::sleep_for(3s);  // the attack under way

    const double cpuBefore = relay.CpuSeconds();
    const auto healthyStart = std::chrono::steady_clock::now();
    test::ChildProcess healthy;
    const bool started =
        healthy.Start(self, {"--healthy-clients", std::to_string(relay.port), std::to_string(kExposedHealthy),
                             std::to_string(kExposedRun.count()), tls != nullptr ? tls->CaFile() : "-",
                             healthySource, healthyRequest});
    const std::optional<std::string> line = started ? healthy.ReadLine(kExposedRun + 60s) : std::nullopt;
    state.counters["relay_peak_MB"] = relay.PeakMb();
    state.counters["relay_cpu_share"] =
        (relay.CpuSeconds() - cpuBefore) /
        std::chrono::duration<double>(std::chrono::steady_clock::now() - healthyStart).count();
    if (replay) {
      state.counters["hellos_sent"] = static_cast<double>(replay->Hellos());
      state.counters["hellos_answered"] = static_cast<double>(replay->Answered());
    }
    if (oneShot) state.counters["one_shot_sent"] = static_cast<double>(oneShot->Sent());
    if (rotating) {
      state.counters["wrong_sent"] = static_cast<double>(rotating->Sent());
      state.counters["wrong_429"] = static_cast<double>(rotating->TooMany());
    }
    busyStop = true;
    if (busy.joinable()) busy.join();
    replay.reset();
    oneShot.reset();
    rotating.reset();
    if (attack == Attack::kRotatingSecrets) {
      int calls = 0;
      for (int i = 0; i < 1000; ++i) calls += platform.CallsWithSecret("wrong-" + std::to_string(i));
      state.counters["platform_calls_wrong"] = calls;
    }
    if (attack == Attack::kSilentPlatform)
      state.counters["platform_calls_silent"] = platform.Calls(kSilentApp);

    std::size_t requests = 0;
    std::size_t errors = 0;
    double p50 = 0;
    double p99 = 0;
    double most = 0;
    if (!line ||
        std::sscanf(line->c_str(), "%zu %zu %lf %lf %lf", &requests, &errors, &p50, &p99, &most) != 5) {
      state.SkipWithError("the healthy clients did not report");
      break;
    }
    state.SetIterationTime(static_cast<double>(kExposedRun.count()));
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["errors"] = static_cast<double>(errors);
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    state.counters["max_ms"] = most;
    std::this_thread::sleep_for(kAfterAttack);
    state.counters["relay_after60s_MB"] = relay.RssMb();
  }
  if (attack == Attack::kSilentPlatform) platform.Release(kSilentApp);
  relay.process.Stop();
  if (logReader >= 0) ::close(logReader);
}

}  // namespace
}  // namespace tplpush::bench

int main(int argc, char** argv) {
  using namespace tplpush::bench;
  if (argc > 1 && std::string(argv[1]) == "--healthy-clients") {
    return RunHealthyClients(std::vector<std::string>(argv + 2, argv + argc));
  }
  setenv("TPLPUSH_TOOLS_DIR", TPLPUSH_DEFAULT_TOOLS_DIR, 0);
  // 10,000 slow connections need as many descriptors here, and the relay as many.
  const long descriptors = RaiseDescriptorLimit();
  benchmark::Initialize(&argc, argv);
  benchmark::AddCustomContext("open_file_limit", std::to_string(descriptors));
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Each runs once and measures its own time.
  const auto once = [](benchmark::internal::Benchmark* b) {
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
  };
  once(benchmark::RegisterBenchmark("CachedToken/50healthy/alone", BM_CachedToken_Healthy50, false));
  once(benchmark::RegisterBenchmark("CachedToken/50healthy/beside2000slow", BM_CachedToken_Healthy50, true));
  once(benchmark::RegisterBenchmark("Throughput/oneCpu/floor_fixedReply", BM_Throughput_OneCpu, true));
  once(benchmark::RegisterBenchmark("Throughput/oneCpu/relay_cachedToken", BM_Throughput_OneCpu, false));
  once(benchmark::RegisterBenchmark("Tls/20healthy/alone", BM_Tls_Healthy20, 0, 1));
  once(benchmark::RegisterBenchmark("Tls/20healthy/beside2000slowHandshakes", BM_Tls_Healthy20, 2000, 16));
  once(benchmark::RegisterBenchmark("Tls/20healthy/beside10000slowHandshakes", BM_Tls_Healthy20, 10000, 64));
  once(benchmark::RegisterBenchmark("Tls/handshakeCost", BM_Tls_HandshakeCost));
  once(benchmark::RegisterBenchmark("WrongSecrets/20healthy/alone", BM_WrongSecrets, 0));
  once(benchmark::RegisterBenchmark("WrongSecrets/20healthy/beside200wrongSecrets", BM_WrongSecrets, 200));
  once(benchmark::RegisterBenchmark("Exposed/20healthyTls/helloReplay2000sockets20addresses", BM_Exposed,
                                    Attack::kHelloReplay20Addresses));
  once(benchmark::RegisterBenchmark("Exposed/20healthyTls/helloReplay2000socketsTheirAddress", BM_Exposed,
                                    Attack::kHelloReplayOneAddress));
  once(benchmark::RegisterBenchmark("Exposed/20healthy/rotating1000secrets", BM_Exposed,
                                    Attack::kRotatingSecrets));
  once(benchmark::RegisterBenchmark("Exposed/20healthy/silentPlatformOneShot50addresses", BM_Exposed,
                                    Attack::kSilentPlatform));
  once(benchmark::RegisterBenchmark("Exposed/20healthy/logPipeNeverRead", BM_Exposed, Attack::kLogNeverRead));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
