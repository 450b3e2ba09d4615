#pragma once
// The settings the "设置" dialog edits, as data: where the services are
// (set.ini's "Server" section) and how a push goes ("Push"). Values are
// program text as set.ini holds them; an empty address or CA means the
// default.
#include <string_view>

#include "text/types.h"

namespace tplpush::store {

inline constexpr int kMinConnections = 1;
inline constexpr int kMaxConnections = 32;

struct SettingsValues {
  Text relay;                         // [Server] relay: the token relay's base URL
  Text api;                           // [Server] api: the platform API's base URL
  Text ca;                            // [Server] ca: a PEM bundle of extra certificate authorities
  int connections = kMinConnections;  // [Push] connections
  Text preview;                       // [Push] preview: openids, comma-separated
  bool operator==(const SettingsValues&) const = default;
};

// "connections" as a push reads it: missing or not a whole number gives 1;
// any other number is clamped to 1 .. kMaxConnections.
int ParseConnections(std::string_view text);

// The openids of a preview list, comma-separated (ASCII or full-width
// commas, blanks around them ignored, empty items dropped), joined by ",".
Text NormalizePreview(const Text& preview);

// The values as they are meant to be stored: addresses and the CA path
// without surrounding blanks, the preview list normalized.
SettingsValues Normalized(SettingsValues values);

// What is wrong with the values, in Chinese for the dialog; "" when nothing
// is. An address must be empty or start with http:// or https://; a CA must
// be empty or a readable file.
Text CheckSettingsValues(const SettingsValues& values);

// The values set.ini holds now.
SettingsValues ReadSettingsValues();

// Writes each value that differs from `before` (so keys never changed stay
// out of a hand-written file); false when a write failed.
bool WriteSettingsValues(const SettingsValues& before, const SettingsValues& after);

}  // namespace tplpush::store
