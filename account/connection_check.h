#pragma once
// "测试连接": asks the relay for a token and the platform for the template
// list, with the addresses and CA being edited (not yet saved), and says what
// worked and what did not. Data in, data out: the caller shows the report.
#include "account/endpoints.h"
#include "text/types.h"

namespace tplpush::account {

struct ConnectionCheckInput {
  Servers servers;
  Text appId;
  Text appSecret;
};

// How one of the two calls went.
enum class CheckOutcome {
  kOk,
  kBadAddress,      // the address is not an http(s) URL
  kUnreachable,     // no connection (refused, no such host, timed out, cut off)
  kCertificate,     // the server's certificate is not trusted
  kAppIdRefused,    // 40013
  kSecretRefused,   // 40125
  kNotWhitelisted,  // 40164: `seenIp` names the address the platform saw
  kNoToken,         // the platform answered, but without a token nothing can be listed
  kOtherError,      // any other reply: `text` says which
};

struct CheckStep {
  CheckOutcome outcome = CheckOutcome::kOk;
  Text text;  // one line in Chinese, program text
};

struct ConnectionCheck {
  CheckStep relay;     // the token from the relay
  CheckStep platform;  // the template list from the platform
  Text seenIp;         // the caller address a 40164 named; "" otherwise
  int templates = 0;   // the number of templates listed
};

// Stores nothing: the token obtained is used for the template list and dropped.
ConnectionCheck CheckConnection(const ConnectionCheckInput& input);

// The report as the dialog shows it: the relay's line, then the platform's.
Text ConnectionCheckText(const ConnectionCheck& check);

}  // namespace tplpush::account
