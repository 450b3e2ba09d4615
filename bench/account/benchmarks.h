#pragma once
// The benchmark groups, registered on one shared context.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace tplpush::bench {

class BenchContext;

void RegisterFollowerListBenchmarks(BenchContext& context);
void RegisterFollowerPagesBenchmarks(BenchContext& context);
void RegisterPushAllBenchmarks(BenchContext& context);
void RegisterImportBenchmarks(BenchContext& context);

// Registers `run` on `context` as `name`: `iterations` runs, timed by the
// wall clock, in milliseconds; with `connections`, a run for each count.
inline void RegisterOnContext(const char* name, void (*run)(benchmark::State&, BenchContext&),
                              BenchContext& context, int iterations,
                              const std::vector<int64_t>& connections = {}) {
  benchmark::internal::Benchmark* benchmark = benchmark::RegisterBenchmark(name, run, std::ref(context));
  if (!connections.empty()) benchmark->ArgName("connections");
  for (const int64_t count : connections) benchmark->Arg(count);
  benchmark->Iterations(iterations)->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace tplpush::bench
