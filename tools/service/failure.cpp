/*
 * Writes failure lines to standard error and hands back the exit code, so callers can return the
 * result straight from main.
 */
#include "tools/service/failure.h"

#include <iostream>

namespace tplpush::tools {

int ReportFailure(const std::string& program, const std::string& message) {
  std::cerr << program << ": " << message << '\n';
  return kExitFailed;
}

int ReportUsageError(const std::string& program, const std::string& message) {
  std::cerr << program << ": " << message << "\nTry " << program << " --help\n";
  return kExitUsage;
}

std::string ListenFailure(const std::string& host, int port) {
  // An IPv6 host appears here without brackets.
  return "cannot listen on " + host + ":" + std::to_string(port);
}

}  // namespace tplpush::tools
