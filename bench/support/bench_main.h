#pragma once
// The main() of a benchmark program that starts the helper servers and
// talks through libcurl.
#include <functional>

namespace tplpush::bench {

// Looks for the helper servers in `toolsDir` unless TPLPUSH_TOOLS_DIR names
// another folder, sets up libcurl, lets `registerAll` register the
// benchmarks and runs those the command line asks for. Gives main()'s
// exit status.
int RunBenchmarkMain(int argc, char** argv, const char* toolsDir, const std::function<void()>& registerAll);

}  // namespace tplpush::bench
