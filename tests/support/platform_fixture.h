// A test suite's own platform: tplpush-sandbox over HTTPS and, as the suite
// asks, the relay before it, a second sandbox and relay whose account lets
// only another address in, and the address of a relay that has stopped.
// They start once for the suite and stop after its last test.
//
//   class ConnectionCheckTest : public test::PlatformTest {
//    protected:
//     static void SetUpTestSuite() {
//       StartPlatform(test::PlatformSetup().Account(kAccount).StrictTwin().DeadRelay());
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

// The AppId and AppSecret of the accounts the suites write for the sandbox.
inline constexpr char kAppId[] = "wx5555666677778888";
inline constexpr char kAppSecret[] = "ffeeddccbbaa99887766554433221100";

// A sandbox account file of kAppId and kAppSecret with `members` (JSON
// members such as R"("followers": ["oF1"])") besides.
std::string AccountJson(const std::string& members);

// What a suite's platform is made of: tplpush-sandbox over HTTPS with its
// demo account and tplpush-relay before it, unless told otherwise.
struct PlatformSetup {
  // The sandbox's account as JSON instead of its demo account.
  PlatformSetup& Account(std::string json) {
    account = std::move(json);
    return *this;
  }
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
  // strictSandbox_, whose account (kAppId, kAppSecret) has an IP whitelist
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

  std::string account;
  std::vector<std::string> sandboxArgs;
  bool relay = true;
  bool strictTwin = false;
  bool deadRelay = false;
};

class PlatformTest : public testing::Test {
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
