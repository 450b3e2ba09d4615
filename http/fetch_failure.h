#pragma once
// Why HttpFetch gave no answer, or only part of one, as the numbered text it
// leaves in the caller's status message.
#include "text/types.h"

namespace tplpush::http {

// One per failure text, in the order in which HttpFetch meets the places
// where each can arise.
enum class FetchFailure {
  kNoHttpStack,   // 700: no HTTP and HTTPS support in the HTTP stack
  kBadUrl,        // 701: the URL does not parse
  kSession,       // 702: the request could not be set up
  kTimeouts,      // 705: the connect time limit was refused
  kConnection,    // 703: the host, port or connection options were refused
  kRequest,       // 704: the method was refused
  kCredentials,   // 707: the server's or the proxy's credentials were refused
  kCertificates,  // (no number): the certificate settings were refused
  kCookies,       // 708: never arises
  kRedirects,     // 709: the redirect settings were refused
  kHeaders,       // 710: a header line could not be sent
  kSend,          // 711: the request could not be sent
  kNoResponse,    // 712: no complete answer head came back
  kRead,          // 713: the body broke off after the head
};

// The failure's text as the status message shows it, in program text
// (GB18030): "700 当前系统不支持WinHttp服务!" and so on. The same object for
// every call with the same failure; an unknown value gives the text of
// kNoHttpStack.
const Text& to_string(FetchFailure failure);

}  // namespace tplpush::http
