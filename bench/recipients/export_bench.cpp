// 100,000 followers with remarks, tags and three values of their own written
// out as page 名单's "导出…" writes them, to .xlsx and to CSV. The goal: the
// .xlsx in under 2 s.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "account/follower_export.h"
#include "account/roster.h"
#include "account/table_export.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace tplpush::bench {
namespace {

// Builds one roster of 100,000 followers the first time it is needed, then times turning it into a
// table with FollowersTable and writing that table with WriteExportTable. The two benchmarks run
// the same Export routine and differ only in the file name they pass. Each iteration writes over
// the same path in a temporary folder.
constexpr std::size_t kFollowers = 100000;

struct Followers {
  account::Roster roster;
  // Every follower carries both tag ids 2 and 100, so each exported row looks up both of these
  // names.
  std::map<long, Text> tagNames{{2, text::Utf8ToGbk("星标组")}, {100, text::Utf8ToGbk("老客户")}};
  std::vector<std::size_t> all;
};

const Followers& SharedFollowers() {
  // The lambda runs once, on the first call, and the result is kept in a static. Export calls this
  // before its timed loop, so building the roster is never part of a measured iteration.
  static const std::unique_ptr<Followers> shared = [] {
    auto f = std::make_unique<Followers>();
    std::vector<account::Follower> followers;
    followers.reserve(kFollowers);
    const Text remark = text::Utf8ToGbk("张三 VIP客户");
    const Text district = text::Utf8ToGbk("朝阳区");
    // For i = 1000 the openid is "oExp1001000abcdefghijklmnopqr" and the values are "A-1000", the
    // district and "3.50", since 1000 % 997 = 3.
    for (std::size_t i = 0; i < kFollowers; ++i)
      followers.push_back({.openid = "oExp" + std::to_string(1000000 + i) + "abcdefghijklmnopqr",
                           .remark = remark,
                           .tagIds = {2, 100},
                           .values = {"A-" + std::to_string(i), district, std::to_string(i % 997) + ".50"}});
    // The three headings line up with the three entries in each follower's values.
    f->roster.Replace(std::move(followers),
                      {text::Utf8ToGbk("单号"), text::Utf8ToGbk("区"), text::Utf8ToGbk("金额")});
    f->all.resize(kFollowers);
    // all holds the indices 0 to 99,999, so the table covers every follower in roster order.
    std::iota(f->all.begin(), f->all.end(), std::size_t{0});
    return f;
  }();
  return *shared;
}

void Export(benchmark::State& state, const char* name) {
  const Followers& f = SharedFollowers();
  test::TempDir dir("tplpush-export-bench");
  const std::string path = dir.Path(name);
  for (auto _ : state) {
    // If WriteExportTable returns a result that converts to true, the run is reported as failed.
    if (account::WriteExportTable(path, account::FollowersTable(f.roster, f.all, f.tagNames)))
      state.SkipWithError("the export failed");
  }
  state.counters["followers"] = static_cast<double>(kFollowers);
}

void BM_ExportFollowersXlsx(benchmark::State& state) { Export(state, "followers.xlsx"); }
void BM_ExportFollowersCsv(benchmark::State& state) { Export(state, "followers.csv"); }

}  // namespace

void RegisterExportBenchmarks() {
  benchmark::RegisterBenchmark("ExportFollowers/100000/xlsx", BM_ExportFollowersXlsx)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  benchmark::RegisterBenchmark("ExportFollowers/100000/csv", BM_ExportFollowersCsv)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
}

}  // namespace tplpush::bench
