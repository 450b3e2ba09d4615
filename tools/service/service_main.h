#pragma once
// The main program the helper servers share: the command line read, --help
// answered, the server run, and every way it ends reported as failure.h says.
#include <signal.h>

#include <exception>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/service/failure.h"

namespace tplpush::tools {

// Reads `argv` with `parse` (which sets its error text on a mistake): a
// mistake is reported as a usage error, --help prints `usage`, anything else
// goes to `run`, whose exception is reported as a failure. SIGPIPE is
// ignored throughout: a client that goes away is the server's to notice.
template <typename Options>
int ServiceMain(const std::string& program, int argc, char** argv,
                std::optional<Options> (*parse)(const std::vector<std::string>& args, std::string& error),
                std::string (*usage)(), const std::function<int(const Options&)>& run) {
  signal(SIGPIPE, SIG_IGN);
  std::string error;
  const std::optional<Options> options = parse(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) return ReportUsageError(program, error);
  if (options->help) {
    std::cout << usage();
    return 0;
  }
  try {
    return run(*options);
  } catch (const std::exception& e) {
    return ReportFailure(program, e.what());
  }
}

}  // namespace tplpush::tools
