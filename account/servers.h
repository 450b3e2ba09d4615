#pragma once
#include "account/endpoints.h"

namespace tplpush::account {

// Reads set.ini's "Server" section anew; missing keys keep their defaults.
// The "设置" dialog writes them (store/settings_values.h).
Servers ReadServers();

}  // namespace tplpush::account
