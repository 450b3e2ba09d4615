// Page "推送记录" read back: a folder with the record of a 100,000-message
// push (as PushRecord writes it, UTF-8 with Chinese remarks), summarised as
// the page lists it (read, and known from the listing before) and its
// followers not accepted found.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>

#include "account/push_history.h"
#include "account/push_record.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace tplpush::bench {
namespace {

constexpr int kLines = 100000;

struct RecordFolder {
  test::TempDir dir{"tplpush-history-bench"};
  std::string folder;
  std::string record;
};

// One line in ten refused, one in a hundred not sent.
const RecordFolder& SharedFolder() {
  static const std::unique_ptr<RecordFolder> shared = [] {
    auto f = std::make_unique<RecordFolder>();
    f->folder = account::PushRecordFolder(f->dir.Path("set.ini"));
    const std::time_t start = std::time(nullptr);
    account::PushRecord record =
        account::PushRecord::ForPush(f->folder, start, text::Utf8ToGbk("会员积分变动提醒"), "TPL", kLines);
    const Text accepted = account::OutcomeWord(account::PushOutcomeKind::kAccepted);
    const Text refused = account::OutcomeWord(account::PushOutcomeKind::kRefused);
    const Text notSent = account::OutcomeWord(account::PushOutcomeKind::kNotSent);
    const Text remark = text::Utf8ToGbk("张三 VIP客户");
    const Text time = account::RecordTime(start);
    for (int i = 0; i < kLines; ++i) {
      const bool refusal = i % 10 == 3;
      record.Append({.time = time,
                     .row = std::to_string(i + 1),
                     .openid = "oHist" + std::to_string(1000000 + i) + "abcdefghijklmnopq",
                     .remark = remark,
                     .templateId = "TPL",
                     .outcome = i % 100 == 7 ? notSent
                                : refusal    ? refused
                                             : accepted,
                     .errcode = refusal ? "43004" : "0",
                     .errmsg = refusal ? "require subscribe rid: 6761f0a2-1b2c3d4e" : "ok",
                     .msgid = std::to_string(3000000000LL + i)});
    }
    f->record = record.path();
    return f;
  }();
  return *shared;
}

void BM_ListPushRecords(benchmark::State& state) {
  const RecordFolder& f = SharedFolder();
  for (auto _ : state) {
    const std::vector<account::PushRecordSummary> records = account::ListPushRecords(f.folder);
    if (records.size() != 1 || records[0].sent != kLines) state.SkipWithError("the record did not read");
    benchmark::DoNotOptimize(records);
  }
}

// The page shown again with nothing pushed since: the listing before is
// kept, so the file is not read again.
void BM_ListPushRecordsUnchanged(benchmark::State& state) {
  const RecordFolder& f = SharedFolder();
  const std::vector<account::PushRecordSummary> known = account::ListPushRecords(f.folder);
  for (auto _ : state) {
    const std::vector<account::PushRecordSummary> records = account::ListPushRecords(f.folder, known);
    if (records.size() != 1 || records[0].sent != kLines) state.SkipWithError("the record did not read");
    benchmark::DoNotOptimize(records);
  }
}

void BM_ReadUnsuccessful(benchmark::State& state) {
  const RecordFolder& f = SharedFolder();
  for (auto _ : state) {
    const std::optional<account::UnsuccessfulFollowers> followers = account::ReadUnsuccessful(f.record);
    if (!followers || followers->refused.size() != kLines / 10 || followers->notSent.size() != kLines / 100)
      state.SkipWithError("the followers were not all found");
    benchmark::DoNotOptimize(followers);
  }
}

}  // namespace

void RegisterHistoryBenchmarks() {
  benchmark::RegisterBenchmark("ListPushRecords/100000", BM_ListPushRecords)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ListPushRecords/100000/unchanged", BM_ListPushRecordsUnchanged)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ReadUnsuccessful/100000", BM_ReadUnsuccessful)->Unit(benchmark::kMillisecond);
}

}  // namespace tplpush::bench
