/*
 * Feeds the dialog's addresses and CA file and the window's AppId and AppSecret to
 * CheckConnection, keeping default addresses for empty fields, and returns its report.
 */
#include "account/connection_check.h"
#include "account/operations.h"

namespace tplpush::account {

Text OnTestConnection(const WindowPort& w, const store::SettingsValues& values) {
  ConnectionCheckInput input;
  if (!values.relay.empty()) input.servers.relay = values.relay;
  if (!values.api.empty()) input.servers.api = values.api;
  input.servers.caFile = values.ca;
  input.appId = w.AppId();
  input.appSecret = w.AppSecret();
  return ConnectionCheckText(CheckConnection(input));
}

}  // namespace tplpush::account
