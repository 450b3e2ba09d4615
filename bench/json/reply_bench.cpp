// Reading the platform's answer to one template message: parse the short
// reply, read errmsg, clear. The push to every follower does this once per
// message, so a document's own set-up counts as much as its work.
#include <benchmark/benchmark.h>

#include <string>

#include "json/json_document.h"

namespace tplpush {
namespace {

constexpr const char* kSendReply = R"({"errcode":0,"errmsg":"ok","msgid":200228332})";

void BM_SendReply(benchmark::State& state) {
  const Text reply = kSendReply;
  for (auto _ : state) {
    json::JsonDocument doc;
    doc.Parse(reply);
    const Text errmsg = doc.GetText("errmsg");
    if (errmsg != "ok") state.SkipWithError("wrong result");
    doc.Clear();
  }
}
BENCHMARK(BM_SendReply)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tplpush
