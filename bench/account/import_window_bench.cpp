// A file of 100,000 followers with four values each (GB18030 CSV, as Excel
// on Chinese Windows saves it) imported into the window: the time from the
// file to the rows shown, and the process's resident memory with the roster
// and the window holding them. Run it alone (--benchmark_filter=Import) for
// a peak that belongs to it only.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <fstream>
#include <string>

#include "account/operations.h"
#include "app/main_window.h"
#include "app/main_window_port.h"
#include "app/report_list_view.h"
#include "app/window_ops.h"
#include "bench/account/bench_context.h"
#include "bench/account/benchmarks.h"
#include "bench/account/process_memory.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace tplpush::bench {
namespace {

constexpr int kRows = 100000;

std::string Openid(int i) {
  std::string digits = std::to_string(i);
  return "oTPLPUSH" + std::string(20 - digits.size(), '0') + digits;  // 28 characters
}

// The file: openid, 姓名, 单号, 金额, 城市.
void WriteFollowerFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << text::Utf8ToGbk("openid,姓名,单号,金额,城市\r\n");
  const std::string name = text::Utf8ToGbk("张三");
  const std::string city = text::Utf8ToGbk("北京市朝阳区");
  for (int i = 0; i < kRows; ++i)
    out << Openid(i) << ',' << name << i << ",SO2026" << i << ',' << (i % 1000) << ".50," << city << "\r\n";
}

void BM_ImportIntoWindow(benchmark::State& state, BenchContext& context) {
  test::TempDir dir("tplpush-import-bench");
  const std::string path = dir.Path("followers.csv");
  WriteFollowerFile(path);
  app::MainWindowPort port(context.window());
  for (auto _ : state) {
    account::ImportFollowers(port, context.session(), path);
    QCoreApplication::processEvents();
  }
  auto* list = context.window().超级列表框1;
  if (app::ListRowCount(list) != kRows || app::ListCell(list, kRows - 1, 1) != Openid(kRows - 1)) {
    state.SkipWithError("the import did not show every row");
    return;
  }
  state.counters["rows"] = kRows;
  state.counters["columns"] = list->columnCount();
  ReportResidentMemory(state);
}

}  // namespace

void RegisterImportBenchmarks(BenchContext& context) {
  RegisterOnContext("Import/csv_100k_x4_values", BM_ImportIntoWindow, context, 3);
}

}  // namespace tplpush::bench
