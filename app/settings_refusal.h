#pragma once
// The settings file the window would start on, refused before anything reads
// it when it is no regular file or too large (see store/settings_check.h).
#include <QString>
#include <string>

namespace tplpush::app {

// What the window says about `path`; empty when it can be used.
QString SettingsRefusalText(const std::string& path);

// Says on standard error and in a message box why `path` cannot be used, and
// returns false then; true, saying nothing, when it can. Needs the
// application object.
bool SettingsFileUsable(const std::string& path);

}  // namespace tplpush::app
