/*
 * Builds the URL a helper server announces and prints the announcement line.
 */
#include "tools/service/service_url.h"

namespace tplpush::tools {

std::string ServiceUrl(const std::string& host, int port, bool tls) {
  // Any colon marks an IPv6 literal, so "::1" becomes "[::1]".
  const std::string urlHost = host.find(':') == std::string::npos ? host : "[" + host + "]";
  return (tls ? "https://" : "http://") + urlHost + ":" + std::to_string(port);
}

void AnnounceListening(std::ostream& out, const std::string& url) {
  out << "listening on " << url << std::endl;
}

}  // namespace tplpush::tools
