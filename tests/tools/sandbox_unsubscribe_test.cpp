// Followers who have unsubscribed, as the sandbox plays them: from the
// account file or on demand; and templates deleted on demand.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/sandbox_fixture.h"

namespace tplpush::test {
namespace {

// The followers show three forms. A bare openid is expected to be subscribed. An object with
// subscribe 0 has already left in the file. "oLater" starts subscribed and is unsubscribed on
// demand below.
constexpr char kAccount[] = R"({
  "appid": "wxunsub", "secret": "s",
  "followers": ["oStays", {"openid": "oLeft", "subscribe": 0}, {"openid": "oLater", "subscribe": 1}],
  "templates": [{"template_id": "T1", "title": "t"}]
})";

// There is one follower and two templates: T1 is deleted during the test and T2 stays, so each
// send isolates the effect of the deletion.
constexpr char kTemplates[] = R"({
  "appid": "wxtpl", "secret": "s", "followers": ["oF"],
  "templates": [{"template_id": "T1", "title": "one"}, {"template_id": "T2", "title": "two"}]
})";

TEST(SandboxUnsubscribe, SendsToFollowersWhoLeftAnswer43004) {
  TempDir dir;
  SandboxProcess sandbox;
  ASSERT_TRUE(sandbox.Start({"--account", dir.File("account.json", kAccount)})) << sandbox.Error();
  const std::string token = sandbox.FetchToken("wxunsub", "s");
  // Builds a template send to T1 with empty data for the given openid and returns the parsed JSON
  // reply.
  auto send = [&](const std::string& openid) {
    const std::string body = R"({"touser":")" + openid + R"(","template_id":"T1","data":{}})";
    return nlohmann::json::parse(
        HttpPost(sandbox.BaseUrl() + "/cgi-bin/message/template/send?access_token=" + token, body).body);
  };
  auto info = [&](const std::string& openid) {
    return nlohmann::json::parse(
        HttpGet(sandbox.BaseUrl() + "/cgi-bin/user/info?access_token=" + token + "&openid=" + openid).body);
  };

  // The on-demand unsubscribe answers 200 for a known follower and 404 for an openid the account
  // does not have.
  EXPECT_EQ(HttpPost(sandbox.BaseUrl() + "/sandbox/unsubscribe?openid=oLater", "").status, 200);
  EXPECT_EQ(HttpPost(sandbox.BaseUrl() + "/sandbox/unsubscribe?openid=oNobody", "").status, 404);

  // Leaving through the file and leaving on demand must look the same: errcode 43004 on send and
  // subscribe 0 in user info.
  struct Case {
    const char* openid;
    int errcode;
    int subscribe;
  } cases[] = {{"oStays", 0, 1}, {"oLeft", 43004, 0}, {"oLater", 43004, 0}};
  for (const Case& tc : cases) {
    const auto reply = send(tc.openid);
    EXPECT_EQ(reply["errcode"], tc.errcode) << tc.openid;
    if (tc.errcode != 0) {
      // Only the fixed prefix is checked, because the refusal message goes on past "rid: ".
      EXPECT_TRUE(reply["errmsg"].get<std::string>().starts_with("require subscribe rid: ")) << tc.openid;
    }
    EXPECT_EQ(info(tc.openid)["subscribe"], tc.subscribe) << tc.openid;
  }
  // Only the send to "oStays" succeeds, so refused sends must leave nothing in the sandbox's
  // message log.
  EXPECT_EQ(sandbox.Messages().size(), 1u);
}

TEST(SandboxDeleteTemplate, ADeletedTemplateLeavesTheListAndIsRefused) {
  TempDir dir;
  SandboxProcess sandbox;
  ASSERT_TRUE(sandbox.Start({"--account", dir.File("account.json", kTemplates)})) << sandbox.Error();
  const std::string token = sandbox.FetchToken("wxtpl", "s");
  auto listed = [&] {
    std::vector<std::string> ids;
    const auto reply = nlohmann::json::parse(
        HttpGet(sandbox.BaseUrl() + "/cgi-bin/template/get_all_private_template?access_token=" + token).body);
    for (const auto& item : reply["template_list"]) ids.push_back(item["template_id"]);
    return ids;
  };
  auto send = [&](const std::string& templateId) {
    const std::string body = R"({"touser":"oF","template_id":")" + templateId + R"(","data":{}})";
    return nlohmann::json::parse(
        HttpPost(sandbox.BaseUrl() + "/cgi-bin/message/template/send?access_token=" + token, body)
            .body)["errcode"];
  };

  // A deletion succeeds once. Repeating it or naming an unknown id returns false, and the HTTP
  // endpoint reports the unknown id as 404.
  EXPECT_TRUE(sandbox.DeleteTemplate("T1"));
  EXPECT_FALSE(sandbox.DeleteTemplate("T1")) << "already deleted";
  EXPECT_FALSE(sandbox.DeleteTemplate("T9")) << "no such template";
  EXPECT_EQ(HttpPost(sandbox.BaseUrl() + "/sandbox/delete_template?template_id=T9", "").status, 404);
  EXPECT_EQ(listed(), std::vector<std::string>{"T2"});
  // A send to a deleted template is refused with 40037, while the remaining template still sends
  // with errcode 0.
  EXPECT_EQ(send("T1"), 40037);
  EXPECT_EQ(send("T2"), 0);
  // Like an unsubscribe, a deletion is the account's: a reset keeps it.
  ASSERT_TRUE(sandbox.Reset());
  EXPECT_EQ(listed(), std::vector<std::string>{"T2"});
}

}  // namespace
}  // namespace tplpush::test
