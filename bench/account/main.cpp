// The account benchmarks run on the real window on Qt's offscreen platform,
// with the message pump installed as at startup; every push is confirmed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "app/request_pumps.h"
#include "bench/account/bench_context.h"
#include "bench/account/benchmarks.h"
#include "tests/support/push_confirmer.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("TPLPUSH_TOOLS_DIR", TPLPUSH_DEFAULT_TOOLS_DIR, 0);
  QApplication application(argc, argv);
  tplpush::app::InstallRequestPumps();
  const tplpush::test::PushConfirmer confirmer;

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tplpush::bench::BenchContext context;
  tplpush::bench::RegisterFollowerListBenchmarks(context);
  tplpush::bench::RegisterFollowerPagesBenchmarks(context);
  tplpush::bench::RegisterPushAllBenchmarks(context);
  tplpush::bench::RegisterImportBenchmarks(context);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
