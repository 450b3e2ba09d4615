/*
 * Reads the "Server" section of a settings file into a Servers value; ReadServers does so for the
 * file at SettingsFile::Path().
 */
#include "account/servers.h"

#include "store/settings_file.h"

namespace tplpush::account {

Servers ReadServers() { return ReadServersAt(store::SettingsFile::Path()); }

Servers ReadServersAt(const std::string& settingsPath) {
  using store::SettingsFile;
  Servers servers;
  if (Text api = SettingsFile::ReadAt(settingsPath, "Server", "api"); !api.empty()) servers.api = api;
  if (Text relay = SettingsFile::ReadAt(settingsPath, "Server", "relay"); !relay.empty())
    servers.relay = relay;
  // Unlike api and relay, ca is assigned even when it reads empty, so an absent key leaves caFile
  // empty.
  servers.caFile = SettingsFile::ReadAt(settingsPath, "Server", "ca");
  return servers;
}

}  // namespace tplpush::account
