// A test suite's own platform: tplpush-sandbox over HTTPS and, as the suite
// asks, the relay before it, a second sandbox and relay whose account lets
// only another address in, and the address of a relay that has stopped.
// They start once for the suite and stop after its last test.
//
//   class ConnectionCheckTest : public test::PlatformTest {
//    protected:
//     static void SetUpTestSuite() {
//       StartPlatform(test::PlatformSetup().Account(R"("followers": ["oF1"])").StrictTwin().DeadRelay());
//     }
//   };
//   ... sandbox_->BaseUrl(), relay_->BaseUrl(), *deadRelay_ ...
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/sandbox_fixture.h"
#include "tests/support/temp_dir.h"

namespace tplpush::test {

// What a suite's platform is made of: tplpush-sandbox over HTTPS with its
// demo account and tplpush-relay before it, unless told otherwise.
struct PlatformSetup {
  // An account file instead of the sandbox's demo account: the AppId and
  // AppSecret of PlatformTest, with `members` (JSON members such as
  // R"("followers": ["oF1"])") besides.
  PlatformSetup& Account(const std::string& members);
  // More tplpush-sandbox options.
  PlatformSetup& SandboxArgs(std::vector<std::string> args) {
    sandboxArgs = std::move(args);
    return *this;
  }
  // No relay: relay_ stays unstarted.
  PlatformSetup& NoRelay() {
    relay = false;
    return *this;
  }
  // strictSandbox_, whose account (the same AppId and AppSecret) has an IP whitelist
  // that lacks the relay's address, and strictRelay_ before it.
  PlatformSetup& StrictTwin() {
    strictTwin = true;
    return *this;
  }
  // deadRelay_: where a relay listened until it stopped.
  PlatformSetup& DeadRelay() {
    deadRelay = true;
    return *this;
  }

  std::string account;  // the account file, "" for the demo account
  std::vector<std::string> sandboxArgs;
  bool relay = true;
  bool strictTwin = false;
  bool deadRelay = false;
};

class PlatformTest : public testing::Test {
 public:
  // The AppId and AppSecret of PlatformSetup::Account.
  static constexpr char kAppId[] = "wx5555666677778888";
  static constexpr char kAppSecret[] = "ffeeddccbbaa99887766554433221100";

 protected:
  // For SetUpTestSuite: starts what `setup` asks for; a server that does not
  // come up fails the suite.
  static void StartPlatform(const PlatformSetup& setup);
  // Stops and removes everything StartPlatform made.
  static void StopPlatform();
  static void TearDownTestSuite() { StopPlatform(); }

  // Every one of them exists between StartPlatform and StopPlatform; the
  // servers not asked for are not started.
  static TempDir* dir_;
  static SandboxProcess* sandbox_;
  static RelayProcess* relay_;
  static SandboxProcess* strictSandbox_;
  static RelayProcess* strictRelay_;
  static std::string* deadRelay_;
};

}  // namespace tplpush::test
