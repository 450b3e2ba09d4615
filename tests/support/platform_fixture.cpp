/*
 * Keeps a suite's servers in static pointers that StartPlatform creates and StopPlatform deletes,
 * so they last across all the tests of the suite. StartPlatform creates every object but starts
 * only what PlatformSetup asks for. If an assertion fails partway, the rest stay unstarted but
 * still owned, and StopPlatform deletes them.
 */
#include "tests/support/platform_fixture.h"

namespace tplpush::test {

TempDir* PlatformTest::dir_ = nullptr;
SandboxProcess* PlatformTest::sandbox_ = nullptr;
RelayProcess* PlatformTest::relay_ = nullptr;
SandboxProcess* PlatformTest::strictSandbox_ = nullptr;
RelayProcess* PlatformTest::strictRelay_ = nullptr;
std::string* PlatformTest::deadRelay_ = nullptr;

namespace {

// tplpush-sandbox over HTTPS with `account` (JSON, "" for the demo account)
// and `args`.
void StartSandbox(SandboxProcess& sandbox, const TempDir& dir, const std::string& account,
                  const std::string& fileName, std::vector<std::string> args) {
  // The account JSON is written into the temporary folder under fileName, and its path is passed
  // as --account.
  if (!account.empty()) args.insert(args.end(), {"--account", dir.File(fileName, account)});
  // An ASSERT in a void helper returns only from the helper, so its callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(sandbox.StartTls(std::move(args))) << sandbox.Error();
}

void StartRelay(RelayProcess& relay, const SandboxProcess& upstream) {
  // The relay trusts the certificate authority the sandbox wrote out, through --ca.
  ASSERT_TRUE(relay.Start({"--upstream", upstream.BaseUrl(), "--ca", upstream.CaFile()})) << relay.Error();
}

}  // namespace

namespace {

std::string AccountJson(const std::string& members) {
  // For example, R"("followers": ["oF1"])" gives {"appid": "<kAppId>", "secret": "<kAppSecret>",
  // "followers": ["oF1"]}.
  return std::string(R"({"appid": ")") + PlatformTest::kAppId + R"(", "secret": ")" +
         PlatformTest::kAppSecret + "\", " + members + "}";
}

}  // namespace

PlatformSetup& PlatformSetup::Account(const std::string& members) {
  account = AccountJson(members);
  return *this;
}

void PlatformTest::StartPlatform(const PlatformSetup& setup) {
  // Stopping first means a second StartPlatform replaces the earlier platform instead of leaking
  // it.
  StopPlatform();
  dir_ = new TempDir;
  sandbox_ = new SandboxProcess;
  relay_ = new RelayProcess;
  strictSandbox_ = new SandboxProcess;
  strictRelay_ = new RelayProcess;
  deadRelay_ = new std::string;
  ASSERT_NO_FATAL_FAILURE(StartSandbox(*sandbox_, *dir_, setup.account, "account.json", setup.sandboxArgs));
  if (setup.relay) {
    ASSERT_NO_FATAL_FAILURE(StartRelay(*relay_, *sandbox_));
  }
  if (setup.strictTwin) {
    const std::string account = AccountJson(R"("ip_whitelist": ["203.0.113.9"])");
    ASSERT_NO_FATAL_FAILURE(StartSandbox(*strictSandbox_, *dir_, account, "strict.json", {}));
    ASSERT_NO_FATAL_FAILURE(StartRelay(*strictRelay_, *strictSandbox_));
  }
  if (setup.deadRelay) {
    // A port that nothing listens on any more: the relay that is down.
    RelayProcess gone;
    ASSERT_NO_FATAL_FAILURE(StartRelay(gone, *sandbox_));
    *deadRelay_ = gone.BaseUrl();
  }
}

void PlatformTest::StopPlatform() {
  // Relays go before the sandboxes they forward to, and the folder holding the account files goes
  // last. Deleting a pointer that is already null does nothing.
  delete strictRelay_;
  delete strictSandbox_;
  delete relay_;
  delete sandbox_;
  delete deadRelay_;
  delete dir_;
  strictRelay_ = nullptr;
  strictSandbox_ = nullptr;
  relay_ = nullptr;
  sandbox_ = nullptr;
  deadRelay_ = nullptr;
  dir_ = nullptr;
}

}  // namespace tplpush::test
