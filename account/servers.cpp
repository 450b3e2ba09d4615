#include "account/servers.h"

#include "store/settings_file.h"

namespace tplpush::account {

Servers ReadServers() {
  Servers servers;
  if (Text api = store::SettingsFile::Read("Server", "api"); !api.empty()) servers.api = api;
  if (Text relay = store::SettingsFile::Read("Server", "relay"); !relay.empty()) servers.relay = relay;
  servers.caFile = store::SettingsFile::Read("Server", "ca");
  return servers;
}

}  // namespace tplpush::account
