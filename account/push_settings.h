#pragma once
// set.ini's "Push" section, read once at the start of each push.
#include <string>

namespace tplpush::account {

// "connections": how many messages a push keeps in flight, each on a
// connection of its own. Missing or not a whole number: 1 (one message at a
// time); otherwise clamped to 1 .. kMaxPushConnections.
int ReadPushConnections();
// The same from the settings file at `settingsPath`.
int ReadPushConnectionsAt(const std::string& settingsPath);

}  // namespace tplpush::account
