#pragma once
// set.ini's "Push" section, read once at the start of each push.
#include <string>
#include <vector>

#include "text/types.h"

namespace tplpush::account {

// "connections": how many messages a push keeps in flight, each on a
// connection of its own. Missing or not a whole number: 1 (one message at a
// time); otherwise clamped to 1 .. kMaxPushConnections.
int ReadPushConnections();
// The same from the settings file at `settingsPath`.
int ReadPushConnectionsAt(const std::string& settingsPath);

// "preview": the openids a preview of a push goes to, comma-separated (a
// Chinese comma too); blanks around each are dropped, and so are empty ones.
std::vector<Text> ReadPreviewOpenids();

}  // namespace tplpush::account
