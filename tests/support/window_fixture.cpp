/*
 * Opens the program's main window for UI tests. It also writes and clears the "Server" settings in
 * set.ini and removes the push records a suite leaves behind.
 */
#include "tests/support/window_fixture.h"

#include <cstdio>
#include <memory>

#include "account/push_record.h"
#include "account/wiring.h"
#include "app/handlers.h"
#include "app/main_window_port.h"
#include "app/save_failure_notice.h"
#include "store/settings_file.h"

namespace tplpush::test {

using store::SettingsFile;

std::unique_ptr<app::MainWindow> OpenWiredWindow(bool noticeSaveFailures) {
  auto window = std::make_unique<app::MainWindow>();
  // The save-failure notice is installed before the handlers are wired.
  if (noticeSaveFailures) app::InstallSaveFailureNotice(*window);
  app::WireHandlers(*window, account::MakeHandlers(std::make_shared<app::MainWindowPort>(*window)));
  window->show();
  return window;
}

void WindowTest::TearDownTestSuite() {
  StopPlatform();
  RemoveTree(account::PushRecordFolder(SettingsFile::Path()));
}

void WindowTest::WriteServers(const std::string& api, const std::string& relay) {
  if (!api.empty()) SettingsFile::Write("Server", "api", api);
  if (!relay.empty()) SettingsFile::Write("Server", "relay", relay);
  // The CA is always written, as an empty value when the sandbox runs over plain HTTP.
  SettingsFile::Write("Server", "ca", sandbox_->CaFile());
}

void WindowTest::FreshSettings(const std::string& api, const std::string& relay) {
  // Both files are removed with errors ignored, so a missing file is fine.
  std::remove(SettingsFile::Path().c_str());
  std::remove(SettingsFile::BasePath().c_str());
  WriteServers(api, relay);
}

}  // namespace tplpush::test
