#pragma once
// Why a request got no complete answer, for callers that word it for a person.
namespace tplpush::http {

enum class RequestFailure {
  kNone,         // a complete answer came in
  kBadUrl,       // the URL does not parse, has no host, or is not http or https
  kSetup,        // the request could not be prepared (an option libcurl refused)
  kUnreachable,  // the host name did not resolve or the connection was refused
  kCertificate,  // the server's certificate or host name did not pass the check
  kTimedOut,     // the call's deadline or the time allowed for one phase ran out
  kBroken,       // the connection ended, or the answer was no HTTP, before it was complete
};

}  // namespace tplpush::http
