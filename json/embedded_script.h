#pragma once
// The script every document engine loads before anything else: the helper
// functions the document's statements call, and the JSON conveniences the
// engine does not have of its own.
#include <string_view>

namespace tplpush::json {

std::string_view EmbeddedScript();

}  // namespace tplpush::json
