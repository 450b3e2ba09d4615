#include "account/servers.h"

#include "app/settings_file.h"

namespace tplpush::account {

Servers ReadServers() {
  Servers servers;
  if (Text api = app::SettingsFile::Read("Server", "api"); !api.empty()) servers.api = api;
  if (Text relay = app::SettingsFile::Read("Server", "relay"); !relay.empty()) servers.relay = relay;
  servers.caFile = app::SettingsFile::Read("Server", "ca");
  return servers;
}

}  // namespace tplpush::account
