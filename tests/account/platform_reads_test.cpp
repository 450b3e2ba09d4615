// The account's reads without a window, against the sandbox platform on
// 127.0.0.1: every page of the follower list, the template list with its
// fields, one follower's remark, and what each gives back when the call
// fails.
#include "account/platform_reads.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/sandbox_fixture.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

Servers ServersOf(const test::SandboxProcess& sandbox) {
  return {.api = sandbox.BaseUrl(), .relay = sandbox.BaseUrl(), .caFile = sandbox.CaFile()};
}

nlohmann::json GetJson(const test::SandboxProcess& sandbox, const std::string& pathAndQuery) {
  return nlohmann::json::parse(test::HttpGet(sandbox.BaseUrl() + pathAndQuery, sandbox.ClientOptions()).body);
}

// More followers than one page holds (10,000): the list comes whole, in the
// platform's order, over three pages.
TEST(PlatformReads, FollowerPagesReadEveryPage) {
  test::SandboxProcess sandbox;
  ASSERT_TRUE(sandbox.Start({"--followers", "25001"})) << sandbox.Error();
  const std::string token = sandbox.FetchToken();

  const FollowerPages pages = FetchFollowerPages(ServersOf(sandbox), token);
  ASSERT_FALSE(pages.failure) << pages.failure->text;
  EXPECT_TRUE(pages.anyPage);
  ASSERT_EQ(pages.openids.size(), 25001u);
  const auto first = GetJson(sandbox, "/cgi-bin/user/get?access_token=" + token);
  EXPECT_EQ(pages.openids.front(), first["data"]["openid"][0].get<std::string>());
  EXPECT_EQ(sandbox.Requests("/cgi-bin/user/get").size(), 1u + 3u);  // ours, after the one above
}

// Over HTTPS: titles and IDs as the platform lists them, and the fields that
// each template's content names; a deleted template is gone.
TEST(PlatformReads, TemplateListGivesTitlesIdsAndFields) {
  test::SandboxProcess sandbox;
  ASSERT_TRUE(sandbox.StartTls()) << sandbox.Error();
  const std::string token = sandbox.FetchToken();
  const auto reply = GetJson(sandbox, "/cgi-bin/template/get_all_private_template?access_token=" + token);

  TemplateList list = FetchTemplateList(ServersOf(sandbox), token);
  ASSERT_FALSE(list.failure) << list.failure->text;
  ASSERT_EQ(list.templates.size(), reply["template_list"].size());
  for (std::size_t i = 0; i < list.templates.size(); ++i) {
    const auto& expected = reply["template_list"][i];
    EXPECT_EQ(list.templates[i].id, expected["template_id"].get<std::string>());
    EXPECT_EQ(list.templates[i].title, text::Utf8ToGbk(expected["title"].get<std::string>()));
    const std::string content = expected["content"].get<std::string>();
    ASSERT_FALSE(list.templates[i].fields.empty()) << content;
    for (const TemplateField& field : list.templates[i].fields)
      EXPECT_NE(content.find("{{" + field.key + ".DATA}}"), std::string::npos) << field.key;
  }

  const Text gone = list.templates.front().id;
  ASSERT_TRUE(sandbox.DeleteTemplate(gone));
  list = FetchTemplateList(ServersOf(sandbox), token);
  ASSERT_FALSE(list.failure);
  ASSERT_EQ(list.templates.size(), reply["template_list"].size() - 1);
  for (const TemplateInfo& t : list.templates) EXPECT_NE(t.id, gone);
}

TEST(PlatformReads, RemarkIsTheFollowersOwn) {
  test::SandboxProcess sandbox;
  ASSERT_TRUE(sandbox.Start()) << sandbox.Error();
  const std::string token = sandbox.FetchToken();
  const auto page = GetJson(sandbox, "/cgi-bin/user/get?access_token=" + token);
  int withRemark = 0;
  for (const auto& openid : page["data"]["openid"]) {
    const std::string id = openid.get<std::string>();
    const auto info = GetJson(sandbox, "/cgi-bin/user/info?access_token=" + token + "&openid=" + id);
    const RemarkReply reply = FetchFollowerRemark(ServersOf(sandbox), token, id);
    ASSERT_FALSE(reply.failure) << reply.failure->text;
    ASSERT_TRUE(reply.remark);
    EXPECT_EQ(*reply.remark, text::Utf8ToGbk(info["remark"].get<std::string>())) << id;
    withRemark += reply.remark->empty() ? 0 : 1;
  }
  EXPECT_GT(withRemark, 0);  // the demo account has remarks to compare
}

// Each read, failing: a token the platform refuses comes back as its errcode
// and nothing read; a platform that is not there as a text and errcode 0.
struct Read {
  const char* name;
  std::function<std::optional<CallFailure>(const Servers&, const Text& token, bool& gotSomething)> call;
};

const Read kReads[] = {
    {"follower pages",
     [](const Servers& s, const Text& token, bool& got) {
       const FollowerPages pages = FetchFollowerPages(s, token);
       got = pages.anyPage || !pages.openids.empty();
       return pages.failure;
     }},
    {"template list",
     [](const Servers& s, const Text& token, bool& got) {
       const TemplateList list = FetchTemplateList(s, token);
       got = !list.templates.empty();
       return list.failure;
     }},
    {"remark",
     [](const Servers& s, const Text& token, bool& got) {
       const RemarkReply reply = FetchFollowerRemark(s, token, "o-unknown");
       got = reply.remark.has_value();
       return reply.failure;
     }},
};

TEST(PlatformReads, FailuresComeBackWordedAndEmpty) {
  test::SandboxProcess sandbox;
  ASSERT_TRUE(sandbox.Start()) << sandbox.Error();
  const Servers live = ServersOf(sandbox);
  Servers gone = live;
  gone.api = "http://127.0.0.1:1";

  for (const Read& read : kReads) {
    SCOPED_TRACE(read.name);
    bool got = true;
    const std::optional<CallFailure> refused = read.call(live, "not-a-token", got);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errcode, 40001);
    EXPECT_FALSE(refused->text.empty());
    EXPECT_NE(refused->errmsg.find("rid:"), Text::npos);
    EXPECT_FALSE(got);

    got = true;
    const std::optional<CallFailure> unreachable = read.call(gone, sandbox.FetchToken(), got);
    ASSERT_TRUE(unreachable);
    EXPECT_EQ(unreachable->errcode, 0);
    EXPECT_FALSE(unreachable->text.empty());
    EXPECT_FALSE(got);
  }
}

}  // namespace
}  // namespace tplpush::account
