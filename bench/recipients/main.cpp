// Remarks and tags of 100,000 followers, and the import of a 100,000-row
// CSV file, each beside its floor. No window is involved.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>

namespace tplpush::bench {
void RegisterRemarksBenchmarks();
void RegisterImportBenchmarks();
}  // namespace tplpush::bench

int main(int argc, char** argv) {
  setenv("TPLPUSH_TOOLS_DIR", TPLPUSH_DEFAULT_TOOLS_DIR, 0);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tplpush::bench::RegisterRemarksBenchmarks();
  tplpush::bench::RegisterImportBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
