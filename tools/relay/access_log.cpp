#include "tools/relay/access_log.h"

#include <unistd.h>

#include <cctype>

namespace tplpush::relay {

std::string LoggedAppId(std::string_view appId) {
  if (appId.size() != 18 || appId.substr(0, 2) != "wx") return "-";
  for (const char c : appId.substr(2)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return "-";
  }
  return std::string(appId);
}

std::string LogLine(std::time_t time, std::string_view clientAddress, std::string_view appId,
                    std::string_view outcome) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string line = stamp;
  line += ' ';
  line += clientAddress.empty() ? std::string_view("-") : clientAddress;
  line += " appid=";
  line += LoggedAppId(appId);
  line += ' ';
  line += outcome;
  line += '\n';
  return line;
}

void WriteLog(std::string_view clientAddress, std::string_view appId, std::string_view outcome) {
  const std::string line = LogLine(std::time(nullptr), clientAddress, appId, outcome);
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (n <= 0) break;  // a log that cannot be written does not stop serving
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace tplpush::relay
