#pragma once
// Why HttpFetch gave no answer, or only part of one, as the numbered text it
// leaves in the caller's status message.
#include "text/types.h"

namespace tplpush::http {

// One per failure text, in the order in which HttpFetch meets the places
// where each can arise on libcurl; the first that fails ends the call with
// its text in the status message (except kRead, after which the call goes on
// with the bytes read so far).
enum class FetchFailure {
  kNoHttpStack,   // 700: curl_version_info offers neither HTTP nor HTTPS
  kBadUrl,        // 701: curl_url: the URL does not parse, has no host, or is not http or https
  kSession,       // 702: curl_easy_init, the protocol limits, the proxy or the transfer callbacks
  kTimeouts,      // 705: CURLOPT_CONNECTTIMEOUT_MS (the call itself keeps the idle limit)
  kConnection,    // 703: CURLOPT_URL (host and port), HTTP/1.1, one connection per call
  kRequest,       // 704: the method (HTTPGET, POST, NOBODY or CUSTOMREQUEST)
  kCredentials,   // 707: the server's or the proxy's USERNAME/PASSWORD/HTTPAUTH
  kCertificates,  // (no number): SSL_VERIFYPEER/VERIFYHOST on, the extra CA bundle
  kCookies,       // 708: never arises: libcurl keeps no cookie store unless given one
  kRedirects,     // 709: FOLLOWLOCATION, MAXREDIRS, REDIR_PROTOCOLS_STR, UNRESTRICTED_AUTH
  kHeaders,       // 710: a header line that is no "Name: value" line or holds a control byte
  kSend,          // 711: the body, resolving, connecting, proxy tunnel, TLS, sending, or a time limit
  kNoResponse,    // 712: sent, but no complete final head came back (or a redirect could not
                  //      be followed)
  kRead,          // 713: the body broke off or stalled after the head
};

// Whether HttpFetch processes the window's messages on the way out of this
// failure: it does, except after kCredentials, kCertificates, kCookies,
// kRedirects and kRead.
bool PumpsMessages(FetchFailure failure);

// The failure's text as the status message shows it, in program text
// (GB18030): "700 当前系统不支持WinHttp服务!" and so on. The same object for
// every call with the same failure; an unknown value gives the text of
// kNoHttpStack.
const Text& to_string(FetchFailure failure);

}  // namespace tplpush::http
