#include "account/connection_test.h"

#include "account/connection_check.h"
#include "app/main_window.h"
#include "app/window_ops.h"

namespace tplpush::account {

Text OnTestConnection(app::MainWindow& w, const app::SettingsValues& values) {
  ConnectionCheckInput input;
  if (!values.relay.empty()) input.servers.relay = values.relay;
  if (!values.api.empty()) input.servers.api = values.api;
  input.servers.caFile = values.ca;
  input.appId = app::ReadEdit(w.编辑框_appid);
  input.appSecret = app::ReadEdit(w.编辑框_AppSecret);
  return ConnectionCheckText(CheckConnection(input));
}

}  // namespace tplpush::account
