#pragma once
// The process's own memory, as the kernel counts it.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace tplpush::bench {

// A line of /proc/self/status in MiB ("VmHWM", "VmRSS"); 0 when unknown.
inline double StatusMiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  }
  return 0;
}

// The process's peak and present resident memory as the benchmark's
// counters "peak_rss_mib" and "rss_mib".
inline void ReportResidentMemory(benchmark::State& state) {
  state.counters["peak_rss_mib"] = StatusMiB("VmHWM");
  state.counters["rss_mib"] = StatusMiB("VmRSS");
}

}  // namespace tplpush::bench
