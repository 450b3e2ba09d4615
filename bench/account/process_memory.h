#pragma once
// The process's own memory, as the kernel counts it.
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

}  // namespace tplpush::bench
