#pragma once
// What a new user meets first: a token refresh that cannot reach the relay,
// because nothing has told them that a relay is needed.
#include "text/types.h"

namespace tplpush::account {

// Whether to explain the relay now: the relay could not be reached, set.ini
// has never held a token (a first start), and this run has not explained it.
bool ShouldExplainRelay(bool relayUnreachable, bool tokenEverSaved, bool explainedBefore);

// What a relay is and where to read how to run one, after `failure` (the
// short failure text, which names the address tried).
Text RelayHelpText(const Text& failure);

}  // namespace tplpush::account
