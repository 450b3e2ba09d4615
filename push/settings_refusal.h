#pragma once
// The settings file a push would start on, refused before anything reads it
// when it is no regular file or too large (see store/settings_check.h).
#include <optional>
#include <string>

#include "push/words.h"

namespace tplpush::push {

// The line that says why `path` cannot be used, in the command's language;
// nullopt when it can.
std::optional<std::string> SettingsRefusal(const std::string& path, const Words& words);

}  // namespace tplpush::push
