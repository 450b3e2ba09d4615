#include "account/push_settings.h"

#include <algorithm>
#include <charconv>

#include "account/push_engine.h"
#include "store/settings_file.h"
#include "text/text_ops.h"

namespace tplpush::account {

int ReadPushConnections() { return ReadPushConnectionsAt(store::SettingsFile::Path()); }

int ReadPushConnectionsAt(const std::string& settingsPath) {
  const Text text = text::TrimText(store::SettingsFile::ReadAt(settingsPath, "Push", "connections"));
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 1;
  return static_cast<int>(std::clamp<long>(value, 1, kMaxPushConnections));
}

}  // namespace tplpush::account
