#pragma once
// Certificate checking of a transfer: certificates and host names are always
// verified, against the system's trust store plus, when one is named, a PEM
// bundle of extra certificate authorities.
#include <curl/curl.h>

#include <string>

namespace tplpush::http {

// Switches verification on for `easy` and adds `extraCaFile` (empty: none).
// Transfers with different extra bundles never share connections or TLS
// sessions, since libcurl tells them apart by their CA file.
CURLcode ApplyTlsTrust(CURL* easy, const std::string& extraCaFile);

}  // namespace tplpush::http
