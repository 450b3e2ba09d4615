// Remarks and tags of 100,000 followers, and the import of a 100,000-row
// CSV file, each beside its floor, the import of a 100,000-row .xlsx
// workbook, a 100,000-line push record read back, and 100,000 followers
// exported. No window is involved.
#include "bench/support/bench_main.h"

namespace tplpush::bench {
void RegisterRemarksBenchmarks();
void RegisterImportBenchmarks();
void RegisterXlsxImportBenchmarks();
void RegisterHistoryBenchmarks();
void RegisterExportBenchmarks();
}  // namespace tplpush::bench

int main(int argc, char** argv) {
  return tplpush::bench::RunBenchmarkMain(argc, argv, TPLPUSH_DEFAULT_TOOLS_DIR, [] {
    tplpush::bench::RegisterRemarksBenchmarks();
    tplpush::bench::RegisterImportBenchmarks();
    tplpush::bench::RegisterXlsxImportBenchmarks();
    tplpush::bench::RegisterHistoryBenchmarks();
    tplpush::bench::RegisterExportBenchmarks();
  });
}
