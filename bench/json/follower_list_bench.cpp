// Reading a follower list: parse the reply, count the openids, read each one.
// The floor is the same work done by a native JSON library.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "bench/json/replies.h"
#include "json/json_document.h"

namespace tplpush {
namespace {

constexpr int kFollowers = 10000;

// Reads the follower list reply with `readOpenids`, which returns how many
// openids it read and their bytes in all, on every iteration.
template <typename ReadOpenids>
void MeasureFollowerList(benchmark::State& state, ReadOpenids readOpenids) {
  const std::string reply = bench::FollowerListReply(kFollowers);
  for (auto _ : state) {
    std::size_t bytes = 0;
    const int n = readOpenids(reply, bytes);
    if (n != kFollowers || bytes != 28u * kFollowers) state.SkipWithError("wrong result");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.size()));
}

void BM_FollowerList_JsonDocument(benchmark::State& state) {
  MeasureFollowerList(state, [](const std::string& reply, std::size_t& bytes) {
    json::JsonDocument doc;
    doc.Parse(reply);
    const int n = doc.GetCount("data.openid");
    for (int i = 0; i < n; ++i) bytes += doc.GetElementText(i, "data.openid").size();
    return n;
  });
}
BENCHMARK(BM_FollowerList_JsonDocument)->Unit(benchmark::kMillisecond);

void BM_FollowerList_NativeFloor(benchmark::State& state) {
  MeasureFollowerList(state, [](const std::string& reply, std::size_t& bytes) {
    const nlohmann::json doc = nlohmann::json::parse(reply, nullptr, false);
    const auto& ids = doc["data"]["openid"];
    const int n = static_cast<int>(ids.size());
    for (int i = 0; i < n; ++i) bytes += ids[i].get<std::string>().size();
    return n;
  });
}
BENCHMARK(BM_FollowerList_NativeFloor)->Unit(benchmark::kMillisecond);

// The two halves of the document's run, apart.
void BM_FollowerList_ParseOnly(benchmark::State& state) {
  const std::string reply = bench::FollowerListReply(kFollowers);
  for (auto _ : state) {
    json::JsonDocument doc;
    benchmark::DoNotOptimize(doc.Parse(reply));
  }
}
BENCHMARK(BM_FollowerList_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_FollowerList_ElementReads(benchmark::State& state) {
  json::JsonDocument doc;
  doc.Parse(bench::FollowerListReply(kFollowers));
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (int i = 0; i < kFollowers; ++i) bytes += doc.GetElementText(i, "data.openid").size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kFollowers);
}
BENCHMARK(BM_FollowerList_ElementReads)->Unit(benchmark::kMillisecond);

// What every document pays once: its engine, with the embedded script (after
// the first, a kept engine that the last document gave back).
void BM_FreshEngine(benchmark::State& state) {
  for (auto _ : state) {
    json::JsonDocument doc;
    benchmark::DoNotOptimize(doc.ToJson());
  }
}
BENCHMARK(BM_FreshEngine)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tplpush
