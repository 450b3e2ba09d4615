#pragma once
#include <string>

#include "account/endpoints.h"

namespace tplpush::account {

// Reads set.ini's "Server" section anew; missing keys keep their defaults.
// The "设置" dialog writes them (store/settings_values.h).
Servers ReadServers();
// The same from the settings file at `settingsPath`.
Servers ReadServersAt(const std::string& settingsPath);

}  // namespace tplpush::account
