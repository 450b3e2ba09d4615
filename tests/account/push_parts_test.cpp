// The pieces a push is made of, each on its own: the message with the
// recipient put in, the platform's reply, the records' files, the final
// count, the cells' texts, the "Push" settings and what the question before a
// push and its progress say.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>

#include "account/csv_table.h"
#include "account/message.h"
#include "account/push_preview.h"
#include "account/push_record.h"
#include "account/push_settings.h"
#include "account/push_tally.h"
#include "account/recipient_message.h"
#include "account/round_trips.h"
#include "account/send_reply.h"
#include "account/template_fields.h"
#include "store/settings_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

using test::ModeOf;

// G turns a UTF-8 literal into the GBK text the account code works in, so expected values written
// in this source can be compared directly. Results that leave as JSON go back through GbkToUtf8
// instead.
Text G(const char* utf8) { return text::Utf8ToGbk(utf8); }

// The openids are chosen to be awkward: empty, quoted, holding control bytes, non-ASCII, equal to
// a field's value, holding line and paragraph separators, or carrying a zero byte. Text("o\0x", 3)
// keeps all three bytes.
TEST(RecipientMessage, GivesWhatComposingWithThatRecipientGives) {
  MessageFields fields{.template_id = "TPL",
                       .url = "https://example.org/?a=1&b=\"2\"",
                       .first = G("主题 \"引号\""),
                       .keyword1 = "TplpushRecipientMark",
                       .keyword2 = "line\r\nbreak",
                       .remark = G("🎉")};
  // One prepared message serves every openid in the loop, so BodyFor must carry nothing over from
  // one recipient to the next.
  const RecipientMessage message(fields);
  // The composer escapes U+2028 and U+2029 and keeps what follows a 0 byte.
  for (const Text& openid : {Text("oAAA1"), Text(""), Text("o\"quoted\""), Text("o\r\n\t\x01"), G("o中文"),
                             Text("TplpushRecipientMark"), G("o\u2028\u2029"), Text("o\0x", 3)}) {
    SCOPED_TRACE(openid);
    // The reference is a fresh copy of the shared fields with only touser set, composed by the
    // single-send path. BodyFor must match it byte for byte once that is converted to UTF-8.
    MessageFields one = fields;
    one.touser = openid;
    EXPECT_EQ(message.BodyFor(openid), text::GbkToUtf8(ComposeTemplateMessage(one)));
  }
  // Whatever the list holds, the body stays valid JSON naming that recipient.
  for (const Text& openid : {Text("o\\"), Text("\\u0041\""), Text("o\x1f\x7f"), G("o中文")}) {
    SCOPED_TRACE(openid);
    // With allow_exceptions false, bad JSON yields a discarded value instead of throwing, so it
    // fails the is_object check rather than aborting the test.
    const nlohmann::json body = nlohmann::json::parse(message.BodyFor(openid), nullptr, false);
    ASSERT_TRUE(body.is_object());
    // value() falls back to "?" when the key is absent, so a missing touser shows up as a
    // mismatch, not an exception.
    EXPECT_EQ(body.value("touser", "?"), text::GbkToUtf8(openid));
    EXPECT_EQ(body.value("template_id", "?"), "TPL");
  }
}

// A template with fields of its own: the push's body is what the single
// send composes for that template.
TEST(RecipientMessage, ComposesForTheTemplatesOwnFields) {
  // ParseTemplateFields picks the {{name.DATA}} placeholders out of the template text. The checks
  // below show keyword1's box value landing under character_string1.
  const std::vector<TemplateField> own =
      ParseTemplateFields(G("单号：{{character_string1.DATA}}\n金额：{{amount2.DATA}}"));
  ASSERT_EQ(own.size(), 2u);
  const MessageFields fields{.template_id = "TPL-NEW", .keyword1 = "A-1", .keyword2 = G("9.9元")};
  // The template's fields are passed by pointer; passing nullptr instead selects the skeleton
  // layout.
  const RecipientMessage message(fields, &own);
  MessageFields one = fields;
  one.touser = "oAAA1";
  EXPECT_EQ(message.BodyFor("oAAA1"), text::GbkToUtf8(ComposeMessageForTemplate(&own, one)));
  const nlohmann::json body = nlohmann::json::parse(message.BodyFor("oAAA1"));
  EXPECT_EQ(body["data"]["character_string1"]["value"], "A-1");
  // Data keys come only from the template's own fields, so a skeleton name such as keyword1 must
  // be absent.
  EXPECT_FALSE(body["data"].contains("keyword1"));
}

// Boxes with placeholders: each follower's body is composed from the boxes
// with that follower's values put in, for the skeleton and for a template
// with fields of its own; boxes without "${" make no personal message.
TEST(RecipientMessage, PutsEachFollowersValuesIntoTheBoxes) {
  // Column headers name the placeholders by position. ${姓名} takes a follower's first value and
  // ${单号} the second, as the url check for li below shows.
  const std::vector<Text> columns = {G("姓名"), G("单号")};
  const RecipientValues zhang{
      .number = 1, .openid = "oAAA1", .remark = G("老客户"), .values = {G("张三"), "A-1"}};
  const RecipientValues li{.number = 12, .openid = "oBBB2", .values = {G("李\"四\""), "B-2"}};
  // wang carries a backslash, a tab, a control byte, line and paragraph separators and a zero byte
  // inside a value (Text("C\0-3", 4)). Filling then composing must still give exactly the prepared
  // body.
  const RecipientValues wang{.number = 3,
                             .openid = "oCCC3",
                             .remark = G("行\u2028段\u2029"),
                             .values = {G("王\\五\t\x01"), Text("C\0-3", 4)}};
  const std::vector<TemplateField> own =
      ParseTemplateFields(G("姓名：{{thing1.DATA}}\n单号：{{character_string2.DATA}}"));
  // Besides column names, the boxes use ${序号}, ${备注} and ${openid}, which come from the follower's
  // number, remark and openid rather than from the columns. The "$${x}" part shows what is left of
  // a doubled dollar sign.
  const MessageFields fields{.template_id = "TPL",
                             .url = G("https://example.org/${单号}"),
                             .first = G("${姓名}您好"),
                             .keyword1 = G("${姓名}"),
                             .keyword2 = G("${单号}"),
                             .keyword3 = G("第${序号}位 ${备注} $${x}"),
                             .remark = G("${openid}")};
  // The loop runs once for the skeleton (nullptr) and once for the template's own fields. The
  // static_cast gives the braced list a single element type.
  for (const std::vector<TemplateField>* templateFields :
       {static_cast<const std::vector<TemplateField>*>(nullptr), &own}) {
    const RecipientMessage message(fields, templateFields, columns);
    // Personal is true here because some box contains "${". Only then does BodyFor use the
    // follower's values.
    ASSERT_TRUE(message.Personal());
    for (const RecipientValues* values : {&zhang, &li, &wang}) {
      SCOPED_TRACE(values->openid);
      // Filling placeholders on a copy and composing afresh is the reference. The prepared message
      // must give the same bytes for every follower and both layouts.
      MessageFields one = FillPlaceholders(fields, columns, *values);
      one.touser = values->openid;
      EXPECT_EQ(message.BodyFor(values->openid, *values),
                text::GbkToUtf8(ComposeMessageForTemplate(templateFields, one)));
    }
  }
  // Trace for li, who has number 12 and no remark: the url ends in B-2 from the 单号 column, and
  // first becomes 李"四"您好. keyword3 becomes 第12位, then two spaces where the empty remark was, then
  // ${x}. remark becomes the openid oBBB2.
  const nlohmann::json body =
      nlohmann::json::parse(RecipientMessage(fields, nullptr, columns).BodyFor("oBBB2", li));
  EXPECT_EQ(body["url"], "https://example.org/B-2");
  EXPECT_EQ(body["data"]["first"]["value"], "李\"四\"您好");
  EXPECT_EQ(body["data"]["keyword3"]["value"], "第12位  ${x}");
  EXPECT_EQ(body["data"]["remark"]["value"], "oBBB2");

  // "$ {x}" and "$x" never form the "${" pair, so nothing is filled. Passing values therefore
  // gives the same body as passing none.
  const RecipientMessage plain({.template_id = "TPL", .first = G("$ {x} $x")}, nullptr, columns);
  EXPECT_FALSE(plain.Personal());
  EXPECT_EQ(plain.BodyFor("oAAA1", zhang), plain.BodyFor("oAAA1"));
}

// A reply is read only when the whole text is one JSON object with an integer errcode. Member
// order, whitespace and extra members do not matter, and a missing errmsg or msgid reads as empty.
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
    // ASSERT ends the whole test at the first case read the wrong way. The continue skips members
    // that an empty optional does not have.
    ASSERT_EQ(reply.has_value(), c.read);
    if (!reply) continue;
    EXPECT_EQ(reply->errcode, c.errcode);
    EXPECT_EQ(reply->errmsg, G(c.errmsgUtf8));
    EXPECT_EQ(reply->msgid, c.msgid);
  }
}

// A field holding a comma, quote or line break is wrapped in quotes, with inner quotes doubled. A
// field starting with =, +, -, @, a tab or an apostrophe gets an apostrophe in front. A plain
// number such as -1 or 40001 stays as written.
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
      {"-oAbC_12", "'-oAbC_12"},  // an openid may start with a minus
      {"'=1", "''=1"},
      {"'quoted'", "''quoted'"},
      {"'", "''"},
      {"it's", "it's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(CsvField(c.field), c.written);
    // Read back as CSV, the field is the value again (an empty line is no record).
    if (c.field[0] == '\0') continue;
    std::vector<Text> read;
    ForEachCsvRecord(c.written + std::string("\r\n"),
                     [&](std::vector<Text>& cells, std::size_t) { read = cells; });
    ASSERT_EQ(read.size(), 1u);
    // UnguardCsvField strips the apostrophe CsvField added. Cells come back in GBK, hence the
    // conversion of the expected value.
    UnguardCsvField(read[0]);
    EXPECT_EQ(read[0], text::Utf8ToGbk(c.field));
  }
}

// The file name a record of `when` gets, in local time.
std::string Stamp(std::time_t when, const char* format) {
  // The expected stamp is computed here from the same time_t with localtime_r, so the file-name
  // checks hold in any time zone.
  std::tm local{};
  localtime_r(&when, &local);
  std::ostringstream text;
  text << std::put_time(&local, format);
  return text.str();
}

TEST(PushRecord, EachPushGetsItsOwnFileNamingTheTemplateAndTheCount) {
  test::TempDir dir;
  // Given the settings file's path, PushRecordFolder names the 推送记录 folder in the same directory.
  const std::string folder = PushRecordFolder(dir.Path("set.ini"));
  EXPECT_EQ(folder, dir.Path("推送记录"));
  std::tm start{};
  start.tm_sec = 5;
  start.tm_min = 4;
  start.tm_hour = 3;
  start.tm_mday = 2;
  start.tm_mon = 0;
  start.tm_year = 126;
  // tm_isdst = -1 lets mktime decide daylight saving, so the time_t is this exact local wall time
  // in any zone. tm_mon counts from 0 and tm_year from 1900.
  start.tm_isdst = -1;
  const std::time_t when = std::mktime(&start);
  const std::string first = folder + "/" + Stamp(when, "%Y-%m-%d_%H%M%S") + ".csv";
  {
    // The template name holds a comma and quotes, so it must reach the header line quoted. The
    // braces end the record's life before the file is read back.
    PushRecord record = PushRecord::ForPush(folder, when, G("购买成功, \"通知\""), "TPL", 36);
    ASSERT_TRUE(record.ok());
    EXPECT_EQ(record.path(), first);
    EXPECT_TRUE(
        record.Append({"2026-01-02 03:04:05", "1", "oA", G("张,三"), "T", G("成功"), "0", "ok", "11"}));
    EXPECT_TRUE(
        record.Append({"2026-01-02 03:04:06", "2", "oB", "=1+1", "T", G("无应答"), "", "timed out", ""}));
  }
  // The file starts with the UTF-8 byte-order mark. Then come a header line (start time, template,
  // template ID and count 36), the column names, and one CRLF-ended row per Append. The =1+1 cell
  // arrives guarded with an apostrophe.
  EXPECT_EQ(test::ReadBytes(first),
            "\xEF\xBB\xBF"
            "开始时间," +
                Stamp(when, "%Y-%m-%d %H:%M:%S") +
                ",模板,\"购买成功, \"\"通知\"\"\",模板ID,TPL,人数,36\r\n"
                "时间,序号,openid,备注,模板ID,结果,errcode,errmsg,msgid,消息\r\n"
                "2026-01-02 03:04:05,1,oA,\"张,三\",T,成功,0,ok,11\r\n"
                "2026-01-02 03:04:06,2,oB,'=1+1,T,无应答,,timed out,\r\n");
  // The folder is open only to its owner (0700) and the file is owner read/write only (0600).
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_EQ(ModeOf(first), 0600u);

  // A second push in the same second gets a file of its own.
  PushRecord again = PushRecord::ForPush(folder, when, "", "TPL", 1);
  ASSERT_TRUE(again.ok());
  // A name already taken in that second gets _2 before .csv. The check after it shows the first
  // file was left untouched.
  EXPECT_EQ(again.path(), folder + "/" + Stamp(when, "%Y-%m-%d_%H%M%S") + "_2.csv");
  EXPECT_NE(test::ReadBytes(first).find("timed out"), std::string::npos);

  // When the parent folders do not exist, ForPush reports failure rather than creating the chain.
  // Append on such a record returns false.
  PushRecord nowhere = PushRecord::ForPush(dir.Path("missing/deeper/推送记录"), when, "", "TPL", 1);
  EXPECT_FALSE(nowhere.ok());
  EXPECT_FALSE(nowhere.Append({}));
}

// Unlike ForPush, every ForSingleSends call of one day opens the same day file and appends to it.
// The header is written once, and its columns stop at msgid.
TEST(PushRecord, SingleSendsGoToTheDaysFile) {
  test::TempDir dir;
  const std::string folder = PushRecordFolder(dir.Path("set.ini"));
  const std::time_t now = std::time(nullptr);
  const std::string day = Stamp(now, "%Y-%m-%d");
  for (const char* openid : {"oA", "oB"}) {
    PushRecord record = PushRecord::ForSingleSends(folder, now);
    ASSERT_TRUE(record.ok());
    EXPECT_EQ(record.path(), folder + "/" + day + "_单条.csv");
    // Single sends leave the number column empty.
    EXPECT_TRUE(record.Append({"t", "", openid, "", "T", G("被拒绝"), "43004", "require subscribe", ""}));
  }
  EXPECT_EQ(test::ReadBytes(folder + "/" + day + "_单条.csv"),
            "\xEF\xBB\xBF单条推送," + day +
                "\r\n"
                "时间,序号,openid,备注,模板ID,结果,errcode,errmsg,msgid\r\n"
                "t,,oA,,T,被拒绝,43004,require subscribe,\r\n"
                "t,,oB,,T,被拒绝,43004,require subscribe,\r\n");
  EXPECT_EQ(ModeOf(folder + "/" + day + "_单条.csv"), 0600u);
}

// These helpers give every outcome the errmsg "msg", which is what the tips below show. Replied
// counts errcode 0 as accepted and anything else as refused.
PushOutcome Of(PushOutcomeKind kind, long errcode = 0) {
  return {.kind = kind, .errcode = errcode, .errmsg = "msg"};
}
PushOutcome Replied(long errcode) {
  return Of(errcode == 0 ? PushOutcomeKind::kAccepted : PushOutcomeKind::kRefused, errcode);
}

// Label is the count sent, with the failures in parentheses when there are any, plus a phrase for
// the stop reason. Tip lists failure groups commonest first, one per line as "code × count".
TEST(PushTally, CountsFailuresAndNamesTheCommonestFirst) {
  PushTally all;
  for (int i = 0; i < 36; ++i) all.Add(Replied(0));
  EXPECT_EQ(all.Label(PushStop::kNone), "36");
  EXPECT_EQ(all.Tip(PushStop::kNone, {}), "");

  PushTally mixed;
  for (int i = 0; i < 16; ++i) mixed.Add(Replied(0));
  for (int i = 0; i < 15; ++i) mixed.Add(Replied(40001));
  for (int i = 0; i < 3; ++i) mixed.Add(Replied(43004));
  mixed.Add(Of(PushOutcomeKind::kNoReply));
  mixed.Add(Of(PushOutcomeKind::kNotSent));
  EXPECT_EQ(mixed.sent(), 36);
  EXPECT_EQ(mixed.failed(), 20);
  EXPECT_EQ(mixed.Label(PushStop::kNone), G("36（失败 20）"));
  // 15 + 3 refused, one not sent and one without reply make 20 failures out of 36. The two kinds
  // without an errcode are named in words.
  EXPECT_EQ(mixed.Tip(PushStop::kNone, {}), G("40001 × 15\n43004 × 3\n未发送 × 1\n无应答，可能已送达 × 1"));

  PushTally stopped;
  stopped.Add(Replied(0));
  stopped.Add(Replied(45009));
  EXPECT_EQ(stopped.Label(PushStop::kQuotaUsedUp), G("2（失败 1），今日额度已用完"));
  // Given a stop, the tip also carries the outcome that caused it, here the 45009 reply.
  EXPECT_NE(stopped.Tip(PushStop::kQuotaUsedUp, Replied(45009)).find("45009"), Text::npos);
  EXPECT_EQ(stopped.Label(PushStop::kByUser), G("2（失败 1），已停止"));

  PushTally unreachable;
  for (int i = 0; i < 5; ++i) unreachable.Add(Of(PushOutcomeKind::kNotSent));
  EXPECT_EQ(unreachable.Label(PushStop::kUnreachable), G("5（失败 5），平台无法连接，已停止"));
  const Text tip = unreachable.Tip(
      PushStop::kUnreachable, {.kind = PushOutcomeKind::kNotSent, .errmsg = "Couldn't connect to server"});
  EXPECT_NE(tip.find("Couldn't connect to server"), Text::npos);
  EXPECT_NE(tip.find(G("未发送 × 5")), Text::npos);

  PushTally many;
  for (long code = 1; code <= 8; ++code)
    for (long i = 0; i < code; ++i) many.Add(Replied(code));
  // Eight codes sent 1 to 8 times each give eight groups, but only the five commonest are listed,
  // from 8 down to 4.
  EXPECT_EQ(many.Tip(PushStop::kNone, {}), G("8 × 8\n7 × 7\n6 × 6\n5 × 5\n4 × 4"));
}

// An accepted outcome's cell is "ok" and its tip is just the errmsg. 43004 and 40003 get names;
// any other code shows as 错误(code). Every other tip starts with the cell text and ends with the
// errmsg.
TEST(PushTally, EachKindHasItsCellAndTip) {
  const struct {
    PushOutcome outcome;
    const char* cell;
    const char* tip;
  } cases[] = {
      {Replied(0), "ok", "msg"},
      {Replied(43004), "已取消关注(43004)", "已取消关注(43004)\nmsg"},
      {Replied(40003), "openid无效(40003)", "openid无效(40003)\nmsg"},
      {Replied(45047), "错误(45047)", "错误(45047)\nmsg"},
      {Of(PushOutcomeKind::kNotSent), "未发送", "未发送\n无法连接服务器：https://api.example.org\nmsg"},
      {Of(PushOutcomeKind::kNoReply), "无应答，可能已送达",
       "无应答，可能已送达\n消息已发出，传输中断，没有收到回复\n服务器无应答：https://api.example.org\nmsg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(OutcomeCell(c.outcome), G(c.cell));
    // The endpoint carries a path and an access_token query. The tip names the server by scheme
    // and host only.
    EXPECT_EQ(OutcomeTip(c.outcome, "https://api.example.org/cgi-bin/x?access_token=secret"), G(c.tip));
  }
  // The transport's reason in words, after what is known.
  PushOutcome cut = Of(PushOutcomeKind::kNoReply);
  // For this transport message, the explanation line differs from the general one used when errmsg
  // is "msg". The raw text still closes the tip.
  cut.errmsg = "the connection closed before any reply";
  EXPECT_EQ(OutcomeTip(cut, "https://api.example.org/x"),
            G("无应答，可能已送达\n消息发出后连接断开，没有收到回复\n服务器无应答：https://api.example.org\n"
              "the connection closed before any reply"));
  // These are the words written into the records' 结果 column, as in the rows above.
  EXPECT_EQ(OutcomeWord(PushOutcomeKind::kAccepted), G("成功"));
  EXPECT_EQ(OutcomeWord(PushOutcomeKind::kRefused), G("被拒绝"));
  EXPECT_EQ(OutcomeWord(PushOutcomeKind::kNotSent), G("未发送"));
  EXPECT_EQ(OutcomeWord(PushOutcomeKind::kNoReply), G("无应答"));
}

// Missing, empty, zero, negative or non-numeric values, or digits followed by other text, all give
// 1. Surrounding spaces are allowed, and 100 is cut down to kMaxPushConnections, while 32 is still
// taken as is.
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
    // Each case starts with no settings file, so a value from an earlier case cannot leak in. The
    // final remove leaves none for later tests.
    std::remove(store::SettingsFile::Path().c_str());
    if (c.value) {
      ASSERT_TRUE(store::SettingsFile::Write("Push", "connections", c.value));
    }
    EXPECT_EQ(ReadPushConnections(), c.connections);
  }
  std::remove(store::SettingsFile::Path().c_str());
}

// Both the ASCII comma and the full-width ，split openids. Spaces are trimmed and empty entries
// dropped.
TEST(PushSettings, PreviewOpenidsAreSplitOnEitherComma) {
  const struct {
    const char* value;
    std::vector<std::string> openids;
  } cases[] = {{nullptr, {}},
               {"", {}},
               {"oA", {"oA"}},
               {" oA , oB ,", {"oA", "oB"}},
               {"oA，oB，, ，oC", {"oA", "oB", "oC"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(missing)");
    std::remove(store::SettingsFile::Path().c_str());
    if (c.value) {
      ASSERT_TRUE(store::SettingsFile::Write("Push", "preview", G(c.value)));
    }
    EXPECT_EQ(ReadPreviewOpenids(), c.openids);
  }
  std::remove(store::SettingsFile::Path().c_str());
}

TEST(PushPreview, DurationsAndProgressReadAsTheWindowSaysThem) {
  using std::chrono::seconds;
  const struct {
    long long seconds;
    const char* text;
  } durations[] = {{0, "0 秒"},         {12, "12 秒"},    {60, "1 分"},
                   {252, "4 分 12 秒"}, {3600, "1 小时"}, {3900 + 7, "1 小时 5 分"}};
  // Zero parts are left out. From an hour up only hours and minutes are shown, so 3907 s reads as
  // 1 小时 5 分.
  for (const auto& d : durations) EXPECT_EQ(DurationText(seconds(d.seconds)), G(d.text)) << d.seconds;
  EXPECT_EQ(PushProgressText(268, 20000, 3, seconds(252)), G("已发 268 / 共 20000，失败 3，约剩 4 分 12 秒"));
  // With no estimate, the "约剩" part is left out.
  EXPECT_EQ(PushProgressText(0, 6, 0, std::nullopt), G("已发 0 / 共 6，失败 0"));
}

TEST(PushPreview, EstimatesFromTheConnectionsAndTheRateSoFar) {
  using namespace std::chrono_literals;
  // The estimate is ceil(count / connections) rounds times the round trip: 20000 over 8 is 2500
  // rounds at 200 ms, giving 500 s. 20001 needs 2501 rounds, 500.2 s, shown as 501 s.
  EXPECT_EQ(EstimatePush(20000, 8, 200ms), 500s);
  EXPECT_EQ(EstimatePush(20001, 8, 200ms), 501s);  // one round more, rounded up
  // 3 rounds at 200 ms is 600 ms, which rounds up to 1 s.
  EXPECT_EQ(EstimatePush(3, 1, 200ms), 1s);
  EXPECT_EQ(EstimatePush(0, 8, 200ms), 0s);
  EXPECT_EQ(EstimatePush(10, 0, 1000ms), 10s);  // no connections counts as one
  // With nothing done there is no rate yet. 25 done in 5 s is 0.2 s each, so the 75 left take 15
  // s.
  EXPECT_EQ(TimeLeft(0, 100, 5s), std::nullopt);
  EXPECT_EQ(TimeLeft(25, 100, 5s), 15s);
  EXPECT_EQ(TimeLeft(100, 100, 5s), 0s);
}

// The typical round trip is the median of the last ones: one slow call (a
// page of 10,000 openids, a stalled connection) does not make the estimate.
TEST(PushPreview, TheTypicalRoundTripIsTheMedianOfTheLastCalls) {
  using namespace std::chrono_literals;
  // With two old values the 2 s outlier sits outside the median: 30, 31, 2000 ms give 31 ms. A
  // zero entry alone yields no estimate.
  const struct {
    std::vector<std::chrono::microseconds> added;
    std::optional<std::chrono::microseconds> typical;
  } cases[] = {
      {{}, std::nullopt},
      {{0us}, std::nullopt},  // no answer came
      {{30ms}, 30ms},
      {{30ms, 2s, 31ms}, 31ms},
      {{2s,   2s,   2s,   2s,   2s,   2s,   2s,   2s,
        2s,   2s,   2s,   2s,   2s,   2s,   2s,   2s,  // sixteen old ones go
        30ms, 30ms, 30ms, 30ms, 30ms, 30ms, 30ms, 30ms,
        30ms, 30ms, 30ms, 30ms, 30ms, 30ms, 30ms, 30ms},
       30ms},
  };
  for (const auto& c : cases) {
    RoundTrips trips;
    for (const auto added : c.added) trips.Add(added);
    EXPECT_EQ(trips.Typical(), c.typical) << c.added.size();
  }
}

// What the question shows of the message follows the template: its own
// fields with their labels, and warnings only for the boxes it uses.
TEST(PushPreview, FieldsAndWarningsFollowTheTemplate) {
  // keyword2 and keyword4 still hold their initial text and keyword3 is empty. This shows that
  // warnings name only the boxes the template uses.
  MessageFields boxes{.template_id = "T",
                      .url = "https://example.org",
                      .first = G("主题"),
                      .keyword1 = G("雨伞"),
                      .keyword2 = G("变量2"),
                      .keyword3 = "",
                      .keyword4 = G("变量4"),
                      .remark = G("备注")};
  const std::vector<TemplateField> ownFields = {
      {"thing1", G("商品名称")}, {"time2", G("发货时间")}, {"character_string3", ""}};
  // The template's fields take boxes in order: thing1 gets keyword1, time2 gets keyword2, and
  // character_string3 gets the empty keyword3. A field without a label shows its key.
  const std::vector<PreviewField> own = PreviewFields(&ownFields, boxes);
  ASSERT_EQ(own.size(), 3u);
  EXPECT_EQ(own[0].label, G("商品名称"));
  EXPECT_EQ(own[0].value, G("雨伞"));
  EXPECT_EQ(own[1].value, G("变量2"));
  EXPECT_EQ(own[2].label, "character_string3");
  // keyword4, first and remark feed none of the three fields, so their initial texts draw no
  // warning.
  EXPECT_EQ(PushWarnings(&ownFields, boxes, own),
            (std::vector<Text>{G("“变量2”框还是初始文字“变量2”"),
                               G("字段“character_string3”（character_string3）为空")}));

  // A template the list did not give: the skeleton's six fields, by box.
  const std::vector<PreviewField> skeleton = PreviewFields(nullptr, boxes);
  ASSERT_EQ(skeleton.size(), 6u);
  EXPECT_EQ(skeleton[0].label, G("主题"));
  EXPECT_EQ(skeleton[5].key, "remark");
  const std::vector<Text> warnings = PushWarnings(nullptr, boxes, skeleton);
  ASSERT_EQ(warnings.size(), 6u);
  EXPECT_TRUE(warnings[0].starts_with(G("模板ID不在模板列表里")));
  EXPECT_EQ(warnings[1], G("“主题”框还是初始文字“主题”"));
  EXPECT_EQ(warnings[5], G("字段“变量3”（keyword3）为空"));

  // A skeleton template with labels of its own shows only its fields.
  const std::vector<TemplateField> skeletonFields = {{"first", ""}, {"keyword1", G("商品")}, {"remark", ""}};
  const std::vector<PreviewField> some = PreviewFields(&skeletonFields, boxes);
  ASSERT_EQ(some.size(), 3u);
  EXPECT_EQ(some[1].label, G("商品"));
  EXPECT_EQ(some[2].label, G("备注"));
}

}  // namespace
}  // namespace tplpush::account
