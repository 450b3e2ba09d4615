#pragma once
#include "account/endpoints.h"

namespace tplpush::account {

// Reads set.ini's "Server" section anew; missing keys keep their defaults.
// The program reads these keys and never writes them.
Servers ReadServers();

}  // namespace tplpush::account
