// The relay's command line.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tplpush::relay {

struct Options {
  std::string host = "127.0.0.1";
  int port = 8765;
  std::string upstream = "https://api.weixin.qq.com";
  std::optional<std::string> caFile;
  std::optional<std::string> certFile;
  std::optional<std::string> keyFile;
  std::chrono::milliseconds upstreamTimeout{15000};
  std::chrono::milliseconds refusalLifetime{60000};  // how long a refusal is answered from memory
  int handshakesPerSecond = 32;                      // new TLS handshakes per client address
  bool help = false;
};

// Parses the arguments after the program name; nullopt and `error` on a mistake.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

std::string UsageText();

}  // namespace tplpush::relay
