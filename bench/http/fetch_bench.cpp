// One small HTTPS request to a server on 127.0.0.1, as a push to many
// followers makes them: HttpFetchObject keeps its connection and TLS session
// from call to call; HttpFetch shakes hands anew for every call.
#include <benchmark/benchmark.h>

#include "http/http_fetch.h"
#include "http/http_fetch_object.h"
#include "tests/http/tls_server.h"

namespace tplpush::http {
namespace {

using test::HttpsServer;
using test::TempDir;
using test::TestCertificates;

struct Setup {
  TempDir dir;
  TestCertificates certificates = TestCertificates::Make(dir, "bench", {"127.0.0.1"});
  HttpsServer server{certificates};
};

void BM_HttpFetchObjectKeptConnection(benchmark::State& state) {
  Setup setup;
  HttpRequestObject object;
  for (auto _ : state) {
    Bytes body = HttpFetchObject(setup.server.Url("/"), {.method = Method::kPost,
                                                         .bodyText = "{}",
                                                         .requestObject = &object,
                                                         .extraCaFile = setup.certificates.caFile});
    if (body.empty()) state.SkipWithError("request failed");
  }
  state.counters["connections"] = setup.server.connections();
}
BENCHMARK(BM_HttpFetchObjectKeptConnection)->Unit(benchmark::kMillisecond);

void BM_HttpFetchObjectResumedSession(benchmark::State& state) {
  Setup setup;
  HttpRequestObject object;
  for (auto _ : state) {
    // The server closes each connection; the next one resumes the session.
    Bytes body = HttpFetchObject(setup.server.Url("/close"),
                                 {.requestObject = &object, .extraCaFile = setup.certificates.caFile});
    if (body.empty()) state.SkipWithError("request failed");
  }
}
BENCHMARK(BM_HttpFetchObjectResumedSession)->Unit(benchmark::kMillisecond);

void BM_HttpFetchNewConnection(benchmark::State& state) {
  Setup setup;
  for (auto _ : state) {
    Text body = HttpFetch(setup.server.Url("/"), {.extraCaFile = setup.certificates.caFile});
    if (body.empty()) state.SkipWithError("request failed");
  }
}
BENCHMARK(BM_HttpFetchNewConnection)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tplpush::http
