#pragma once
// The benchmark groups, registered on one shared context.
namespace tplpush::bench {

class BenchContext;

void RegisterFollowerListBenchmarks(BenchContext& context);
void RegisterFollowerPagesBenchmarks(BenchContext& context);
void RegisterPushAllBenchmarks(BenchContext& context);

}  // namespace tplpush::bench
