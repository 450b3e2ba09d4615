// Helpers shared by the helper-server tests.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tplpush::test {

// Sends `request` as is to 127.0.0.1:`port`, half-closes unless told not
// to, and returns all the server wrote until it closed ("" when the
// connection failed). Without the half-close the request should ask for
// "Connection: close".
std::string RawExchange(int port, const std::string& request, bool halfClose = true);

// The body parsed as JSON keeping member order; a discarded value when it is not JSON.
nlohmann::ordered_json ParseOrdered(const std::string& body);

// True when `errmsg` is `text` followed by " rid: " and a request id.
bool IsPlatformMessage(const std::string& errmsg, const std::string& text);

// A command line of a helper server and the exit code it ends with.
struct CommandLineCase {
  std::vector<std::string> args;
  int exitCode;
};

// Runs `tool` from TPLPUSH_TOOLS_DIR, its standard error to `stderrFile`:
// --help exits 0 and prints every one of `helpNames`, an unknown option
// exits 2, and each of `mistakes` exits with its code (one that exits 0 also
// prints the help names).
void ExpectCommandLines(const std::string& tool, const std::vector<std::string>& helpNames,
                        const std::vector<CommandLineCase>& mistakes, const std::string& stderrFile);

}  // namespace tplpush::test
