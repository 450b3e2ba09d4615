// Import of a 100,000-row, 5-column .xlsx workbook as a spreadsheet program
// writes it: text in shared strings, a date-time and an amount through their
// number formats; beside openpyxl's read-only mode reading the same file
// (Debian: python3-openpyxl; left out where it is not installed).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "account/follower_import.h"
#include "tests/support/child_process.h"
#include "tests/support/spreadsheet_files.h"
#include "tests/support/temp_dir.h"

namespace tplpush::bench {
namespace {

// Writes one .xlsx workbook the first time it is needed. The header row points at shared strings 0
// to 4. Each data row adds its openid, name and order number as new shared strings, and writes its
// date-time and amount as number cells with cell styles. The workbook is then read in two ways.
// ImportFollowerFile is timed directly. A python3 openpyxl script reports its own read time, which
// becomes the iteration time.
constexpr int kRows = 100000;

struct XlsxFile {
  test::TempDir folder{"tplpush-xlsx-bench"};
  std::string path;
};

const XlsxFile& SharedFile() {
  static const std::unique_ptr<XlsxFile> file = [] {
    auto f = std::make_unique<XlsxFile>();
    test::XlsxBook book;
    // The last argument of NumberCell indexes this list: column D uses entry 1 and column E uses
    // entry 2.
    book.cellStyles = {0, 22, 4};
    book.sharedStrings = {"openid", "姓名", "单号", "下单时间", "金额"};
    // Header cells A1 to E1 point at shared strings 0 to 4, which are the five headings above.
    std::string rows = R"(<row r="1">)";
    for (int c = 0; c < 5; ++c)
      rows += R"(<c r=")" + std::string(1, static_cast<char>('A' + c)) + R"(1" t="s"><v>)" +
              std::to_string(c) + "</v></c>";
    rows += "</row>";
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
    for (int i = 0; i < kRows; ++i) {
      std::string openid = "oXls";
      // The openid uses the same mixing scheme as the CSV benchmark, with the prefix "oXls".
      for (int k = 0, v = i; k < 24; ++k, v = v / 64 + k * 7) openid += kAlphabet[(v + k * 13) % 64];
      const std::string r = std::to_string(i + 2);
      // Appends the text and returns its index as text. The first data row's openid gets index 5,
      // because five headings come before it.
      const auto shared = [&](const std::string& text) {
        book.sharedStrings.push_back(text);
        return std::to_string(book.sharedStrings.size() - 1);
      };
      rows += R"(<row r=")" + r + R"("><c r="A)" + r + R"(" t="s"><v>)" + shared(openid) +
              R"(</v></c><c r="B)" + r + R"(" t="s"><v>)" + shared("张三" + std::to_string(i)) +
              R"(</v></c><c r="C)" + r + R"(" t="s"><v>)" + shared("SF" + std::to_string(1000000 + i)) +
              R"(</v></c>)" + test::NumberCell("D" + r, std::to_string(46371 + i % 300) + ".39583333334", 1) +
              test::NumberCell("E" + r, std::to_string(i % 1000) + ".5", 2) + "</row>";
    }
    book.sheets.push_back({.name = "名单", .rowsXml = std::move(rows)});
    f->path = f->folder.Path("list.xlsx");
    // If writing fails, the path is cleared, so the import then fails its check and the benchmark
    // is reported as skipped.
    if (!test::WriteXlsx(f->path, book)) f->path.clear();
    return f;
  }();
  return *file;
}

void BM_ImportXlsx(benchmark::State& state) {
  const XlsxFile& file = SharedFile();
  for (auto _ : state) {
    const account::FollowerFile imported = account::ImportFollowerFile(file.path);
    if (imported.followers.size() != kRows || !imported.problems.empty() || imported.error)
      state.SkipWithError("the rows did not all import");
    benchmark::DoNotOptimize(imported);
  }
}

// openpyxl timed by the script itself, from opening the workbook to its
// last row read, so that starting Python is not counted against it.
void BM_OpenpyxlReadOnly(benchmark::State& state) {
  const XlsxFile& file = SharedFile();
  for (auto _ : state) {
    test::ChildProcess python;
    if (!python.Start("/usr/bin/python3", {TPLPUSH_OPENPYXL_SCRIPT, file.path})) {
      state.SkipWithError("python3 did not start");
      break;
    }
    // The script is expected to print one line: the seconds it took, then the number of rows it
    // read.
    const std::optional<std::string> line = python.ReadLine(std::chrono::minutes(5));
    if (!line) {
      state.SkipWithError("openpyxl did not read the file (is python3-openpyxl installed?)");
      break;
    }
    std::istringstream said(*line);
    double seconds = 0;
    int rows = 0;
    said >> seconds >> rows;
    // kRows + 1 because openpyxl also counts the header row.
    if (rows != kRows + 1) state.SkipWithError("openpyxl read another number of rows");
    // The iteration is timed by the script's own figure, not by the time spent waiting for the
    // child process.
    state.SetIterationTime(seconds);
  }
}

}  // namespace

void RegisterXlsxImportBenchmarks() {
  benchmark::RegisterBenchmark("ImportFollowerFile/100000x5/xlsx", BM_ImportXlsx)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("OpenpyxlReadOnly/100000x5/xlsx", BM_OpenpyxlReadOnly)
      ->UseManualTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace tplpush::bench
