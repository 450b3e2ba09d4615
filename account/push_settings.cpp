/*
 * Reads the Push section of the settings: a connection count that is parsed strictly and clamped,
 * and a preview openid list split on either comma.
 */
#include "account/push_settings.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "account/push_engine.h"
#include "store/settings_file.h"
#include "text/encoding.h"
#include "text/text_ops.h"

namespace tplpush::account {

int ReadPushConnections() { return ReadPushConnectionsAt(store::SettingsFile::Path()); }

int ReadPushConnectionsAt(const std::string& settingsPath) {
  const Text text = text::TrimText(store::SettingsFile::ReadAt(settingsPath, "Push", "connections"));
  long value = 0;
  // from_chars must consume the whole trimmed text, so "3x", "+3", empty text and values out of
  // range for long all give 1. Zero and negative values are clamped up to 1.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 1;
  return static_cast<int>(std::clamp<long>(value, 1, kMaxPushConnections));
}

std::vector<Text> ReadPreviewOpenids() {
  // Split as UTF-8, where a comma's bytes cannot be the tail of another
  // character.
  const std::string list = text::GbkToUtf8(store::SettingsFile::Read("Push", "preview"));
  constexpr std::string_view kWideComma = "，";
  std::vector<Text> openids;
  std::string_view rest = list;
  while (!rest.empty()) {
    // Whichever of the two commas comes first ends the openid, and that separator's own byte
    // length is skipped. Each trimmed openid is converted back to program text.
    const std::size_t comma = std::min(rest.find(','), rest.find(kWideComma));
    const Text openid = text::TrimText(rest.substr(0, comma));
    if (!openid.empty()) openids.push_back(text::Utf8ToGbk(openid));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + (rest[comma] == ',' ? 1 : kWideComma.size()));
  }
  return openids;
}

}  // namespace tplpush::account
