// The pieces a push is made of, each on its own: the message with the
// recipient put in, the platform's reply, the record's CSV, the final count
// and the "Push" settings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "account/message.h"
#include "account/push_record.h"
#include "account/push_settings.h"
#include "account/push_tally.h"
#include "account/recipient_message.h"
#include "account/send_reply.h"
#include "account/template_fields.h"
#include "app/settings_file.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

Text G(const char* utf8) { return text::Utf8ToGbk(utf8); }

TEST(RecipientMessage, GivesWhatComposingWithThatRecipientGives) {
  MessageFields fields{.template_id = "TPL",
                       .url = "https://example.org/?a=1&b=\"2\"",
                       .first = G("主题 \"引号\""),
                       .keyword1 = "TplpushRecipientMark",
                       .keyword2 = "line\r\nbreak",
                       .remark = G("🎉")};
  const RecipientMessage message(fields);
  for (const Text& openid : {Text("oAAA1"), Text(""), Text("o\"quoted\""), Text("o\r\n\t\x01"), G("o中文"),
                             Text("TplpushRecipientMark")}) {
    SCOPED_TRACE(openid);
    MessageFields one = fields;
    one.touser = openid;
    EXPECT_EQ(message.BodyFor(openid), text::GbkToUtf8(ComposeTemplateMessage(one)));
  }
  // Whatever the list holds, the body stays valid JSON naming that recipient.
  for (const Text& openid : {Text("o\\"), Text("\\u0041\""), Text("o\x1f\x7f"), G("o中文")}) {
    SCOPED_TRACE(openid);
    const nlohmann::json body = nlohmann::json::parse(message.BodyFor(openid), nullptr, false);
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(body.value("touser", "?"), text::GbkToUtf8(openid));
    EXPECT_EQ(body.value("template_id", "?"), "TPL");
  }
}

// A template with fields of its own: the push's body is what the single
// send composes for that template.
TEST(RecipientMessage, ComposesForTheTemplatesOwnFields) {
  const std::vector<TemplateField> own =
      ParseTemplateFields(G("单号：{{character_string1.DATA}}\n金额：{{amount2.DATA}}"));
  ASSERT_EQ(own.size(), 2u);
  const MessageFields fields{.template_id = "TPL-NEW", .keyword1 = "A-1", .keyword2 = G("9.9元")};
  const RecipientMessage message(fields, &own);
  MessageFields one = fields;
  one.touser = "oAAA1";
  EXPECT_EQ(message.BodyFor("oAAA1"), text::GbkToUtf8(ComposeMessageForTemplate(&own, one)));
  const nlohmann::json body = nlohmann::json::parse(message.BodyFor("oAAA1"));
  EXPECT_EQ(body["data"]["character_string1"]["value"], "A-1");
  EXPECT_FALSE(body["data"].contains("keyword1"));
}

TEST(ReadSendReply, ReadsTheThreeMembersAndRefusesWhatIsNoReply) {
  struct Case {
    const char* reply;
    bool read;
    long errcode;
    const char* errmsgUtf8;
    const char* msgid;
  } cases[] = {
      {R"({"errcode":0,"errmsg":"ok","msgid":200228332})", true, 0, "ok", "200228332"},
      // msgids past 2^53 keep every digit.
      {R"({"errcode":0,"errmsg":"ok","msgid":2389283476542398465})", true, 0, "ok", "2389283476542398465"},
      {R"( { "msgid" : 7 , "errmsg" : "a\"b\\c\u4e2d\ud83c\udf89" , "errcode" : 40003 } )", true, 40003,
       "a\"b\\c中🎉", "7"},
      {R"({"errcode":-1,"errmsg":"system error","extra":{"a":[1,{"b":null}],"c":true}})", true, -1,
       "system error", ""},
      {R"({"errcode":45009})", true, 45009, "", ""},
      {R"({"errmsg":"ok"})", false, 0, "", ""},
      {R"({"errcode":"0"})", false, 0, "", ""},
      {R"({"errcode":1.5})", false, 0, "", ""},
      {R"({"errcode":0} trailing)", false, 0, "", ""},
      {R"({"errcode":0,)", false, 0, "", ""},
      {"<html>502 Bad Gateway</html>", false, 0, "", ""},
      {"", false, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const std::optional<SendReply> reply = ReadSendReply(c.reply);
    ASSERT_EQ(reply.has_value(), c.read);
    if (!reply) continue;
    EXPECT_EQ(reply->errcode, c.errcode);
    EXPECT_EQ(reply->errmsg, G(c.errmsgUtf8));
    EXPECT_EQ(reply->msgid, c.msgid);
  }
}

TEST(PushRecord, QuotesFieldsAndKeepsSpreadsheetsFromRunningThem) {
  const struct {
    const char* field;
    const char* written;
  } cases[] = {
      {"oAAA1", "oAAA1"},
      {"", ""},
      {"张三", "张三"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1+1", "'+1+1"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"-1", "-1"},
      {"40001", "40001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(CsvField(c.field), c.written);
  }
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PushRecord, StartsWithMarkAndNamesThenAppendsAcrossPushes) {
  test::TempDir dir;
  const std::string path = PushRecordPath(dir.Path("set.ini"));
  EXPECT_EQ(path, dir.Path("push-record.csv"));
  {
    PushRecord record(path);
    ASSERT_TRUE(record.ok());
    EXPECT_TRUE(record.Append({"2026-01-02 03:04:05", "1", "oA", G("张,三"), "T", "0", "ok", "11"}));
  }
  {
    PushRecord record(path);
    EXPECT_TRUE(record.Append({"2026-01-02 03:04:06", "2", "oB", "=1+1", "T", "", G("无应答"), ""}));
  }
  EXPECT_EQ(ReadAll(path),
            "\xEF\xBB\xBF"
            "time,row,openid,remark,template_id,errcode,errmsg,msgid\r\n"
            "2026-01-02 03:04:05,1,oA,\"张,三\",T,0,ok,11\r\n"
            "2026-01-02 03:04:06,2,oB,'=1+1,T,,无应答,\r\n");

  PushRecord nowhere(dir.Path("missing/push-record.csv"));
  EXPECT_FALSE(nowhere.ok());
  EXPECT_FALSE(nowhere.Append({}));
}

PushOutcome Replied(long errcode) { return {.replied = true, .errcode = errcode, .errmsg = "msg"}; }

TEST(PushTally, CountsFailuresAndNamesTheCommonestFirst) {
  PushTally all;
  for (int i = 0; i < 36; ++i) all.Add(Replied(0));
  EXPECT_EQ(all.Label(PushStop::kNone), "36");
  EXPECT_EQ(all.Tip(PushStop::kNone, {}), "");

  PushTally mixed;
  for (int i = 0; i < 17; ++i) mixed.Add(Replied(0));
  for (int i = 0; i < 15; ++i) mixed.Add(Replied(40001));
  for (int i = 0; i < 3; ++i) mixed.Add(Replied(43004));
  mixed.Add(PushOutcome{});
  EXPECT_EQ(mixed.sent(), 36);
  EXPECT_EQ(mixed.failed(), 19);
  EXPECT_EQ(mixed.Label(PushStop::kNone), G("36（失败 19）"));
  EXPECT_EQ(mixed.Tip(PushStop::kNone, {}), G("40001 × 15\n43004 × 3\n无应答 × 1"));

  PushTally stopped;
  stopped.Add(Replied(0));
  stopped.Add(Replied(45009));
  EXPECT_EQ(stopped.Label(PushStop::kQuotaUsedUp), G("2（失败 1），今日额度已用完"));
  EXPECT_NE(stopped.Tip(PushStop::kQuotaUsedUp, Replied(45009)).find("45009"), Text::npos);
  EXPECT_EQ(stopped.Label(PushStop::kByUser), G("2（失败 1），已停止"));

  PushTally many;
  for (long code = 1; code <= 8; ++code)
    for (long i = 0; i < code; ++i) many.Add(Replied(code));
  EXPECT_EQ(many.Tip(PushStop::kNone, {}), G("8 × 8\n7 × 7\n6 × 6\n5 × 5\n4 × 4"));

  EXPECT_EQ(OutcomeCell(Replied(0)), "ok");
  EXPECT_EQ(OutcomeCell(Replied(40003)), "40003");
  EXPECT_EQ(OutcomeCell(PushOutcome{}), G("无应答"));
}

TEST(PushSettings, ConnectionsDefaultToOneAndStayInRange) {
  const struct {
    const char* value;
    int connections;
  } cases[] = {{nullptr, 1}, {"", 1},    {"8", 8},
               {" 4 ", 4},   {"1", 1},   {"0", 1},
               {"-3", 1},    {"32", 32}, {"100", kMaxPushConnections},
               {"8x", 1},    {"abc", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(missing)");
    std::remove(app::SettingsFile::Path().c_str());
    if (c.value) {
      ASSERT_TRUE(app::SettingsFile::Write("Push", "connections", c.value));
    }
    EXPECT_EQ(ReadPushConnections(), c.connections);
  }
  std::remove(app::SettingsFile::Path().c_str());
}

}  // namespace
}  // namespace tplpush::account
