// tplpush-relay remembers the platform's refusal of an AppId and AppSecret
// pair and answers it from memory, without holding up other secrets of the
// same AppId. The platform is FakePlatform, which counts its calls.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/sandbox_fixture.h"
#include "tests/tools/fake_platform.h"
#include "tests/tools/raw_connection.h"
#include "tests/tools/tool_test_util.h"

namespace tplpush::test {
namespace {

constexpr const char* kApp = "wx00000000000000aa";
constexpr const char* kRight = "right0123456789abcdef0123456789ab";
constexpr const char* kWrong = "wrong0123456789abcdef0123456789ab";

std::string Path(const std::string& secret) {
  return std::string("/gettoken.asp?APPID=") + kApp + "&APPSECRET=" + secret;
}

class RelayRefusalTest : public ::testing::Test {
 protected:
  void StartRelay(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--upstream", platform_.BaseUrl()};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(relay_.Start(args, folder_.Path("relay.log"))) << relay_.Error();
  }

  std::string Ask(const std::string& secret) const { return HttpGet(relay_.BaseUrl() + Path(secret)).body; }

  TempDir folder_;
  FakePlatform platform_;
  RelayProcess relay_;
};

TEST_F(RelayRefusalTest, AWrongSecretIsAnsweredFromMemoryAndTheRightOneIsNotHeldUp) {
  StartRelay();
  // Three clients with the wrong secret wait on one platform call...
  platform_.Hold(kWrong);
  std::vector<std::unique_ptr<RawConnection>> waiting;
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(std::make_unique<RawConnection>(relay_.Port()));
    ASSERT_TRUE(waiting.back()->Send("GET " + Path(kWrong) +
                                     " HTTP/1.1\r\nHost: relay\r\nConnection: close\r\n\r\n"));
  }
  ASSERT_TRUE(platform_.WaitForCalls(kApp, 1));
  // ...while the right secret of the same AppId is answered at once.
  EXPECT_EQ(ParseOrdered(Ask(kRight)).value("access_token", ""), "token-" + std::string(kApp) + "-2");

  platform_.Release(kWrong);
  const std::string refusal = R"({"errcode":40125,"errmsg":"invalid appsecret rid: 1"})";
  for (auto& connection : waiting) {
    const std::vector<RawResponse> responses = SplitResponses(connection->ReadUntilClosed());
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].body, refusal);
  }
  // From memory: the same reply, and the platform hears nothing more.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Ask(kWrong), refusal);
  EXPECT_EQ(platform_.CallsWithSecret(kWrong), 1);

  // The right secret still gets its token; another wrong one is asked for.
  EXPECT_EQ(ParseOrdered(Ask(kRight)).value("access_token", ""), "token-" + std::string(kApp) + "-2");
  EXPECT_EQ(ParseOrdered(Ask(std::string(kWrong) + "0")).value("errcode", 0), 40125);
  EXPECT_EQ(platform_.CallsWithSecret(std::string(kWrong) + "0"), 1);
  EXPECT_EQ(platform_.CallsWithSecret(kRight), 1);

  relay_.Stop();
  const std::string log = ReadBytes(folder_.Path("relay.log"));
  EXPECT_NE(log.find("appid=" + std::string(kApp) + " refusal from memory"), std::string::npos) << log;
  EXPECT_EQ(log.find(kWrong), std::string::npos) << log;
  EXPECT_EQ(log.find(kRight), std::string::npos) << log;
}

TEST_F(RelayRefusalTest, ARefusalIsForgottenAfterItsTimeAndAPassingFailureIsNotKept) {
  constexpr std::chrono::milliseconds kMemory{500};
  StartRelay({"--refusal-memory-ms", std::to_string(kMemory.count())});
  EXPECT_EQ(ParseOrdered(Ask(kWrong)).value("errcode", 0), 40125);
  EXPECT_EQ(ParseOrdered(Ask(kWrong)).value("errcode", 0), 40125);
  EXPECT_EQ(platform_.CallsWithSecret(kWrong), 1);
  std::this_thread::sleep_for(kMemory + std::chrono::milliseconds(200));
  EXPECT_EQ(ParseOrdered(Ask(kWrong)).value("errcode", 0), 40125);
  EXPECT_EQ(platform_.CallsWithSecret(kWrong), 2);

  // A busy platform (-1) may answer differently next time: asked again.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ParseOrdered(Ask("busy")).value("errcode", 0), -1);
  EXPECT_EQ(platform_.CallsWithSecret("busy"), 3);
}

}  // namespace
}  // namespace tplpush::test
