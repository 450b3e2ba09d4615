// The sandbox's command line.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tplpush::sandbox {

struct Options {
  std::string host = "127.0.0.1";
  int port = 8766;
  std::optional<std::string> accountFile;
  std::optional<std::size_t> followers;
  bool tls = false;                     // throwaway certificate
  std::optional<std::string> certFile;  // with keyFile: this certificate
  std::optional<std::string> keyFile;
  std::optional<std::string> caOut;
  std::optional<std::string> recordFile;
  std::chrono::milliseconds latency{0};
  bool anyFieldValues = false;  // take any text in a template field
  bool help = false;
};

// Parses the arguments after the program name. On a mistake returns
// nullopt and says what is wrong in `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

std::string UsageText();

}  // namespace tplpush::sandbox
