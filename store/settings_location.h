#pragma once
// Where set.ini lives. A build or portable folder keeps it beside the
// executable; an installed copy, whose folder the user cannot write, keeps it
// in the user's configuration folder. The format is the same in both places,
// so a file copied from one to the other keeps working.
#include <string>

namespace tplpush::store {

// `executableFolder` + "/set.ini" when that folder already holds a set.ini or
// can be written; otherwise UserSettingsPath() (or the executable's path again
// when no home folder can be found, so writes fail as they would there).
std::string SettingsPathFor(const std::string& executableFolder);

// $XDG_CONFIG_HOME/tplpush/set.ini; XDG_CONFIG_HOME counts only when it is an
// absolute path, otherwise $HOME/.config is used. "" when `home` is empty or
// relative too. Reads no environment: the caller passes the variables.
std::string UserSettingsPath(const char* xdgConfigHome, const char* home);

// The same, from the process environment, falling back to the account's home
// folder in the password database when HOME is unset.
std::string UserSettingsPath();

// Creates `folder` and any missing folders above it, each readable, writable
// and searchable by its owner only; folders that exist keep their modes. True
// when `folder` is a folder afterwards.
bool MakePrivateFolders(const std::string& folder);

}  // namespace tplpush::store
