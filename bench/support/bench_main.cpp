/*
 * Wraps a benchmark program's main(): sets up libcurl, registers and runs the selected benchmarks,
 * then tears libcurl down.
 */
#include "bench/support/bench_main.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>

namespace tplpush::bench {

int RunBenchmarkMain(int argc, char** argv, const char* toolsDir, const std::function<void()>& registerAll) {
  // Overwrite flag 0 keeps any TPLPUSH_TOOLS_DIR already in the environment.
  setenv("TPLPUSH_TOOLS_DIR", toolsDir, 0);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}

}  // namespace tplpush::bench
