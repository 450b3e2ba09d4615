// tplpush-sandbox run as a child process and spoken to over HTTP(S).
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/sandbox_fixture.h"
#include "tests/tools/tool_test_util.h"
#include "tools/pki/pki.h"

namespace tplpush::test {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Every reply in this suite is checked against this Content-Type.
constexpr const char* kJsonType = "application/json; encoding=utf-8";
// These repeat the AppId and secret in both account files, and each SetUp fetches a token with
// them.
constexpr const char* kAppId = "wxaaaabbbbccccdddd";
constexpr const char* kSecret = "00112233445566778899aabbccddeeff";

// Passed to --account as a file, so the sandbox's account reader must accept the // line or
// SetUpTestSuite fails. Followers may be bare openid strings, like oB, or objects; omitted fields
// take the defaults pinned in ReplyShapesOfThePlatformCalls.
const char* const kAccountJson = R"({
  // three followers, two templates
  "appid": "wxaaaabbbbccccdddd",
  "secret": "00112233445566778899aabbccddeeff",
  "followers": [
    {"openid": "oA", "remark": "张三🎉"},
    "oB",
    {"openid": "oC", "remark": "李四", "language": "en", "subscribe_time": 1600000000, "tagid_list": [2, 5]}
  ],
  "templates": [
    {"template_id": "T1", "title": "购买成功通知", "primary_industry": "IT科技",
     "deputy_industry": "互联网|电子商务", "content": "{{first.DATA}}", "example": "恭喜"},
    {"template_id": "T2", "title": "a=b"}
  ]
})";

// ordered_json keeps touser, template_id, url and data in insertion order. The dump is therefore
// byte-stable and can be compared with what the sandbox records.
std::string Message(const std::string& touser, const std::string& templateId, const std::string& first) {
  ordered_json message;
  message["touser"] = touser;
  message["template_id"] = templateId;
  message["url"] = "https://example.org/";
  message["data"]["first"] = {{"value", first}, {"color", "#173177"}};
  return message.dump();
}

// One sandbox playing the three-follower account for the whole suite.
class SandboxAccountTest : public ::testing::Test {
 protected:
  // Starts one sandbox, with a record file in the temporary folder, for every test in the suite.
  // Both objects sit behind static pointers so they outlive each single test.
  static void SetUpTestSuite() {
    folder_ = new TempDir("tplpush-sandbox-test");
    sandbox_ = new SandboxProcess();
    recordFile_ = folder_->Path("record.jsonl");
    ASSERT_TRUE(
        sandbox_->Start({"--account", folder_->File("account.json", kAccountJson), "--record", recordFile_}))
        << sandbox_->Error();
  }
  // The sandbox is deleted before the folder that holds its account and record files.
  static void TearDownTestSuite() {
    delete sandbox_;
    delete folder_;
  }
  // Reset before each test clears requests, messages and counters. Later checks such as
  // gettoken_calls 1, one recorded message and the request list rely on that. The token fetched
  // here is the one each test uses.
  void SetUp() override {
    ASSERT_TRUE(sandbox_->Reset());
    const HttpReply reply = Get(std::string("/gettoken.asp?APPID=") + kAppId + "&APPSECRET=" + kSecret);
    token_ = json::parse(reply.body, nullptr, false).value("access_token", "");
    ASSERT_FALSE(token_.empty()) << reply.body;
  }

  // Plain HTTP, since this suite's sandbox runs without TLS.
  static HttpReply Get(const std::string& pathAndQuery) {
    return HttpGet(sandbox_->BaseUrl() + pathAndQuery);
  }
  static HttpReply Post(const std::string& pathAndQuery, const std::string& body) {
    return HttpPost(sandbox_->BaseUrl() + pathAndQuery, body);
  }
  // Sends a template message using the token from SetUp.
  HttpReply Send(const std::string& body) const {
    return Post("/cgi-bin/message/template/send?access_token=" + token_, body);
  }

  static TempDir* folder_;
  static SandboxProcess* sandbox_;
  static std::string recordFile_;
  std::string token_;
};
TempDir* SandboxAccountTest::folder_ = nullptr;
SandboxProcess* SandboxAccountTest::sandbox_ = nullptr;
std::string SandboxAccountTest::recordFile_;

TEST_F(SandboxAccountTest, ReplyShapesOfThePlatformCalls) {
  struct Case {
    std::string pathAndQuery;
    std::string expectedBody;
  };
  // Paging: next_openid is the last openid of the page. Asking after oC, the last follower, gives
  // count 0, an empty next_openid and no data; asking after oA returns only oB and oC. oA takes
  // the defaults zh_CN, 1700000000 and groupid 0. oC's groupid 2 is the first entry of its
  // tagid_list. T2's missing fields come back as empty strings.
  const Case cases[] = {
      {"/cgi-bin/user/get?access_token=" + token_,
       R"({"total":3,"count":3,"data":{"openid":["oA","oB","oC"]},"next_openid":"oC"})"},
      {"/cgi-bin/user/get?access_token=" + token_ + "&next_openid=oC",
       R"({"total":3,"count":0,"next_openid":""})"},
      {"/cgi-bin/user/get?access_token=" + token_ + "&next_openid=oA",
       R"({"total":3,"count":2,"data":{"openid":["oB","oC"]},"next_openid":"oC"})"},
      {"/cgi-bin/user/info?access_token=" + token_ + "&openid=oA&lang=zh_CN",
       R"({"subscribe":1,"openid":"oA","language":"zh_CN","subscribe_time":1700000000,"remark":"张三🎉",)"
       R"("groupid":0,"tagid_list":[],"subscribe_scene":"ADD_SCENE_QR_CODE","qr_scene":0,"qr_scene_str":""})"},
      {"/cgi-bin/user/info?access_token=" + token_ + "&openid=oC&lang=zh_CN",
       R"({"subscribe":1,"openid":"oC","language":"en","subscribe_time":1600000000,"remark":"李四",)"
       R"("groupid":2,"tagid_list":[2,5],"subscribe_scene":"ADD_SCENE_QR_CODE","qr_scene":0,"qr_scene_str":""})"},
      {"/cgi-bin/template/get_all_private_template?access_token=" + token_,
       R"({"template_list":[{"template_id":"T1","title":"购买成功通知","primary_industry":"IT科技",)"
       R"("deputy_industry":"互联网|电子商务","content":"{{first.DATA}}","example":"恭喜"},)"
       R"({"template_id":"T2","title":"a=b","primary_industry":"","deputy_industry":"","content":"","example":""}]})"},
  };
  // Replies are compared byte for byte, so key order and the raw UTF-8 of the Chinese text and the
  // emoji all matter.
  for (const Case& c : cases) {
    const HttpReply reply = Get(c.pathAndQuery);
    ASSERT_TRUE(reply.ok()) << reply.error;
    EXPECT_EQ(reply.status, 200) << c.pathAndQuery;
    EXPECT_EQ(reply.Header("Content-Type"), kJsonType) << c.pathAndQuery;
    EXPECT_EQ(reply.body, c.expectedBody) << c.pathAndQuery;
  }
}

TEST_F(SandboxAccountTest, TokenCallsHandOutTheTokenInForce) {
  // The same credentials as SetUp's gettoken.asp call, asked without forcing.
  const std::string stableBody = std::string(R"({"grant_type":"client_credential","appid":")") + kAppId +
                                 R"(","secret":")" + kSecret + R"(","force_refresh":false})";
  const ordered_json stable = ParseOrdered(Post("/cgi-bin/stable_token", stableBody).body);
  ASSERT_TRUE(stable.is_object());
  // access_token must be the first key of the reply.
  EXPECT_EQ(stable.begin().key(), "access_token");
  EXPECT_EQ(stable.value("access_token", ""), token_);
  // Unforced, the token in force comes back with an expires_in above 7100 and at most 7200.
  EXPECT_GT(stable.value("expires_in", 0), 7100);
  EXPECT_LE(stable.value("expires_in", 0), 7200);

  std::string forced = stableBody;
  // Only force_refresh holds the text false in this body, so the first match is the one flipped.
  forced.replace(forced.find("false"), 5, "true");
  const json fresh = json::parse(Post("/cgi-bin/stable_token", forced).body, nullptr, false);
  const std::string newToken = fresh.value("access_token", "");
  EXPECT_FALSE(newToken.empty());
  EXPECT_NE(newToken, token_);
  // A forced token starts with the full 7200.
  EXPECT_EQ(fresh.value("expires_in", 0), 7200);
  // Both the new token and the one it replaced keep working.
  for (const std::string& token : {token_, newToken}) {
    EXPECT_EQ(json::parse(Get("/cgi-bin/user/get?access_token=" + token).body).value("count", -1), 3);
  }
  const json stats = sandbox_->Stats();
  // Two stable_token calls in this test and the single gettoken.asp call from SetUp, counted from
  // the Reset.
  EXPECT_EQ(stats.value("stable_token_calls", -1), 2);
  EXPECT_EQ(stats.value("gettoken_calls", -1), 1);
}

TEST_F(SandboxAccountTest, PlatformErrorsNameTheFaultAndARequestId) {
  // goodMessage is valid in every way, so the unknown-token send case fails on the token alone.
  const std::string goodMessage = Message("oA", "T1", "hi");
  const std::string credentials = std::string(R"("appid":")") + kAppId + R"(","secret":")" + kSecret + R"(")";
  struct Case {
    const char* what;
    std::string method;
    std::string pathAndQuery;
    std::string body;
    int errcode;
    std::string errmsg;
  };
  // Every token fault, whether the token is missing, empty or unknown, gives 40001 with this
  // message.
  const std::string badToken = "invalid credential, access_token is invalid or not latest";
  // Empty openid and empty touser count as unknown (40003), not as format errors. A JSON array
  // body is a format error (47001), like unparsable text.
  const Case cases[] = {
      {"no token", "GET", "/cgi-bin/user/get", "", 40001, badToken},
      {"empty token", "GET", "/cgi-bin/user/get?access_token=", "", 40001, badToken},
      {"unknown token", "GET", "/cgi-bin/user/info?access_token=nope&openid=oA&lang=zh_CN", "", 40001,
       badToken},
      {"unknown token", "GET", "/cgi-bin/template/get_all_private_template?access_token=x", "", 40001,
       badToken},
      {"unknown token", "POST", "/cgi-bin/message/template/send?access_token=x", goodMessage, 40001,
       badToken},
      {"unknown openid", "GET", "/cgi-bin/user/info?access_token=" + token_ + "&openid=oZ&lang=zh_CN", "",
       40003, "invalid openid"},
      {"empty openid", "GET", "/cgi-bin/user/info?access_token=" + token_ + "&openid=&lang=zh_CN", "", 40003,
       "invalid openid"},
      {"unknown next_openid", "GET", "/cgi-bin/user/get?access_token=" + token_ + "&next_openid=oZ", "",
       40003, "invalid openid"},
      {"unknown touser", "POST", "/cgi-bin/message/template/send?access_token=" + token_,
       Message("oZ", "T1", "hi"), 40003, "invalid openid"},
      {"empty touser", "POST", "/cgi-bin/message/template/send?access_token=" + token_,
       Message("", "T1", "hi"), 40003, "invalid openid"},
      {"unknown template", "POST", "/cgi-bin/message/template/send?access_token=" + token_,
       Message("oA", "T9", "hi"), 40037, "invalid template_id"},
      {"body not JSON", "POST", "/cgi-bin/message/template/send?access_token=" + token_,
       "{\"touser\":", 47001, "data format error"},
      {"body a JSON array", "POST", "/cgi-bin/message/template/send?access_token=" + token_, "[1,2]", 47001,
       "data format error"},
      {"wrong AppId", "GET", std::string("/gettoken.asp?APPID=wx1&APPSECRET=") + kSecret, "", 40013,
       "invalid appid"},
      {"wrong AppSecret", "GET", std::string("/gettoken.asp?APPID=") + kAppId + "&APPSECRET=nope", "", 40125,
       "invalid appsecret"},
      {"stable token, wrong secret", "POST", "/cgi-bin/stable_token",
       std::string(R"({"grant_type":"client_credential","appid":")") + kAppId + R"(","secret":"x"})", 40125,
       "invalid appsecret"},
      {"stable token, wrong grant", "POST", "/cgi-bin/stable_token",
       "{\"grant_type\":\"x\"," + credentials + "}", 40002, "invalid grant_type"},
      {"stable token, not JSON", "POST", "/cgi-bin/stable_token", "appid=x", 47001, "data format error"},
  };
  for (const Case& c : cases) {
    // Only GET and POST appear, so anything that is not GET is posted with its body.
    const HttpReply reply = c.method == "GET" ? Get(c.pathAndQuery) : Post(c.pathAndQuery, c.body);
    ASSERT_TRUE(reply.ok()) << c.what << ": " << reply.error;
    EXPECT_EQ(reply.status, 200) << c.what;
    EXPECT_EQ(reply.Header("Content-Type"), kJsonType) << c.what;
    const ordered_json body = ParseOrdered(reply.body);
    ASSERT_TRUE(body.is_object()) << c.what << ": " << reply.body;
    // Error replies must start with errcode; IsPlatformMessage judges the message text.
    EXPECT_EQ(body.begin().key(), "errcode") << c.what;
    EXPECT_EQ(body.value("errcode", 0), c.errcode) << c.what;
    EXPECT_TRUE(IsPlatformMessage(body.value("errmsg", ""), c.errmsg)) << c.what << ": " << reply.body;
  }
  // No case was accepted, so no message was recorded.
  EXPECT_TRUE(sandbox_->Messages().empty());
}

TEST_F(SandboxAccountTest, ExpiredTokensAreRefused) {
  // After ExpireTokens the SetUp token is refused with 40001, and gettoken.asp hands out a
  // different one. Using token_ as the default makes a reply without access_token fail as well.
  ASSERT_TRUE(sandbox_->ExpireTokens());
  const json reply = json::parse(Get("/cgi-bin/user/get?access_token=" + token_).body, nullptr, false);
  EXPECT_EQ(reply.value("errcode", 0), 40001);
  const json again = json::parse(
      Get(std::string("/gettoken.asp?APPID=") + kAppId + "&APPSECRET=" + kSecret).body, nullptr, false);
  EXPECT_NE(again.value("access_token", token_), token_);
}

TEST_F(SandboxAccountTest, AcceptedMessagesAreRecordedExactlyAndInOrder) {
  // Chinese text, an emoji, escaped quotes with CR LF, and a body padded with spaces and a
  // newline. Each body must be kept as sent, not re-serialized.
  const std::vector<std::string> bodies = {
      Message("oC", "T2", "第一"),
      Message("oA", "T1", "emoji 🎉 \"quoted\"\r\nline"),
      "  " + Message("oB", "T1", "spaces around the JSON") + "\n",
  };
  int64_t lastMsgId = 0;
  for (const std::string& body : bodies) {
    // Each accepted send answers exactly errcode 0, errmsg ok and a msgid, and each msgid exceeds
    // the one before.
    const ordered_json reply = ParseOrdered(Send(body).body);
    EXPECT_EQ(reply.dump(),
              R"({"errcode":0,"errmsg":"ok","msgid":)" + std::to_string(reply.value("msgid", 0LL)) + "}");
    EXPECT_GT(reply.value("msgid", 0LL), lastMsgId);
    lastMsgId = reply.value("msgid", 0LL);
    // A refused send after each accepted one must stay out of the record and leave the order
    // intact.
    EXPECT_EQ(ParseOrdered(Send(Message("oZ", "T1", "refused")).body).value("errcode", 0), 40003);
  }
  // Messages holds exactly the three accepted bodies, in the order sent.
  EXPECT_EQ(sandbox_->Messages(), bodies);
  EXPECT_EQ(sandbox_->Stats().value("messages_accepted", -1), 3);

  // The record file may hold lines from earlier tests in the suite. ASSERT_GE therefore allows
  // extra lines, and only the last three are compared.
  std::ifstream record(recordFile_);
  std::vector<json> lines;
  for (std::string line; std::getline(record, line);) lines.push_back(json::parse(line, nullptr, false));
  ASSERT_GE(lines.size(), bodies.size());
  // Keeps only the last bodies.size() lines; the cast turns the size into an iterator offset.
  lines.erase(lines.begin(), lines.end() - static_cast<long>(bodies.size()));
  const char* const openids[] = {"oC", "oA", "oB"};
  const char* const templates[] = {"T2", "T1", "T1"};
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    EXPECT_EQ(lines[i].value("body", ""), bodies[i]);
    EXPECT_EQ(lines[i].value("openid", ""), openids[i]);
    EXPECT_EQ(lines[i].value("template_id", ""), templates[i]);
    // time is only checked to be present and non-empty.
    EXPECT_FALSE(lines[i].value("time", "").empty());
  }
}

TEST_F(SandboxAccountTest, RequestHeadersAreKeptAsSentInArrivalOrder) {
  // Header names in mixed case, an empty value and a value padded with spaces test how headers are
  // recorded.
  const std::string request = "GET /cgi-bin/user/get?access_token=" + token_ +
                              " HTTP/1.1\r\n"
                              "user-agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n"
                              "Accept: */*\r\n"
                              "Host: 127.0.0.1\r\n"
                              "X-Empty:\r\n"
                              "Accept-Language:   zh-cn  \r\n"
                              "Connection: close\r\n"
                              "\r\n";
  // The request goes out as these exact bytes, with Connection: close ending the exchange.
  const std::string response = RawExchange(sandbox_->Port(), request);
  ASSERT_EQ(response.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << response;
  const json requests = sandbox_->Requests("/cgi-bin/user/get");
  ASSERT_EQ(requests.size(), 1u) << requests.dump();
  const json& r = requests[0];
  EXPECT_EQ(r["method"], "GET");
  EXPECT_EQ(r["path"], "/cgi-bin/user/get");
  EXPECT_EQ(r["query"], "access_token=" + token_);
  // head keeps the raw request head byte for byte; headers holds the parsed list.
  EXPECT_EQ(r["head"], request);
  // Parsed headers keep the case and order of their names. Values lose their surrounding spaces,
  // so "   zh-cn  " becomes "zh-cn", and an empty value stays empty.
  const json expected = json::array({{"user-agent", "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
                                     {"Accept", "*/*"},
                                     {"Host", "127.0.0.1"},
                                     {"X-Empty", ""},
                                     {"Accept-Language", "zh-cn"},
                                     {"Connection", "close"}});
  EXPECT_EQ(r["headers"], expected);

  const std::string body = Message("oA", "T1", "x");
  ASSERT_EQ(Send(body).status, 200);
  const json posts = sandbox_->Requests("/cgi-bin/message/template/send");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]["method"], "POST");
  // The POST body is recorded together with the status the sandbox answered.
  EXPECT_EQ(posts[0]["body"], body);
  EXPECT_EQ(posts[0]["status"], 200);
  // Everything since SetUp's reset, in arrival order; the sandbox's own calls are left out.
  std::vector<std::string> paths;
  for (const auto& r : sandbox_->Requests()) paths.push_back(r["path"]);
  EXPECT_EQ(paths, (std::vector<std::string>{"/gettoken.asp", "/cgi-bin/user/get",
                                             "/cgi-bin/message/template/send"}));
}

TEST_F(SandboxAccountTest, OversizedAndMalformedRequestsAreRefusedAndTheSandboxCarriesOn) {
  const std::string sendPath = "/cgi-bin/message/template/send?access_token=" + token_;
  // One byte over 1 MiB (1048577 bytes) is refused with HTTP 413 and errcode -1.
  const HttpReply tooLarge = Post(sendPath, std::string(1024 * 1024 + 1, 'x'));
  ASSERT_TRUE(tooLarge.ok()) << tooLarge.error;
  EXPECT_EQ(tooLarge.status, 413);
  EXPECT_EQ(ParseOrdered(tooLarge.body).value("errcode", 0), -1);

  // Exactly 1 MiB is within the limit. It is read and answered with 200, then refused with 47001
  // because spaces are not JSON.
  const HttpReply largest = Post(sendPath, std::string(1024 * 1024, ' '));
  EXPECT_EQ(largest.status, 200);
  EXPECT_EQ(ParseOrdered(largest.body).value("errcode", 0), 47001);

  // Covers a bad request line, a head or body cut short, a negative or oversized Content-Length, a
  // 20000-byte line and non-HTTP bytes.
  const std::string garbage[] = {
      "GARBAGE\r\n\r\n",
      "GET /cgi-bin/user/get HTTP/1.1\r\nno colon here\r\n",                            // cut off
      "POST /cgi-bin/message/template/send HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc",  // short body
      "POST /cgi-bin/message/template/send HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
      "POST /cgi-bin/message/template/send HTTP/1.1\r\nContent-Length: 5000000000\r\n\r\n{}",
      std::string(20000, 'A') + "\r\n\r\n",
      "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03",  // TLS hello to a plain-HTTP port
  };
  for (const std::string& request : garbage) {
    const std::string response = RawExchange(sandbox_->Port(), request);
    // The sandbox may close without answering or answer with a 4xx; anything else, such as a 200,
    // fails.
    EXPECT_TRUE(response.empty() || response.rfind("HTTP/1.1 4", 0) == 0) << response;
  }
  // A chunked body is held to the same limit.
  std::string chunked = "POST " + sendPath + " HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Sixteen chunks of 0x10000 bytes make exactly 1048576 bytes. The final one-byte chunk brings
  // the body to 1048577, which must get 413 like the sized case.
  for (int i = 0; i < 16; ++i) chunked += "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
  chunked += "1\r\n \r\n0\r\n\r\n";
  EXPECT_EQ(RawExchange(sandbox_->Port(), chunked).rfind("HTTP/1.1 413 ", 0), 0u);

  // After a request that cannot be read as sent, the connection is closed:
  // what follows it is never taken for a request.
  const std::string afterGarbage = RawExchange(
      sandbox_->Port(), "GARBAGE\r\n\r\nGET /cgi-bin/user/get?access_token=" + token_ + " HTTP/1.1\r\n\r\n");
  // Only the 400 for GARBAGE comes back, with no second status line after it.
  EXPECT_EQ(afterGarbage.rfind("HTTP/1.1 400 ", 0), 0u) << afterGarbage;
  EXPECT_EQ(afterGarbage.find("HTTP/1.1", 1), std::string::npos) << afterGarbage;
  // The GET that followed the garbage was never recorded with this token's query.
  for (const auto& r : sandbox_->Requests("/cgi-bin/user/get"))
    EXPECT_NE(r["query"], "access_token=" + token_);

  // The sandbox still accepts sends. The count is 1 because Reset cleared the messages and neither
  // large body was accepted.
  EXPECT_EQ(Send(Message("oB", "T1", "still here")).status, 200);
  EXPECT_EQ(sandbox_->Messages().size(), 1u);
}

TEST_F(SandboxAccountTest, ControlEndpointsTakeAPostWithoutABody) {
  // As `curl -X POST URL` sends them: no Content-Length, no body, and the
  // connection left open for the answer.
  const std::string controls[] = {
      "/sandbox/reset",
      "/sandbox/expire_tokens",
      "/sandbox/invalidate_token",
      "/sandbox/quota?remaining=5",
      "/sandbox/expire_token_after?sends=3",
      "/sandbox/drop_reply?openid=oA",
      "/sandbox/unsubscribe?openid=oB",
  };
  // halfClose false keeps the write side open. The sandbox must answer once the head ends, without
  // waiting for a body or for the end of input.
  for (const std::string& path : controls) {
    SCOPED_TRACE(path);
    const std::string response = RawExchange(
        sandbox_->Port(), "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
        /*halfClose=*/false);
    EXPECT_EQ(response.rfind("HTTP/1.1 200 ", 0), 0u) << response;
    const std::size_t body = response.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos) << response;
    // Each control answers errcode 0 in the JSON that follows the blank line.
    EXPECT_EQ(ParseOrdered(response.substr(body + 4)).value("errcode", -1), 0) << response;
  }
  // The next request on the same connection is read as the next request.
  const std::string twoRequests =
      RawExchange(sandbox_->Port(),
                  "POST /sandbox/reset HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                  "GET /sandbox/stats HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                  /*halfClose=*/false);
  // Both requests went out in one write; a second status line after the first shows the stats GET
  // was answered too.
  EXPECT_EQ(twoRequests.rfind("HTTP/1.1 200 ", 0), 0u) << twoRequests;
  EXPECT_NE(twoRequests.find("HTTP/1.1 200 ", 1), std::string::npos) << twoRequests;
}

// Tags, remarks and tags of many followers at once, a tag's followers page by
// page, and field values checked by the field's kind.
const char* const kTaggedAccountJson = R"({
  "appid": "wxaaaabbbbccccdddd",
  "secret": "00112233445566778899aabbccddeeff",
  "followers": [
    {"openid": "oA", "remark": "张三🎉", "tagid_list": [2, 100]},
    {"openid": "oB", "tagid_list": [100]},
    {"openid": "oC", "remark": "李四", "tagid_list": [2]},
    {"openid": "oD", "remark": "走了", "tagid_list": [2], "subscribe": 0}
  ],
  "tags": [{"id": 2, "name": "星标组"}, {"id": 100, "name": "VIP客户"}, {"id": 101, "name": "空"}],
  "templates": [
    {"template_id": "T9", "title": "订单支付成功通知",
     "content": "{{character_string1.DATA}}{{thing2.DATA}}{{amount3.DATA}}{{time4.DATA}}{{phrase5.DATA}}"}
  ]
})";

// This suite runs over TLS, so every call carries ClientOptions to trust the sandbox's CA. SetUp
// fetches a token but never resets, so counters build up across this suite.
class SandboxTagsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempDir("tplpush-sandbox-tags-test");
    sandbox_ = new SandboxProcess();
    ASSERT_TRUE(sandbox_->StartTls({"--account", folder_->File("account.json", kTaggedAccountJson)}))
        << sandbox_->Error();
  }
  static void TearDownTestSuite() {
    delete sandbox_;
    delete folder_;
  }
  void SetUp() override {
    const HttpReply reply =
        HttpGet(sandbox_->BaseUrl() + std::string("/gettoken.asp?APPID=") + kAppId + "&APPSECRET=" + kSecret,
                sandbox_->ClientOptions());
    token_ = json::parse(reply.body, nullptr, false).value("access_token", "");
    ASSERT_FALSE(token_.empty()) << reply.body;
  }
  // An empty body selects GET and any other body a POST; the token goes in the query either way.
  HttpReply Call(const std::string& path, const std::string& body, const std::string& token) const {
    const std::string url = sandbox_->BaseUrl() + path + "?access_token=" + token;
    return body.empty() ? HttpGet(url, sandbox_->ClientOptions())
                        : HttpPost(url, body, sandbox_->ClientOptions());
  }

  static TempDir* folder_;
  static SandboxProcess* sandbox_;
  std::string token_;
};
TempDir* SandboxTagsTest::folder_ = nullptr;
SandboxProcess* SandboxTagsTest::sandbox_ = nullptr;

TEST_F(SandboxTagsTest, TagCallsAnswerAsThePlatformDoes) {
  // 101 entries; this list and the empty one both get 40032.
  const std::string oneHundredAndOne = [] {
    json list = json::array();
    for (int i = 0; i < 101; ++i) list.push_back({{"openid", "oA"}, {"lang", "zh_CN"}});
    return json{{"user_list", list}}.dump();
  }();
  struct Case {
    const char* name;
    std::string path;
    std::string body;  // "": GET
    std::string token;
    std::string expected;  // the whole reply, or for errors the errcode and errmsg before " rid: "
  };
  // Tag counts include only subscribed followers. Tag 2 is on oA, oC and oD, but oD has left, so
  // its count is 2, and tag/get leaves oD out. In batchget, oB, asked without lang, answers in
  // zh_CN; oD gets only subscribe 0 and its openid.
  const std::string t = token_;
  const Case cases[] = {
      {"tags with their subscribed followers counted", "/cgi-bin/tags/get", "", t,
       R"({"tags":[{"id":2,"name":"星标组","count":2},{"id":100,"name":"VIP客户","count":2},)"
       R"({"id":101,"name":"空","count":0}]})"},
      {"batchget: remarks and tags, a follower who left says only that", "/cgi-bin/user/info/batchget",
       R"({"user_list":[{"openid":"oC","lang":"zh_CN"},{"openid":"oB"},{"openid":"oD","lang":"zh_CN"}]})", t,
       R"({"user_info_list":[{"subscribe":1,"openid":"oC","language":"zh_CN","subscribe_time":1700007214,)"
       R"("remark":"李四","groupid":2,"tagid_list":[2],"subscribe_scene":"ADD_SCENE_QR_CODE","qr_scene":0,)"
       R"("qr_scene_str":""},{"subscribe":1,"openid":"oB","language":"zh_CN","subscribe_time":1700003607,)"
       R"("remark":"","groupid":100,"tagid_list":[100],"subscribe_scene":"ADD_SCENE_QR_CODE","qr_scene":0,)"
       R"("qr_scene_str":""},{"subscribe":0,"openid":"oD"}]})"},
      {"a tag's followers", "/cgi-bin/user/tag/get", R"({"tagid":2,"next_openid":""})", t,
       R"({"count":2,"data":{"openid":["oA","oC"]},"next_openid":"oC"})"},
      {"a tag's followers after the last", "/cgi-bin/user/tag/get", R"({"tagid":2,"next_openid":"oC"})", t,
       R"({"count":0,"next_openid":""})"},
      {"a tag nobody carries", "/cgi-bin/user/tag/get", R"({"tagid":101})", t,
       R"({"count":0,"next_openid":""})"},
      {"tags/get with a bad token", "/cgi-bin/tags/get", "", "bad",
       "40001 invalid credential, access_token is invalid or not latest"},
      {"batchget with a bad token", "/cgi-bin/user/info/batchget", R"({"user_list":[{"openid":"oA"}]})",
       "bad", "40001 invalid credential, access_token is invalid or not latest"},
      {"tag/get with a bad token", "/cgi-bin/user/tag/get", R"({"tagid":2})", "bad",
       "40001 invalid credential, access_token is invalid or not latest"},
      {"batchget of an unknown openid", "/cgi-bin/user/info/batchget",
       R"({"user_list":[{"openid":"oA"},{"openid":"oZ"}]})", t, "40003 invalid openid"},
      {"batchget of 101", "/cgi-bin/user/info/batchget", oneHundredAndOne, t,
       "40032 invalid openid list size"},
      {"batchget of none", "/cgi-bin/user/info/batchget", R"({"user_list":[]})", t,
       "40032 invalid openid list size"},
      {"batchget without a list", "/cgi-bin/user/info/batchget", R"({"users":[]})", t,
       "47001 data format error"},
      {"batchget of no JSON", "/cgi-bin/user/info/batchget", "user_list", t, "47001 data format error"},
      {"tag/get of an unknown tag", "/cgi-bin/user/tag/get", R"({"tagid":7})", t, "45159 invalid tag id"},
      {"tag/get without a tag", "/cgi-bin/user/tag/get", R"({"next_openid":""})", t, "45159 invalid tag id"},
      {"tag/get after an unknown openid", "/cgi-bin/user/tag/get", R"({"tagid":2,"next_openid":"oZ"})", t,
       "40003 invalid openid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = Call(c.path, c.body, c.token);
    ASSERT_TRUE(reply.ok()) << reply.error;
    EXPECT_EQ(reply.status, 200);
    const json body = json::parse(reply.body, nullptr, false);
    // Errors are compared as the errcode plus the errmsg up to " rid: ", so the rid part is not
    // compared; successes are compared byte for byte.
    if (body.contains("errcode")) {
      const std::string errmsg = body.value("errmsg", "");
      EXPECT_EQ(std::to_string(body.value("errcode", 0)) + " " + errmsg.substr(0, errmsg.find(" rid: ")),
                c.expected);
    } else {
      EXPECT_EQ(reply.body, c.expected);
    }
  }
  // Refused calls are counted too. The cases hold 2 tags/get, 7 batchget and 7 tag/get calls, and
  // GE allows for earlier calls since nothing resets the counters.
  const json stats = sandbox_->Stats();
  EXPECT_GE(stats.value("tags_get_calls", 0), 2);
  EXPECT_GE(stats.value("batchget_calls", 0), 7);
  EXPECT_GE(stats.value("tag_get_calls", 0), 7);
}

TEST_F(SandboxTagsTest, FieldValuesMustFitTheFieldsKind) {
  // The value of one field changes; the others stay valid.
  const json valid = {{"character_string1", "SN-20261213-001"},
                      {"thing2", "巧克力"},
                      {"amount3", "¥12.30"},
                      {"time4", "2026年12月13日 09:30"},
                      {"phrase5", "配送中"}};
  // thing2 takes 20 characters but refuses 21 or a line break. character_string1 takes 32 ASCII
  // letters but refuses 33 or Chinese text. phrase5 takes three characters but refuses six or
  // plain ASCII.
  const struct {
    const char* field;
    std::vector<std::string> accepted;
    std::vector<std::string> refused;
  } fields[] = {
      {"thing2",
       {"一二三四五六七八九十一二三四五六七八九十"},
       {"一二三四五六七八九十一二三四五六七八九十一", "第一行\n第二行"}},
      {"character_string1", {std::string(32, 'A')}, {std::string(33, 'A'), "单号123"}},
      {"amount3", {"12.30元", "12元"}, {"十二元", "¥12345678901"}},
      {"time4",
       {"2026-12-13 09:30", "15:01", "2026年12月13日 09:30~10:30"},
       {"明天上午", "2026-12-13 25:00"}},
      {"phrase5", {"已发货"}, {"已经发货了吗", "OK"}},
  };
  const std::string url = sandbox_->BaseUrl() + "/cgi-bin/message/template/send?access_token=" + token_;
  // Starts from all five valid values and then overwrites one field, so a refusal can only come
  // from that field.
  const auto send = [&](const char* field, const std::string& value) {
    ordered_json message;
    message["touser"] = "oA";
    message["template_id"] = "T9";
    for (const auto& [key, validValue] : valid.items()) message["data"][key]["value"] = validValue;
    message["data"][field]["value"] = value;
    return json::parse(HttpPost(url, message.dump(), sandbox_->ClientOptions()).body, nullptr, false);
  };
  for (const auto& f : fields) {
    for (const std::string& value : f.accepted) {
      SCOPED_TRACE(std::string(f.field) + " = " + value);
      const json reply = send(f.field, value);
      EXPECT_EQ(reply.value("errcode", -1), 0) << reply.dump();
    }
    for (const std::string& value : f.refused) {
      SCOPED_TRACE(std::string(f.field) + " = " + value);
      const json reply = send(f.field, value);
      // A refused value gives 47003 with an errmsg that names the field as data.<field>.value.
      EXPECT_EQ(reply.value("errcode", -1), 47003);
      EXPECT_EQ(reply.value("errmsg", "")
                    .rfind(std::string("argument invalid! data.") + f.field + ".value invalid rid: ", 0),
                0u)
          << reply.dump();
    }
  }
}

// 60001 followers with every third one tagged 2 gives 20001 tagged followers. They come as two
// pages of 10000, a page of 1, then count 0.
TEST(SandboxPaging, ATagsFollowersComeInPagesOfTenThousand) {
  // The demo account tags every third follower "星标组" (2).
  SandboxProcess sandbox;
  ASSERT_TRUE(sandbox.Start({"--followers", "60001"})) << sandbox.Error();
  const std::string url = sandbox.BaseUrl() + "/cgi-bin/user/tag/get?access_token=" + sandbox.FetchToken();
  std::set<std::string> seen;
  std::vector<std::size_t> counts;
  std::string next;
  // At most five pages; the loop stops at the first empty page, which is the fourth.
  for (int page = 0; page < 5; ++page) {
    const json reply = json::parse(HttpPost(url, json{{"tagid", 2}, {"next_openid", next}}.dump()).body);
    counts.push_back(reply.value("count", 0u));
    if (reply.value("count", 0u) == 0) break;
    // A set, so an openid repeated across pages would show as a shortfall from 20001.
    for (const auto& openid : reply["data"]["openid"]) seen.insert(openid.get<std::string>());
    next = reply.value("next_openid", "");
  }
  EXPECT_EQ(counts, (std::vector<std::size_t>{10000, 10000, 1, 0}));
  EXPECT_EQ(seen.size(), 20001u);
  const json tags =
      json::parse(HttpGet(sandbox.BaseUrl() + "/cgi-bin/tags/get?access_token=" + sandbox.FetchToken()).body);
  // tags is parsed into json, whose object keys are sorted. That is why count, id and name appear
  // in this order whatever order the sandbox sent.
  EXPECT_EQ(tags.dump(),
            R"({"tags":[{"count":20001,"id":2,"name":"星标组"},{"count":15000,"id":100,"name":"VIP客户"},)"
            R"({"count":12000,"id":101,"name":"北京"}]})");
}

TEST(SandboxPaging, FollowersComeInPagesOfTenThousand) {
  SandboxProcess sandbox;
  ASSERT_TRUE(sandbox.Start({"--followers", "10001"})) << sandbox.Error();
  const std::string token = sandbox.FetchToken();
  ASSERT_FALSE(token.empty());
  std::vector<std::string> all;
  std::string next;
  // 10001 followers: a full page of 10000, then 1, then an empty page.
  const std::size_t expectedCounts[] = {10000, 1, 0};
  for (std::size_t expectedCount : expectedCounts) {
    std::string url = sandbox.BaseUrl() + "/cgi-bin/user/get?access_token=" + token;
    if (!next.empty()) url += "&next_openid=" + next;
    const json page = json::parse(HttpGet(url).body, nullptr, false);
    // total stays 10001 on every page, the empty one included.
    EXPECT_EQ(page.value("total", 0), 10001);
    ASSERT_EQ(page.value("count", 0u), expectedCount);
    if (expectedCount == 0) {
      EXPECT_FALSE(page.contains("data"));
      EXPECT_EQ(page.value("next_openid", "x"), "");
      break;
    }
    const auto& openids = page["data"]["openid"];
    ASSERT_EQ(openids.size(), expectedCount);
    for (const auto& openid : openids) all.push_back(openid.get<std::string>());
    next = page.value("next_openid", "");
    // next_openid equals the last openid of the page just read.
    EXPECT_EQ(next, all.back());
  }
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 10001u);
  for (const std::string& openid : all) {
    // Generated openids are 28 characters long and start with o.
    ASSERT_EQ(openid.size(), 28u);
    ASSERT_EQ(openid[0], 'o');
  }
}

TEST(SandboxDemoAccount, GeneratedAccountAndEmptyAccount) {
  SandboxProcess demo;
  ASSERT_TRUE(demo.Start()) << demo.Error();
  // The generated account has an 18-character AppId starting with wx, a 32-character secret, 36
  // followers and five templates with 43-character ids.
  EXPECT_EQ(demo.AppId().size(), 18u);
  EXPECT_EQ(demo.AppId().rfind("wx", 0), 0u);
  EXPECT_EQ(demo.AppSecret().size(), 32u);
  const std::string token = demo.FetchToken();
  const json list = json::parse(HttpGet(demo.BaseUrl() + "/cgi-bin/user/get?access_token=" + token).body);
  EXPECT_EQ(list.value("count", 0), 36);
  const json templates = json::parse(
      HttpGet(demo.BaseUrl() + "/cgi-bin/template/get_all_private_template?access_token=" + token).body);
  ASSERT_EQ(templates["template_list"].size(), 5u);
  for (const auto& t : templates["template_list"]) EXPECT_EQ(t["template_id"].get<std::string>().size(), 43u);
  // Remarks include empty ones and characters outside GBK.
  bool empty = false;
  // The emoji lies outside GBK, so it checks that remarks are not limited to that character set.
  bool emoji = false;
  for (const auto& openid : list["data"]["openid"]) {
    const json info = json::parse(HttpGet(demo.BaseUrl() + "/cgi-bin/user/info?access_token=" + token +
                                          "&openid=" + openid.get<std::string>() + "&lang=zh_CN")
                                      .body);
    // The "?" default keeps a reply without a remark from counting as empty.
    const std::string remark = info.value("remark", "?");
    empty = empty || remark.empty();
    emoji = emoji || remark.find("🎉") != std::string::npos;
  }
  EXPECT_TRUE(empty);
  EXPECT_TRUE(emoji);

  SandboxProcess none;
  ASSERT_TRUE(none.Start({"--followers", "0"})) << none.Error();
  // With no followers, user/get answers only total and count, with no data or next_openid.
  EXPECT_EQ(HttpGet(none.BaseUrl() + "/cgi-bin/user/get?access_token=" + none.FetchToken()).body,
            R"({"total":0,"count":0})");
}

TEST(SandboxWhitelist, CallerOutsideTheWhitelistIsNamed) {
  TempDir folder;
  SandboxProcess sandbox;
  const std::string account = R"({"appid":"wx1","secret":"s1","ip_whitelist":["10.1.2.3"]})";
  ASSERT_TRUE(sandbox.Start({"--account", folder.File("account.json", account)})) << sandbox.Error();
  const ordered_json stable = ParseOrdered(
      HttpPost(sandbox.BaseUrl() + "/cgi-bin/stable_token",
               R"({"grant_type":"client_credential","appid":"wx1","secret":"s1","force_refresh":false})")
          .body);
  EXPECT_EQ(stable.value("errcode", 0), 40164);
  EXPECT_TRUE(IsPlatformMessage(stable.value("errmsg", ""),
                                "invalid ip 127.0.0.1 ipv6 ::ffff:127.0.0.1, not in whitelist"))
      << stable.dump();
  const ordered_json relayed =
      ParseOrdered(HttpGet(sandbox.BaseUrl() + "/gettoken.asp?APPID=wx1&APPSECRET=s1").body);
  EXPECT_EQ(relayed.value("errcode", 0), 40164);
}

TEST(SandboxTls, ClientsTrustingTheWrittenCaGetThrough) {
  SandboxProcess sandbox;
  ASSERT_TRUE(sandbox.StartTls()) << sandbox.Error();
  // StartTls serves https on 127.0.0.1.
  EXPECT_EQ(sandbox.BaseUrl().rfind("https://127.0.0.1:", 0), 0u);
  const std::string token = sandbox.FetchToken();
  ASSERT_FALSE(token.empty());
  const HttpReply list =
      HttpGet(sandbox.BaseUrl() + "/cgi-bin/user/get?access_token=" + token, sandbox.ClientOptions());
  ASSERT_TRUE(list.ok()) << list.error;
  EXPECT_EQ(json::parse(list.body).value("count", 0), 36);

  // localhost also passes verification with the same CA options.
  const std::string localhostUrl = "https://localhost:" + std::to_string(sandbox.Port()) + "/sandbox/stats";
  EXPECT_TRUE(HttpGet(localhostUrl, sandbox.ClientOptions()).ok());

  // Without the CA the handshake fails, so there is no HTTP status at all.
  const HttpReply untrusted = HttpGet(sandbox.BaseUrl() + "/sandbox/stats");
  EXPECT_FALSE(untrusted.ok());
  EXPECT_EQ(untrusted.status, 0);
  // Plain HTTP to the TLS port gets no 200, and a trusted client still gets through afterwards.
  const HttpReply plain = HttpGet("http://127.0.0.1:" + std::to_string(sandbox.Port()) + "/sandbox/stats");
  EXPECT_NE(plain.status, 200);
  EXPECT_TRUE(HttpGet(sandbox.BaseUrl() + "/sandbox/stats", sandbox.ClientOptions()).ok());
}

TEST(SandboxTls, ServesAGivenCertificateAndWritesItForClients) {
  TempDir folder;
  const pki::Pem ca = pki::MakeCa("given CA");
  const pki::Pem server = pki::MakeServerCert(ca, {"127.0.0.1"});
  SandboxProcess sandbox;
  ASSERT_TRUE(sandbox.Start({"--cert", folder.File("cert.pem", server.cert), "--key",
                             folder.File("key.pem", server.key), "--ca-out", folder.Path("out.pem")}))
      << sandbox.Error();
  HttpOptions options;
  options.caFile = folder.File("ca.pem", ca.cert);
  // The given CA alone is enough to trust the given server certificate.
  EXPECT_TRUE(HttpGet(sandbox.BaseUrl() + "/sandbox/stats", options).ok());
  std::ifstream written(folder.Path("out.pem"));
  // --ca-out wrote the certificate the sandbox serves, here the given server certificate, byte for
  // byte.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), server.cert);
}

TEST(SandboxCommandLine, StartsStopsAndRefusesMistakes) {
  SandboxProcess sandbox;
  ASSERT_TRUE(sandbox.Start()) << sandbox.Error();
  // A plain start followed by Stop gives exit status 0.
  EXPECT_EQ(sandbox.Stop(), 0);

  TempDir folder;
  // Argument mistakes expect exit 2: a non-numeric --followers, --latency-ms without a value,
  // --listen without a port, --tls with --cert, --ca-out alone, or --account with --followers. An
  // account file that is missing, has an unknown field or repeats a follower expects 1, as do
  // unreadable certificate files.
  ExpectCommandLines(
      "tplpush-sandbox",
      {"--listen", "--account", "--followers", "--tls", "--cert", "--key", "--ca-out", "--record",
       "--latency-ms", "/sandbox/requests", "\"ip_whitelist\""},
      {
          {{"--followers", "many"}, 2},
          {{"--latency-ms"}, 2},
          {{"--listen", "127.0.0.1"}, 2},
          {{"--tls", "--cert", "a", "--key", "b"}, 2},
          {{"--ca-out", "x"}, 2},
          {{"--account", "a", "--followers", "3"}, 2},
          {{"--listen", "127.0.0.1:0", "--account", folder.Path("missing.json")}, 1},
          {{"--listen", "127.0.0.1:0", "--account", folder.File("bad.json", "{\"folowers\": 3}")}, 1},
          {{"--listen", "127.0.0.1:0", "--account", folder.File("dup.json", R"({"followers":["o1","o1"]})")},
           1},
          {{"--listen", "127.0.0.1:0", "--cert", folder.Path("none.pem"), "--key", folder.Path("none.pem")},
           1},
      },
      folder.Path("stderr.txt"));
}

}  // namespace
}  // namespace tplpush::test
