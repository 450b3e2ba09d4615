// The real window, wired as the program wires it at startup, against a test
// suite's own platform (tests/support/platform_fixture.h) that set.ini's
// "Server" section points at.
//
//   class EndToEnd : public test::WindowTest {
//    protected:
//     static void SetUpTestSuite() { StartPlatform(test::PlatformSetup().Account(kAccount)); }
//     void SetUp() override {
//       FreshSettings(sandbox_->BaseUrl(), relay_->BaseUrl());
//       OpenWindow();
//     }
//   };
#pragma once

#include <memory>
#include <string>

#include "app/main_window.h"
#include "tests/support/platform_fixture.h"

namespace tplpush::test {

// The window as the program opens it: made, its handlers wired, shown. With
// `noticeSaveFailures` it also says when set.ini cannot be written, as the
// program does (the caller clears store::SettingsFile's handlers afterwards).
std::unique_ptr<app::MainWindow> OpenWiredWindow(bool noticeSaveFailures = false);

class WindowTest : public PlatformTest {
 protected:
  // Also removes the push records the suite's windows wrote beside set.ini.
  static void TearDownTestSuite();
  void TearDown() override { w_.reset(); }

  // Names `api` and `relay` (left out when "") in set.ini's "Server"
  // section, with the sandbox's CA.
  static void WriteServers(const std::string& api, const std::string& relay);
  // The same in a set.ini written afresh.
  static void FreshSettings(const std::string& api, const std::string& relay);

  void OpenWindow(bool noticeSaveFailures = false) { w_ = OpenWiredWindow(noticeSaveFailures); }

  std::unique_ptr<app::MainWindow> w_;
};

}  // namespace tplpush::test
