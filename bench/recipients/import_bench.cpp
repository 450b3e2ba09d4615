// Import of a 100,000-row, 5-column CSV file in GB18030 (as a spreadsheet on
// Chinese Windows saves it), beside libcsv alone reading the same file.
#include <benchmark/benchmark.h>
#include <csv.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "account/follower_import.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace tplpush::bench {
namespace {

// Writes one CSV file the first time it is needed: a header and 100,000 rows built as UTF-8 and
// converted with Utf8ToGbk. Two benchmarks then read that file. In the first, libcsv only counts
// fields and records. In the second, ImportFollowerFile reads it. Both check their counts on every
// iteration.
constexpr int kRows = 100000;

struct CsvFile {
  test::TempDir folder{"tplpush-import-bench"};
  std::string path;
};

const CsvFile& SharedFile() {
  static const std::unique_ptr<CsvFile> file = [] {
    auto f = std::make_unique<CsvFile>();
    // Rows end in CRLF. The address is quoted because it contains a comma, so a reader must honour
    // the quotes to see five fields and not six.
    std::string utf8 = "openid,姓名,单号,金额,地址\r\n";
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
    for (int i = 0; i < kRows; ++i) {
      std::string openid = "oImp";
      // The 24 characters come from mixing i and k. For i = 0, k = 0 picks index 0 ('A'). Then ++k
      // makes v = 0/64 + 7 = 7, which picks index (7+13)%64 = 20 ('U').
      for (int k = 0, v = i; k < 24; ++k, v = v / 64 + k * 7) openid += kAlphabet[(v + k * 13) % 64];
      utf8 += openid + ",张三" + std::to_string(i) + ",SF" + std::to_string(1000000 + i) + ",¥" +
              std::to_string(i % 1000) + ".50,\"北京市朝阳区, 建国路" + std::to_string(i % 300) + "号\"\r\n";
    }
    // File writes the converted bytes into the temporary folder and returns the path that is kept
    // here.
    f->path = f->folder.File("list.csv", text::Utf8ToGbk(utf8));
    return f;
  }();
  return *file;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The file is read inside the timed loop, so this floor pays for the file read just as the
  // import does.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Counts {
  std::size_t fields = 0;
  std::size_t records = 0;
};

void BM_CsvParserAlone(benchmark::State& state) {
  const CsvFile& file = SharedFile();
  for (auto _ : state) {
    const std::string bytes = ReadAll(file.path);
    csv_parser parser;
    csv_init(&parser, 0);
    Counts counts;
    // The callbacks only count. No field is copied, which keeps this a lower bound on parsing.
    csv_parse(
        &parser, bytes.data(), bytes.size(),
        [](void*, std::size_t, void* c) { ++static_cast<Counts*>(c)->fields; },
        [](int, void* c) { ++static_cast<Counts*>(c)->records; }, &counts);
    // csv_fini hands over any field or record still pending at the end of input, so it gets the
    // same counters.
    csv_fini(
        &parser, [](void*, std::size_t, void* c) { ++static_cast<Counts*>(c)->fields; },
        [](int, void* c) { ++static_cast<Counts*>(c)->records; }, &counts);
    csv_free(&parser);
    // kRows + 1 because the header line is a record too.
    if (counts.records != kRows + 1) state.SkipWithError("wrong record count");
    benchmark::DoNotOptimize(counts);
  }
}

void BM_ImportFollowerFile(benchmark::State& state) {
  const CsvFile& file = SharedFile();
  for (auto _ : state) {
    const account::FollowerFile imported = account::ImportFollowerFile(file.path);
    // The import is expected to leave the header out, giving exactly kRows followers and no
    // problems.
    if (imported.followers.size() != kRows || !imported.problems.empty())
      state.SkipWithError("the rows did not all import");
    benchmark::DoNotOptimize(imported);
  }
}

}  // namespace

void RegisterImportBenchmarks() {
  benchmark::RegisterBenchmark("CsvParserAlone/100000x5/gb18030", BM_CsvParserAlone)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ImportFollowerFile/100000x5/gb18030", BM_ImportFollowerFile)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace tplpush::bench
