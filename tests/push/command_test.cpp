// tplpush-push run as a child process against tplpush-sandbox (which also
// plays the token relay): each form of recipients, a dry run, the problems
// that stop a push before it starts, the exit statuses, the record and the
// progress written to a pipe and to a terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "account/follower_import.h"
#include "account/push_history.h"
#include "store/settings_file.h"
#include "tests/support/child_process.h"
#include "tests/support/http_client.h"
#include "tests/support/sandbox_fixture.h"
#include "tests/support/spreadsheet_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs.h"
#include "text/encoding.h"

namespace tplpush::test {
namespace {

// Template of the default sandbox account whose fields are first, keyword1..4 and remark.
constexpr char kTemplateId[] =
    "Sbx1QmT5q0x2mBf8rWkR4nJcH7yLpDeZ3aVgUo9iK6s";  // 购买成功通知: first, keyword1..4, remark
// Template whose fields the tests fill as thing2, character_string1, amount3 and time4; thing2 has
// a length limit (see ProblemsStopThePushBeforeAnythingIsSent).
constexpr char kPaidTemplateId[] =
    "Sbx4Kp7wE2nRc9yFh3tLq6mXb1uZd8oVj5sGa0iTe4N";  // 订单支付成功通知: thing2 ...

// Result of one run: status stays -1 unless Stop gives an exit status.
struct PushRun {
  int status = -1;
  std::vector<std::string> out;  // stdout's lines
  std::string err;               // stderr whole
};

// Binary mode keeps a byte-order mark and \r bytes as they are; a file that cannot be opened
// yields an empty string.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PushCommandTest : public testing::Test {
 protected:
  // Two sandboxes for the whole suite: the default one, whose 36 followers are read once into
  // followers_, and big_ with 250 followers; sandbox_ must be started before Platform is called
  // since Platform talks only to it.
  static void SetUpTestSuite() {
    dir_ = new TempDir("tplpush-push-test");
    sandbox_ = new SandboxProcess;
    ASSERT_TRUE(sandbox_->StartTls()) << sandbox_->Error();
    WriteSettings(dir_->Path("set.ini"), *sandbox_, sandbox_->AppSecret());
    const nlohmann::json list = Platform("/cgi-bin/user/get");
    // The openids come from the data.openid array of the platform's follower list.
    followers_ = new std::vector<std::string>(list["data"]["openid"].begin(), list["data"]["openid"].end());
    ASSERT_EQ(followers_->size(), 36u) << list;
    big_ = new SandboxProcess;
    ASSERT_TRUE(big_->StartTls({"--followers", "250"})) << big_->Error();
    WriteSettings(dir_->Path("big.ini"), *big_, big_->AppSecret());
    // big_'s list is fetched directly because Platform only reaches sandbox_.
    const HttpReply bigList = HttpGet(
        big_->BaseUrl() + "/cgi-bin/user/get?access_token=" + big_->FetchToken(), big_->ClientOptions());
    const nlohmann::json bigOpenids = nlohmann::json::parse(bigList.body, nullptr, false)["data"]["openid"];
    bigFollowers_ = new std::vector<std::string>(bigOpenids.begin(), bigOpenids.end());
    ASSERT_EQ(bigFollowers_->size(), 250u);
  }
  // A settings file at `path` for `sandbox`, as the platform and the relay.
  static void WriteSettings(const std::string& path, const SandboxProcess& sandbox,
                            const std::string& secret) {
    using store::SettingsFile;
    SettingsFile::WriteAt(path, "Server", "api", sandbox.BaseUrl());
    SettingsFile::WriteAt(path, "Server", "relay", sandbox.BaseUrl());
    SettingsFile::WriteAt(path, "Server", "ca", sandbox.CaFile());
    SettingsFile::WriteAt(path, "Appid", "appid", sandbox.AppId());
    SettingsFile::WriteSecretAt(path, "Secret", "secret", secret);
  }
  // The sandbox's reply to GET `path` with a token.
  static nlohmann::json Platform(const std::string& path) {
    const HttpReply reply = HttpGet(sandbox_->BaseUrl() + path + "?access_token=" + sandbox_->FetchToken(),
                                    sandbox_->ClientOptions());
    return nlohmann::json::parse(reply.body, nullptr, false);
  }
  // Frees in the reverse order of creation, the temp folder last.
  static void TearDownTestSuite() {
    delete bigFollowers_;
    delete big_;
    delete followers_;
    delete sandbox_;
    delete dir_;
  }
  // Both sandboxes forget their messages and the records folder is removed, so RecordFile sees
  // only this test's record; LC_ALL is reset to C because one test switches it to zh_CN.
  void SetUp() override {
    ASSERT_TRUE(sandbox_->Reset());
    ASSERT_TRUE(big_->Reset());
    std::filesystem::remove_all(dir_->Path("records"));
    setenv("LC_ALL", "C", 1);
  }

  // tplpush-push with `args` after --config and --record, to its end.
  static PushRun Push(std::vector<std::string> args) {
    args.insert(args.begin(), {"--config", dir_->Path("set.ini"), "--record", dir_->Path("records")});
    PushRun run;
    ChildProcess child;
    const std::string errFile = dir_->Path("stderr.txt");
    // The program is run directly, with no standard input given and stderr written to stderr.txt.
    EXPECT_TRUE(child.Start(TPLPUSH_PUSH_PROGRAM, args, errFile));
    while (const std::optional<std::string> line = child.ReadLine(std::chrono::seconds(30)))
      run.out.push_back(*line);
    run.status = child.Stop();
    run.err = ReadWhole(errFile);
    return run;
  }

  // tplpush-push with `args` after --config and --record on a pseudo-terminal
  // (its standard input, output and error), answering `answer` to its
  // question, to its end; `err` holds all the terminal showed.
  static PushRun PushOnTerminal(std::vector<std::string> args, const std::string& answer) {
    // The program path is inserted as argv[0] so args can be handed to execv unchanged; the char
    // pointers point into args, which is not touched again.
    args.insert(args.begin(),
                {TPLPUSH_PUSH_PROGRAM, "--config", dir_->Path("set.ini"), "--record", dir_->Path("records")});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int terminal = -1;
    // forkpty makes the pseudo-terminal the child's stdin, stdout and stderr and gives the parent
    // its other end in `terminal`.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
      execv(argv[0], argv.data());
      // _exit leaves the forked copy of the test process without running its exit handlers if exec
      // fails.
      _exit(127);
    }
    PushRun run;
    // fork failed: the run keeps status -1 and empty output.
    if (pid < 0) return run;
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls with a one-second timeout so the 60-second deadline is checked even while the program
    // is silent.
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{terminal, POLLIN, 0};
      if (poll(&ready, 1, 1000) <= 0) continue;
      char bytes[4096];
      const ssize_t n = read(terminal, bytes, sizeof bytes);
      if (n <= 0) break;  // the program has gone: the terminal reads EIO
      run.err.append(bytes, static_cast<std::size_t>(n));
      // Searches all output gathered so far, so a prompt split across two reads is still found;
      // the answer is written once.
      if (!answered && run.err.find("[y/N]") != std::string::npos) {
        EXPECT_EQ(write(terminal, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
        answered = true;
      }
    }
    // Only a program that outlived the deadline is killed, so waitpid below cannot hang.
    if (std::chrono::steady_clock::now() >= deadline) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(terminal);
    // A child killed by a signal reports -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  // The only record file the push wrote.
  static std::string RecordFile() {
    std::vector<std::string> files;
    if (std::filesystem::exists(dir_->Path("records")))
      for (const auto& entry : std::filesystem::directory_iterator(dir_->Path("records")))
        files.push_back(entry.path());
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::string() : files.front();
  }

  // The recipients of the message bodies.
  static std::vector<std::string> Touser(const std::vector<std::string>& bodies) {
    std::vector<std::string> openids;
    for (const std::string& body : bodies) openids.push_back(nlohmann::json::parse(body)["touser"]);
    return openids;
  }

  // "openid:" and the first `count` of the big account's followers.
  static std::string BigList(std::size_t count, std::size_t from = 0) {
    std::string openids = "openid:";
    for (std::size_t i = from; i < from + count; ++i) openids += (i > from ? "," : "") + bigFollowers_->at(i);
    return openids;
  }

  static TempDir* dir_;
  static SandboxProcess* sandbox_;
  // Read once in SetUpTestSuite and shared by all tests.
  static std::vector<std::string>* followers_;  // the demo account's openids
  // An account with 250 followers (big.ini).
  static SandboxProcess* big_;
  // big_'s 250 openids in the platform's order; BigList and PushKillTest rely on this order.
  static std::vector<std::string>* bigFollowers_;
};

TempDir* PushCommandTest::dir_ = nullptr;
SandboxProcess* PushCommandTest::sandbox_ = nullptr;
std::vector<std::string>* PushCommandTest::followers_ = nullptr;
SandboxProcess* PushCommandTest::big_ = nullptr;
std::vector<std::string>* PushCommandTest::bigFollowers_ = nullptr;

TEST_F(PushCommandTest, SendsToListedOpenidsAndWritesTheRecord) {
  const std::string first = followers_->at(0);
  const PushRun run =
      Push({"--template", kTemplateId, "--set", "first=Hello", "--set", "keyword1=${序号}", "--set",
            "keyword2=$${x}元", "--to", "openid:" + first + "," + followers_->at(1), "--json"});
  const std::vector<std::string> bodies = sandbox_->Messages();
  ASSERT_EQ(run.out.size(), 1u) << run.err;
  const nlohmann::json summary = nlohmann::json::parse(run.out[0]);
  EXPECT_EQ(summary["sent"], 2) << run.out[0];
  // refused is an array, so accepted plus its length must account for both recipients.
  EXPECT_EQ(summary["accepted"].get<int>() + summary["refused"].size(), 2u) << run.out[0];
  EXPECT_EQ(summary["record"], RecordFile());
  // Status 0 only when every message was accepted, otherwise 1.
  EXPECT_EQ(run.status, summary["accepted"] == 2 ? 0 : 1) << run.err;
  EXPECT_EQ(bodies.size(), summary["accepted"].get<std::size_t>());
  for (const std::string& body : bodies) {
    const nlohmann::json message = nlohmann::json::parse(body);
    EXPECT_EQ(message["template_id"], kTemplateId);
    EXPECT_EQ(message["data"]["first"]["value"], "Hello");
    // ${序号}: the recipient's number on the command line.
    EXPECT_EQ(message["data"]["keyword1"]["value"], message["touser"] == first ? "1" : "2");
    // "$${" is a "${" written out, in a box without placeholders too.
    EXPECT_EQ(message["data"]["keyword2"]["value"], "${x}元");
  }
  const std::string record = ReadWhole(RecordFile());
  // The record starts with the UTF-8 byte-order mark EF BB BF.
  EXPECT_TRUE(record.starts_with("\xEF\xBB\xBF")) << "a byte-order mark";
  EXPECT_NE(record.find(followers_->at(1)), std::string::npos) << record;
}

// --template-title picks the template by its title instead of its id.
TEST_F(PushCommandTest, SendsToEveryFollowerAndATag) {
  const PushRun all =
      Push({"--template-title", "购买成功通知", "--set", "first=Hi", "--to", "all", "--json"});
  const nlohmann::json summary = nlohmann::json::parse(all.out.at(0));
  EXPECT_EQ(summary["sent"], 36) << all.err;
  std::vector<std::string> openids = Touser(sandbox_->Messages());
  EXPECT_EQ(openids.size(), summary["accepted"].get<std::size_t>());
  EXPECT_EQ(all.status, summary["accepted"] == 36 ? 0 : 1);

  // Cleared so the tag push's messages are counted alone.
  ASSERT_TRUE(sandbox_->Reset());
  std::size_t vipCount = 0;
  // The expected size of the tag push is the tag's count as the platform reports it.
  const nlohmann::json tags = Platform("/cgi-bin/tags/get");
  for (const auto& tag : tags["tags"])
    if (tag["name"] == "VIP客户") vipCount = tag["count"];
  ASSERT_GT(vipCount, 0u) << tags;
  const PushRun tag = Push({"--template", kTemplateId, "--to", "tag:VIP客户", "--json"});
  EXPECT_EQ(nlohmann::json::parse(tag.out.at(0))["sent"], vipCount) << tag.err;

  // A tag name the platform does not have fails with 1 and says so.
  const PushRun noTag = Push({"--template", kTemplateId, "--to", "tag:没有的标签"});
  EXPECT_EQ(noTag.status, 1);
  EXPECT_NE(noTag.err.find("no tag named"), std::string::npos) << noTag.err;
}

// Several tags as one choice: every follower the tags' members make it,
// each once, and none other; a choice that cannot be read sends nothing.
TEST_F(PushCommandTest, SendsToAChoiceOfSeveralTags) {
  // The members of tag `tagId` as a set, from one POST to user/tag/get with an empty next_openid.
  const auto members = [](int tagId) {
    const HttpReply reply =
        HttpPost(sandbox_->BaseUrl() + "/cgi-bin/user/tag/get?access_token=" + sandbox_->FetchToken(),
                 R"({"tagid":)" + std::to_string(tagId) + R"(,"next_openid":""})", sandbox_->ClientOptions());
    const nlohmann::json openids = nlohmann::json::parse(reply.body, nullptr, false)["data"]["openid"];
    return std::set<std::string>(openids.begin(), openids.end());
  };
  const std::set<std::string> star = members(2), vip = members(100), beijing = members(101);
  const std::set<std::string> everyone(followers_->begin(), followers_->end());
  // Set operations on sorted std::set, which set_intersection and set_difference need.
  const auto both = [](const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
  };
  const auto either = [](const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> out = a;
    out.insert(b.begin(), b.end());
    return out;
  };
  const auto without = [](const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
  };
  // "+" keeps followers in both tags, "," those in either, "-" removes a tag's members, and a
  // leading "-" removes them from all followers; e.g. "tag:星标组,tag:北京,-tag:VIP客户" is (星标组 ∪ 北京)
  // minus VIP客户.
  const struct {
    const char* to;
    std::set<std::string> expected;
  } cases[] = {
      {"tag:星标组+tag:VIP客户", both(star, vip)},
      {"tag:星标组,tag:VIP客户", either(star, vip)},
      {"tag:VIP客户-tag:北京", without(vip, beijing)},
      {"tag:星标组,tag:北京,-tag:VIP客户", without(either(star, beijing), vip)},
      {"-tag:北京", without(everyone, beijing)},
  };
  // Keeps the cases from passing by sending nothing.
  ASSERT_FALSE(both(star, vip).empty());
  ASSERT_FALSE(without(vip, beijing).empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    ASSERT_TRUE(sandbox_->Reset());
    const PushRun run = Push({"--template", kTemplateId, "--to", c.to, "--yes", "--json"});
    const std::vector<std::string> sent = Touser(sandbox_->Messages());
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()), c.expected) << run.err;
    // The set comparison hides duplicates; equal sizes prove each follower got one message.
    EXPECT_EQ(sent.size(), c.expected.size()) << "each once";
  }
  ASSERT_TRUE(sandbox_->Reset());
  // A mix of "+" and ",", an unknown tag inside a "+" and a trailing "+" each fail with a message;
  // no Reset is done between them, so the check after the loop covers all three.
  for (const char* to : {"tag:星标组+tag:VIP客户,tag:北京", "tag:星标组+tag:没有的标签", "tag:星标组+"}) {
    SCOPED_TRACE(to);
    const PushRun run = Push({"--template", kTemplateId, "--to", to, "--yes"});
    EXPECT_NE(run.status, 0);
    EXPECT_FALSE(run.err.empty());
  }
  EXPECT_TRUE(sandbox_->Messages().empty());
}

TEST_F(PushCommandTest, SendsToAFileWithItsValues) {
  // CRLF line ends and a header row; ${姓名} takes each row's value from the 姓名 column.
  const std::string csv = dir_->File(
      "followers.csv", "openid,姓名\r\n" + followers_->at(2) + ",张三\r\n" + followers_->at(3) + ",李四\r\n");
  const PushRun run =
      Push({"--template", kPaidTemplateId, "--set", "thing2=${姓名}的订单", "--set", "character_string1=A1",
            "--set", "amount3=1元", "--set", "time4=2026年12月13日 10:00", "--to", "file:" + csv});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> things;
  for (const std::string& body : sandbox_->Messages())
    things.push_back(nlohmann::json::parse(body)["data"]["thing2"]["value"]);
  // Sorted because messages may arrive in any order.
  std::sort(things.begin(), things.end());
  EXPECT_EQ(things, (std::vector<std::string>{"张三的订单", "李四的订单"}));
}

TEST_F(PushCommandTest, AWorkbookGivesItsFirstVisibleSheetOrTheOneChosen) {
  // The first sheet is hidden; each sheet's rows are shown through their
  // formats (a date, a percentage).
  const auto sheet = [&](const std::string& name, std::size_t follower, const std::string& state) {
    return XlsxSheet{.name = name,
                     .rowsXml = R"(<row r="1">)" + TextCell("A1", "openid") + TextCell("B1", "表") +
                                TextCell("C1", "日期") + TextCell("D1", "比例") + R"(</row><row r="2">)" +
                                TextCell("A2", followers_->at(follower)) + TextCell("B2", name) +
                                NumberCell("C2", "46371.39583333334", 1) + NumberCell("D2", "0.155", 2) +
                                "</row>",
                     .state = state};
  };
  const std::string path = dir_->Path("名单.xlsx");
  ASSERT_TRUE(
      WriteXlsx(path, {.sheets = {sheet("旧", 4, "hidden"), sheet("十二月", 5, ""), sheet("一月", 6, "")},
                       .cellStyles = {0, 22, 10}}));
  // Runs one push on the workbook with `extra` appended and returns each message as "openid thing2
  // time4"; the sandbox is reset first.
  const auto sent = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--template", kPaidTemplateId, "--set", "thing2=${表}${比例}",
                                     "--set",      "time4=${日期}", "--set", "character_string1=A1",
                                     "--set",      "amount3=1元",   "--to",  "file:" + path};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_TRUE(sandbox_->Reset());
    const PushRun run = Push(args);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> messages;
    for (const std::string& body : sandbox_->Messages()) {
      const nlohmann::json message = nlohmann::json::parse(body);
      messages.push_back(message["touser"].get<std::string>() + " " +
                         message["data"]["thing2"]["value"].get<std::string>() + " " +
                         message["data"]["time4"]["value"].get<std::string>());
    }
    return messages;
  };
  EXPECT_EQ(sent({}), std::vector<std::string>{followers_->at(5) + " 十二月15.50% 2026/12/15 9:30"});
  EXPECT_EQ(sent({"--sheet", "一月"}),
            std::vector<std::string>{followers_->at(6) + " 一月15.50% 2026/12/15 9:30"});
  EXPECT_TRUE(sandbox_->Reset());
  // A sheet name the workbook lacks fails with 1 and sends nothing.
  const PushRun missing = Push({"--template", kTemplateId, "--to", "file:" + path, "--sheet", "二月"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("没有名为“二月”的工作表"), std::string::npos) << missing.err;
  EXPECT_TRUE(sandbox_->Messages().empty());
}

// A file with rows that cannot be read exactly, in UTF-8 and in UTF-16 as
// Excel's Unicode text: each message the platform accepts carries its own
// row's values and no one else's; the rows left out are said with their lines.
TEST_F(PushCommandTest, EachMessageCarriesOnlyItsOwnRowFromABrokenFile) {
  const auto& f = *followers_;
  const std::vector<std::pair<std::string, char>> files = {
      {"openid,姓名,单号\r\n" + f[0] + ",甲0,N0\r\n" + f[1] + ",\"乙1\"x,N1\r\n" + f[2] + ",丙2,N2\r\n" +
           f[3] + ",丁\"3,N3\r\n" + f[4] + ",戊4,朝阳,N4\r\n" + f[5] + ",\"己,5\",N5\r\n" + f[6] +
           ",庚6\r\n" + f[7] + ",\"辛\"\"7\",N7\r\n",
       ','},
      {"openid\t姓名\t单号\r\n" + f[0] + "\t甲0\tN0\r\n" + f[1] + "\t\"乙1\"x\tN1\r\n" + f[2] +
           "\t丙2\tN2\r\n" + f[3] + "\t丁\"3\tN3\r\n" + f[4] + "\t戊4\t朝阳\tN4\r\n" + f[5] +
           "\t\"己,5\"\tN5\r\n" + f[6] + "\t庚6\r\n" + f[7] + "\t\"辛\"\"7\"\tN7\r\n",
       '\t'},
  };
  // The second file is the same data tab-separated and stored as UTF-16 little-endian after the FF
  // FE byte-order mark, low byte then high byte of each code unit.
  for (const auto& [utf8, separator] : files) {
    SCOPED_TRACE(separator == ',' ? "UTF-8, commas" : "UTF-16, tabs");
    ASSERT_TRUE(sandbox_->Reset());
    std::string bytes = utf8;
    if (separator == '\t') {
      bytes = "\xFF\xFE";
      for (const char16_t unit : text::Utf8ToUtf16(utf8)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
      }
    }
    const std::string csv = dir_->File("broken.csv", bytes);
    const PushRun run =
        Push({"--template", kPaidTemplateId, "--set", "thing2=${姓名}", "--set", "character_string1=${单号}",
              "--set", "amount3=1元", "--set", "time4=2026年12月13日 10:00", "--to", "file:" + csv});
    // Messages keyed by recipient, each with its thing2 and character_string1 values.
    std::map<std::string, std::pair<std::string, std::string>> sent;
    for (const std::string& body : sandbox_->Messages()) {
      const nlohmann::json message = nlohmann::json::parse(body);
      sent[message["touser"]] = {message["data"]["thing2"]["value"],
                                 message["data"]["character_string1"]["value"]};
    }
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {f[0], {"甲0", "N0"}}, {f[2], {"丙2", "N2"}}, {f[5], {"己,5", "N5"}}, {f[7], {"辛\"7", "N7"}}};
    EXPECT_EQ(sent, expected) << run.err;
    // The rows left out are named by their line numbers 3, 5, 6 and 8.
    for (const char* line : {"第3行", "第5行", "第6行", "第8行"})
      EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
  }
}

TEST_F(PushCommandTest, RemarkPlaceholderTakesEachFollowersRemark) {
  std::string withRemark, remark, withoutRemark;
  const std::string token = sandbox_->FetchToken();
  // Looks up each follower's remark to find one follower with a remark and one without.
  for (const std::string& openid : *followers_) {
    const HttpReply reply = HttpGet(sandbox_->BaseUrl() + "/cgi-bin/user/info?access_token=" + token +
                                        "&openid=" + openid + "&lang=zh_CN",
                                    sandbox_->ClientOptions());
    // A reply with no remark field counts as no remark.
    const std::string r = nlohmann::json::parse(reply.body, nullptr, false).value("remark", "");
    if (r.empty() && withoutRemark.empty()) withoutRemark = openid;
    if (!r.empty() && withRemark.empty()) {
      withRemark = openid;
      remark = r;
    }
  }
  ASSERT_FALSE(withRemark.empty() || withoutRemark.empty());

  const PushRun run =
      Push({"--template", kTemplateId, "--set", "first=${备注}您好", "--to", "openid:" + withRemark});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> bodies = sandbox_->Messages();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(bodies[0])["data"]["first"]["value"], remark + "您好");
  // The substituted remark also appears in the record.
  EXPECT_NE(ReadWhole(RecordFile()).find(remark), std::string::npos) << "the remark in the record";

  ASSERT_TRUE(sandbox_->Reset());
  // A follower without a remark cannot fill ${备注}: exit 1, the placeholder is named and nothing
  // goes.
  const PushRun none =
      Push({"--template", kTemplateId, "--set", "first=${备注}您好", "--to", "openid:" + withoutRemark});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("备注"), std::string::npos) << none.err;
  EXPECT_TRUE(sandbox_->Messages().empty());
}

TEST_F(PushCommandTest, DryRunSendsNothing) {
  const PushRun run = Push({"--template", kTemplateId, "--set", "first=Hi", "--to", "all", "--dry-run"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(sandbox_->Messages().empty());
  ASSERT_GE(run.out.size(), 2u);
  // A dry run prints the count, then the first message as JSON, and creates no records folder.
  EXPECT_EQ(run.out[0], "would send 36 messages; the first:");
  EXPECT_EQ(nlohmann::json::parse(run.out[1])["data"]["first"]["value"], "Hi");
  EXPECT_FALSE(std::filesystem::exists(dir_->Path("records")));
}

TEST_F(PushCommandTest, ProblemsStopThePushBeforeAnythingIsSent) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errHas;
  };
  // One follower with an empty 姓名; this file ends its lines with \n only.
  const std::string csv = dir_->File("one.csv", "openid,姓名\n" + followers_->at(2) + ",\n");
  // Problems in the data exit 1, while an unknown field and an unreadable --to are usage errors
  // exiting 64; thing2's over-long value is refused even in a dry run.
  const Case cases[] = {
      {{"--template", kTemplateId, "--set", "first=${单号}", "--to", "all"}, 1, "单号"},
      {{"--template", kTemplateId, "--set", "first=${姓名}", "--to", "file:" + csv}, 1, "姓名"},
      {{"--template", kPaidTemplateId, "--set", "thing2=这个商品的名称比二十个字还要长得多得多得多得多",
        "--to", "all", "--dry-run"},
       1,
       "thing2"},
      {{"--template", kTemplateId, "--set", "thing9=x", "--to", "all"}, 64, "no field thing9"},
      {{"--template", "NoSuchTemplate", "--to", "all"}, 1, "no template"},
      {{"--template", kTemplateId, "--to", "file:" + dir_->Path("missing.csv")}, 1, "missing.csv"},
      {{"--template", kTemplateId, "--to", "bogus"}, 64, "--to takes"},
  };
  for (const Case& c : cases) {
    const PushRun run = Push(c.args);
    EXPECT_EQ(run.status, c.status) << c.errHas << "\n" << run.err;
    EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
  }
  // No case sent anything; the sandbox is not reset between them.
  EXPECT_TRUE(sandbox_->Messages().empty());
}

// A file of many bad rows prints the first twenty problems and how many
// more there are; --problems writes them all.
TEST_F(PushCommandTest, ProblemsArePrintedTwentyAtMostAndAllGoToTheFileAsked) {
  // Twenty-five rows whose openids are not followers, then one real follower with an empty 姓名.
  std::string rows = "openid,姓名\n";
  for (int row = 0; row < 25; ++row) rows += "bad-" + std::to_string(row) + ",x\n";
  rows += followers_->at(2) + ",\n";
  const std::string csv = dir_->File("many.csv", rows);
  const std::string all = dir_->Path("problems.txt");
  const PushRun run = Push({"--template", kTemplateId, "--set", "first=${姓名}", "--to", "file:" + csv,
                            "--dry-run", "--problems", all});
  EXPECT_EQ(run.status, 1) << run.err;
  // Problems are printed up to bad-19, the twentieth; bad-20 must not appear on stderr.
  EXPECT_NE(run.err.find("（bad-19）"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("（bad-20）"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("... and 5 more (all of them in " + all + ")"), std::string::npos) << run.err;
  const std::string written = ReadWhole(all);
  for (int row = 0; row < 25; ++row)
    EXPECT_NE(written.find("（bad-" + std::to_string(row) + "）"), std::string::npos) << row;
  // The written file holds every bad row and also the empty-value problem of the real follower.
  EXPECT_NE(written.find("姓名"), std::string::npos) << "the follower without a value too:\n" << written;
  EXPECT_TRUE(sandbox_->Messages().empty());

  // Without --problems the same is printed, and where to get the rest.
  const PushRun plain =
      Push({"--template", kTemplateId, "--set", "first=${姓名}", "--to", "file:" + csv, "--dry-run"});
  EXPECT_NE(plain.err.find("... and 5 more (--problems FILE writes them all)"), std::string::npos)
      << plain.err;
}

// --export writes the recipients with their remarks, tags and values and
// sends nothing; no template is needed.
TEST_F(PushCommandTest, ExportWritesTheRecipientsInsteadOfPushing) {
  // 单号 values are kept as text, so "007" keeps its leading zeros.
  const std::string csv = dir_->File(
      "export-in.csv", "openid,单号\r\n" + followers_->at(0) + ",007\r\n" + followers_->at(1) + ",A-2\r\n");
  const std::string out = dir_->Path("export.xlsx");
  const PushRun run = Push({"--export", out, "--to", "file:" + csv});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(sandbox_->Messages().empty());
  // Reads the exported workbook back; its error text and column names are GBK and are converted to
  // compare.
  const account::FollowerFile back = account::ImportFollowerFile(out);
  ASSERT_FALSE(back.error) << text::GbkToUtf8(*back.error);
  // Columns 备注 and 标签 come first, then the file's own 单号, so values[2] is the 单号.
  ASSERT_EQ(back.valueColumns.size(), 3u);
  EXPECT_EQ(text::GbkToUtf8(back.valueColumns[0]), "备注");
  EXPECT_EQ(text::GbkToUtf8(back.valueColumns[1]), "标签");
  ASSERT_EQ(back.followers.size(), 2u);
  EXPECT_EQ(back.followers[0].openid, followers_->at(0));
  EXPECT_EQ(text::GbkToUtf8(back.followers[0].values[2]), "007");

  // Exporting "all" to CSV writes one row per follower.
  const PushRun all = Push({"--export", dir_->Path("all.csv"), "--to", "all"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(account::ImportFollowerFile(dir_->Path("all.csv")).followers.size(), followers_->size());
}

// A follower whose message has a problem is named with the field; without
// --skip-problems nothing goes, with it the others go, each with its own values.
TEST_F(PushCommandTest, SkipProblemsSendsToTheOthersEachWithItsOwnValues) {
  // Followers 5 to 8: the second row has no 姓名 but the fallback 朋友 fills it, the third has no 单号,
  // which is the only problem.
  const std::vector<std::string> openids(followers_->begin() + 5, followers_->begin() + 9);
  const std::string csv =
      dir_->File("held.csv", "openid,姓名,单号\n" + openids[0] + ",张三,SF1\n" + openids[1] + ",,SF2\n" +
                                 openids[2] + ",王五,\n" + openids[3] + ",赵六,SF4\n");
  const std::vector<std::string> args = {"--template", kTemplateId,        "--set", "first=${姓名|朋友}您好",
                                         "--set",      "keyword1=${单号}", "--set", "keyword2=${openid}",
                                         "--to",       "file:" + csv};
  const std::string problem = "第3个粉丝（" + openids[2] + "）keyword1：没有“单号”的值";
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = args;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };

  // Without --skip-problems a real push and a dry run both refuse with 1, name the problem and say
  // how many others could go.
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--dry-run"}}) {
    const PushRun refused = Push(with(extra));
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("problems found, nothing sent"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(problem), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--skip-problems sends to the other 3"), std::string::npos) << refused.err;
    for (const std::string& line : refused.out) EXPECT_EQ(line.find("no problems found"), std::string::npos);
  }
  // The dry run with --skip-problems counts the three others and still names the skipped follower.
  const PushRun dry = Push(with({"--skip-problems", "--dry-run"}));
  ASSERT_FALSE(dry.out.empty()) << dry.err;
  EXPECT_EQ(dry.out[0], "would send 3 messages; the first:");
  EXPECT_NE(dry.err.find("skipping 1 followers"), std::string::npos) << dry.err;
  EXPECT_NE(dry.err.find(problem), std::string::npos) << dry.err;
  EXPECT_TRUE(sandbox_->Messages().empty());

  const PushRun sent = Push(with({"--skip-problems"}));
  // Exit 1 because one follower was left out, even though the other three were accepted.
  EXPECT_EQ(sent.status, 1) << "one follower left out\n" << sent.err;
  std::vector<std::vector<std::string>> got;
  for (const std::string& body : sandbox_->Messages()) {
    const nlohmann::json message = nlohmann::json::parse(body);
    got.push_back({message["touser"], message["data"]["first"]["value"], message["data"]["keyword1"]["value"],
                   message["data"]["keyword2"]["value"]});
  }
  // Both sides sorted since arrival order is not fixed; keyword2=${openid} must equal each
  // message's own recipient.
  std::sort(got.begin(), got.end());
  std::vector<std::vector<std::string>> expected = {{openids[0], "张三您好", "SF1", openids[0]},
                                                    {openids[1], "朋友您好", "SF2", openids[1]},
                                                    {openids[3], "赵六您好", "SF4", openids[3]}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected) << sent.err;
}

// The dry run says every warning with the field's key, never that it found
// nothing while one remains.
TEST_F(PushCommandTest, DryRunSaysEveryWarning) {
  // No --set for the paid template: each of its four fields is warned about as empty, yet the dry
  // run exits 0.
  const PushRun empty =
      Push({"--template", kPaidTemplateId, "--to", "openid:" + followers_->at(1), "--dry-run"});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_NE(empty.err.find("warning: 字段"), std::string::npos) << empty.err;
  for (const char* key : {"（character_string1）为空", "（thing2）为空", "（amount3）为空", "（time4）为空"})
    EXPECT_NE(empty.err.find(key), std::string::npos) << key << "\n" << empty.err;
  ASSERT_FALSE(empty.out.empty());
  EXPECT_EQ(empty.out.back(), "4 warnings; nothing sent");
  EXPECT_TRUE(sandbox_->Messages().empty());

  // With every field filled there is no warning and the last line says nothing was found.
  const PushRun full =
      Push({"--template", kPaidTemplateId, "--set", "thing2=雨伞", "--set", "character_string1=A1", "--set",
            "amount3=1元", "--set", "time4=2026年12月13日 10:00", "--to", "openid:" + followers_->at(1),
            "--dry-run"});
  EXPECT_EQ(full.status, 0) << full.err;
  EXPECT_EQ(full.err.find("warning"), std::string::npos) << full.err;
  ASSERT_FALSE(full.out.empty());
  EXPECT_EQ(full.out.back(), "no problems found; nothing sent");
}

TEST_F(PushCommandTest, ManyRecipientsWithoutATerminalNeedYes) {
  // 101 recipients, over the count that needs confirmation; big.ini after the default --config
  // selects the big account.
  const std::string openids = BigList(101);
  const std::string ini = dir_->Path("big.ini");
  const PushRun refused = Push({"--config", ini, "--template", kTemplateId, "--to", openids});
  // With no terminal to ask, the push refuses with 64 and points at --yes.
  EXPECT_EQ(refused.status, 64);
  EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
  EXPECT_TRUE(big_->Messages().empty());

  const PushRun sent =
      Push({"--config", ini, "--template", kTemplateId, "--to", openids, "--yes", "--connections", "4"});
  EXPECT_EQ(big_->Messages().size(), 101u) << sent.err;
  EXPECT_EQ(sent.status, 0) << sent.err;
  // Progress in a pipe: a line for each tenth, the last one at 101/101.
  std::size_t progressLines = 0;
  std::istringstream err(sent.err);
  // Counts stderr lines mentioning "/101"; each comparison adds 0 or 1, and a line per tenth gives
  // 10.
  for (std::string line; std::getline(err, line);) progressLines += line.find("/101") != std::string::npos;
  EXPECT_EQ(progressLines, 10u) << sent.err;
  EXPECT_NE(sent.err.find("101/101"), std::string::npos);
  EXPECT_EQ(sent.err.find('\r'), std::string::npos) << "no bar redrawn in a pipe";
}

// On a terminal: more than 100 recipients are asked about, "n" sends
// nothing, "y" sends; the progress is one line redrawn in place.
TEST_F(PushCommandTest, OnATerminalItAsksAndRedrawsOneProgressLine) {
  const std::string openids = BigList(101);
  const std::string ini = dir_->Path("big.ini");
  const PushRun declined =
      PushOnTerminal({"--config", ini, "--template", kTemplateId, "--to", openids}, "n\n");
  EXPECT_NE(declined.err.find("[y/N]"), std::string::npos) << declined.err;
  EXPECT_NE(declined.status, 0) << declined.err;
  EXPECT_TRUE(big_->Messages().empty());

  // Every field filled: no warnings before the bar.
  const PushRun sent = PushOnTerminal(
      {"--config", ini, "--template", kTemplateId, "--set", "first=a", "--set", "keyword1=b", "--set",
       "keyword2=c", "--set", "keyword3=d", "--set", "keyword4=e", "--set", "remark=f", "--to", openids},
      "y\n");
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(big_->Messages().size(), 101u);
  EXPECT_NE(sent.err.find('\r'), std::string::npos) << "the bar is redrawn: " << sent.err;
  EXPECT_NE(sent.err.find("101/101"), std::string::npos) << sent.err;
  // Redrawn, not written line after line: far fewer line ends than a log's tenths.
  EXPECT_LT(std::count(sent.err.begin(), sent.err.end(), '\n'), 8) << sent.err;
}

TEST_F(PushCommandTest, QuotaUsedUpStopsWithStatusTwo) {
  // The sandbox is told only three messages remain in its quota.
  ASSERT_EQ(
      HttpPost(sandbox_->BaseUrl() + "/sandbox/quota?remaining=3", "", sandbox_->ClientOptions()).status,
      200);
  const PushRun run = Push({"--template", kTemplateId, "--to", "all", "--json"});
  // A used-up quota stops the push with 2 after the three accepted messages, and the summary says
  // why.
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(sandbox_->Messages().size(), 3u);
  const nlohmann::json summary = nlohmann::json::parse(run.out.at(0));
  EXPECT_EQ(summary["stopped"], "quota");
  EXPECT_EQ(summary["accepted"], 3);
}

TEST_F(PushCommandTest, ATokenTheRelayRefusesStopsWithStatusTwoInChinese) {
  const std::string ini = dir_->Path("wrong.ini");
  // The relay refuses this secret; with the zh_CN locale the error is in Chinese and the status is
  // 2.
  WriteSettings(ini, *sandbox_, "00000000000000000000000000000000");
  setenv("LC_ALL", "zh_CN.UTF-8", 1);
  const PushRun run = Push({"--config", ini, "--template", kTemplateId, "--to", "all"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("未能获取 token"), std::string::npos) << run.err;
  EXPECT_TRUE(sandbox_->Messages().empty());
}

TEST_F(PushCommandTest, InterruptStopsAfterTheMessagesInFlight) {
  // A sandbox of its own, slowed by 20 ms a reply, destroyed at the end of the test.
  SandboxProcess slow;
  ASSERT_TRUE(slow.StartTls({"--latency-ms", "20", "--followers", "250"})) << slow.Error();
  const std::string ini = dir_->Path("slow.ini");
  WriteSettings(ini, slow, slow.AppSecret());
  // The same followers as the big account's: both generate them alike.
  const std::string openids = BigList(200);
  const std::string errFile = dir_->Path("interrupted.txt");
  ChildProcess child;
  ASSERT_TRUE(child.Start(TPLPUSH_PUSH_PROGRAM,
                          {"--config", ini, "--record", dir_->Path("records"), "--template", kTemplateId,
                           "--to", openids, "--yes", "--json"},
                          errFile));
  // Once the first tenth is done, Ctrl-C.
  while (ReadWhole(errFile).find("/200") == std::string::npos && child.Running())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  child.Signal(SIGINT);
  const std::optional<std::string> line = child.ReadLine(std::chrono::seconds(30));
  ASSERT_TRUE(line) << ReadWhole(errFile);
  // Interrupted pushes exit 1; the summary is still printed as stdout's first line.
  EXPECT_EQ(child.Stop(), 1);
  const nlohmann::json summary = nlohmann::json::parse(*line);
  EXPECT_EQ(summary["stopped"], "interrupted");
  const std::size_t sent = summary["sent"];
  EXPECT_LT(sent, 200u);
  // Every one of the 200 recipients is either sent or counted as not sent.
  EXPECT_EQ(summary["not_sent"], 200 - sent);
  // Every message sent got its reply, and its outcome in the record; the
  // rest are planned there, with no outcome.
  EXPECT_EQ(slow.Messages().size(), summary["accepted"].get<std::size_t>());
  const std::optional<account::RecordedPush> record = account::ReadRecordedPush(RecordFile());
  ASSERT_TRUE(record);
  // The record plans all 200 recipients and leaves the unsent ones open.
  EXPECT_EQ(record->recipients.size(), 200u);
  EXPECT_EQ(record->summary.sent, sent);
  EXPECT_EQ(record->summary.open, 200 - sent);
}

// The same openid given twice is sent to once, and the command says so.
TEST_F(PushCommandTest, AnOpenidGivenTwiceIsSentOnce) {
  const std::string a = followers_->at(6), b = followers_->at(7);
  // a appears three times and b once, so two messages go and two repeats are reported.
  const PushRun run =
      Push({"--template", kTemplateId, "--to", "openid:" + a + "," + a + "," + b + "," + a, "--json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out.at(0))["sent"], 2) << run.out[0];
  std::vector<std::string> to = Touser(sandbox_->Messages());
  std::sort(to.begin(), to.end());
  std::vector<std::string> expected{a, b};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(to, expected);
  EXPECT_NE(run.err.find("2 recipients given again"), std::string::npos) << run.err;
}

// A record that cannot be made (its folder a plain file, or a folder it
// cannot write) stops the push before anything is sent.
TEST_F(PushCommandTest, ARecordThatCannotBeWrittenSendsNothing) {
  // A plain file as the records folder, a folder below that file, and a folder its owner cannot
  // write.
  const std::string plain = dir_->File("plain-file", "x");
  std::vector<std::string> folders = {plain, plain + "/推送记录"};
  const std::string locked = dir_->Path("locked");
  std::filesystem::create_directory(locked);
  std::filesystem::permissions(locked,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Root ignores the missing write permission, so the locked case is only checked for other users.
  if (::geteuid() != 0) folders.push_back(locked + "/推送记录");
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    // Its own child, since Push would add the suite's --record.
    PushRun run;
    {
      ChildProcess child;
      const std::string errFile = dir_->Path("unrecorded.txt");
      ASSERT_TRUE(child.Start(TPLPUSH_PUSH_PROGRAM,
                              {"--config", dir_->Path("set.ini"), "--record", folder, "--template",
                               kTemplateId, "--to", "openid:" + followers_->at(0)},
                              errFile));
      while (const std::optional<std::string> line = child.ReadLine(std::chrono::seconds(30)))
        run.out.push_back(*line);
      run.status = child.Stop();
      run.err = ReadWhole(errFile);
    }
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write the record"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing sent"), std::string::npos) << run.err;
    EXPECT_TRUE(sandbox_->Messages().empty());
    EXPECT_TRUE(sandbox_->Requests("/cgi-bin/message/template/send").empty());
  }
  // Gives write permission back so the temp folder can be removed.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// set.ini and the records on a disk that cannot take the record: read-only,
// full, or without a free inode. The push stops before anything is sent,
// says why, exits 1, leaves no record behind and set.ini as it was.
TEST_F(PushCommandTest, ARecordOnADiskThatCannotTakeItSendsNothing) {
  // Each case mounts its own tmpfs; useUp runs after set.ini and the records folder exist, so
  // those two are written before the disk runs out.
  struct Case {
    const char* what;
    const char* mountOptions;
    void (*useUp)(const std::string&);  // once set.ini and the records' folder are there
    bool readOnly;
  } cases[] = {
      {"a read-only disk", "size=1m", nullptr, true},
      {"a full disk", "size=64k", UseUpSpace, false},
      {"no free inode", "size=1m,nr_inodes=16", UseUpInodes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(big_->Reset());
    // GTEST_SKIP ends the whole test, so a missing tmpfs skips all remaining cases.
    const Tmpfs disk(dir_->Path("disk"), c.mountOptions);
    if (!disk.Mounted()) {
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    const std::string settings = disk.Path() + "/set.ini";
    const std::string records = disk.Path() + "/records";
    WriteSettings(settings, *big_, big_->AppSecret());
    ASSERT_TRUE(std::filesystem::create_directory(records));
    const std::string before = ReadWhole(settings);
    ASSERT_FALSE(before.empty());
    // Fills the disk's space or inodes, per case.
    if (c.useUp) c.useUp(disk.Path());
    if (c.readOnly) {
      ASSERT_TRUE(disk.MakeReadOnly());
    }

    ChildProcess child;
    const std::string errFile = dir_->Path("unrecorded.txt");
    // 120 recipients on the big account with --yes, so no confirmation is needed.
    ASSERT_TRUE(child.Start(
        TPLPUSH_PUSH_PROGRAM,
        {"--config", settings, "--record", records, "--template", kTemplateId, "--to", BigList(120), "--yes"},
        errFile));
    // Drains stdout so the child is not blocked writing to it.
    while (child.ReadLine(std::chrono::seconds(30))) {
    }
    const int status = child.Stop();
    const std::string err = ReadWhole(errFile);
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("cannot write the record"), std::string::npos) << err;
    EXPECT_NE(err.find("nothing sent"), std::string::npos) << err;
    EXPECT_TRUE(big_->Messages().empty());
    EXPECT_TRUE(big_->Requests("/cgi-bin/message/template/send").empty());
    // set.ini keeps its bytes and no record is left behind.
    EXPECT_EQ(ReadWhole(settings), before);
    EXPECT_TRUE(std::filesystem::is_empty(records)) << "a record of a push that sent nothing";
  }
}

// A push killed at each step, then continued with --resume: across both
// runs every recipient's message is accepted exactly once.
class PushKillTest : public PushCommandTest {
 protected:
  // Messages the big account accepted, by openid.
  static std::map<std::string, int> AcceptedByOpenid() {
    std::map<std::string, int> count;
    // A count above 1 means an openid was accepted twice across runs.
    for (const std::string& openid : Touser(big_->Messages())) ++count[openid];
    return count;
  }
  // The sandbox accepts this openid's message but holds its reply for ten minutes.
  static void Hold(const std::string& openid) {
    ASSERT_EQ(HttpPost(big_->BaseUrl() + "/sandbox/hold_reply?ms=600000&openid=" + openid, "",
                       big_->ClientOptions())
                  .status,
              200);
  }
  // tplpush-push on the big account, killed (SIGKILL) once `until` holds;
  // the record it left.
  static std::string PushKilled(std::vector<std::string> args, const std::function<bool()>& until) {
    args.insert(args.begin(),
                {"--config", dir_->Path("big.ini"), "--record", dir_->Path("records"), "--yes"});
    ChildProcess child;
    EXPECT_TRUE(child.Start(TPLPUSH_PUSH_PROGRAM, args, dir_->Path("killed.txt")));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!until() && child.Running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(child.Running()) << ReadWhole(dir_->Path("killed.txt"));
    child.Signal(SIGKILL);
    child.Stop();
    return RecordFile();
  }
  // Continues `record` on the big account with --yes and --json, plus `more`.
  static PushRun Resume(const std::string& record, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--config", dir_->Path("big.ini"), "--resume", record, "--yes",
                                     "--json"};
    args.insert(args.end(), more.begin(), more.end());
    PushRun run;
    ChildProcess child;
    EXPECT_TRUE(child.Start(TPLPUSH_PUSH_PROGRAM, args, dir_->Path("resume.txt")));
    while (const std::optional<std::string> line = child.ReadLine(std::chrono::seconds(30)))
      run.out.push_back(*line);
    run.status = child.Stop();
    run.err = ReadWhole(dir_->Path("resume.txt"));
    return run;
  }
  // Counts every occurrence of `word` in the file, not lines.
  static std::size_t Lines(const std::string& path, const char* word) {
    const std::string bytes = ReadWhole(path);
    std::size_t n = 0;
    for (std::size_t at = bytes.find(word); at != std::string::npos; at = bytes.find(word, at + 1)) ++n;
    return n;
  }
};

// Eight connections, eight replies held: the push waits with eight messages
// out (accepted by the platform, unanswered) when it is killed. A resume
// sends to the 24 never started and not to the 8 (they may have arrived).
TEST_F(PushKillTest, MidPushWithHeldRepliesThenResume) {
  // Followers 0..7 are answered, 8..15 held; with eight connections the push waits on eight
  // unanswered messages once 16 arrived, leaving 16..39 never started.
  const std::size_t total = 40;
  for (std::size_t i = 8; i < 16; ++i) Hold(bigFollowers_->at(i));
  const std::string record = PushKilled(
      {"--template", kTemplateId, "--set", "first=${序号}", "--to", BigList(total), "--connections", "8"},
      [] { return big_->Messages().size() >= 16; });
  // Each of the eight held marked as going out; nothing after them started.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(big_->Messages().size(), 16u);
  EXPECT_GE(Lines(record, "发送中"), 16u);

  const PushRun resumed = Resume(record);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  const nlohmann::json summary = nlohmann::json::parse(resumed.out.at(0));
  // The resume sends only the 24 never started; the record keeps its path.
  EXPECT_EQ(summary["sent"], 24) << resumed.out[0];
  EXPECT_EQ(summary["record"], record);
  std::map<std::string, int> accepted = AcceptedByOpenid();
  ASSERT_EQ(accepted.size(), total);
  for (const auto& [openid, count] : accepted) EXPECT_EQ(count, 1) << openid;
  // The same message as before: each follower's own number.
  for (const std::string& body : big_->Messages()) {
    const nlohmann::json message = nlohmann::json::parse(body);
    const auto at = std::find(bigFollowers_->begin(), bigFollowers_->end(), message["touser"]);
    EXPECT_EQ(message["data"]["first"]["value"], std::to_string(at - bigFollowers_->begin() + 1));
  }
  // Finished: nothing more to send.
  const PushRun again = Resume(record);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(big_->Messages().size(), total);
  const std::optional<account::RecordedPush> read = account::ReadRecordedPush(record);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->summary.open, 0u);
  // 8 answered in the first run plus 24 resumed, and the 8 held counted as without reply.
  EXPECT_EQ(read->summary.accepted, 32u);
  EXPECT_EQ(read->summary.noReply, 8u);
}

// Killed with the first message out: the plan is all there, one message
// marked; a resume sends the others once, and only --include-no-reply
// sends the one that may have arrived again.
TEST_F(PushKillTest, AfterThePlanThenResumeWithAndWithoutNoReply) {
  // One connection and follower 0 held: the kill comes as soon as its message arrives.
  const std::size_t total = 12;
  Hold(bigFollowers_->at(0));
  const std::string record =
      PushKilled({"--template", kTemplateId, "--to", BigList(total), "--connections", "1"},
                 [] { return !big_->Messages().empty(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(big_->Messages().size(), 1u);
  EXPECT_EQ(Lines(record, "未发送"), total);

  // The resume sends the other 11 once each, and not follower 0 again.
  const PushRun resumed = Resume(record);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  std::map<std::string, int> accepted = AcceptedByOpenid();
  ASSERT_EQ(accepted.size(), total);
  for (const auto& [openid, count] : accepted) EXPECT_EQ(count, 1) << openid;

  ASSERT_TRUE(big_->Reset());
  // After a reset, --include-no-reply sends only the unanswered follower 0.
  const PushRun asked = Resume(record, {"--include-no-reply"});
  EXPECT_EQ(asked.status, 0) << asked.err;
  EXPECT_EQ(Touser(big_->Messages()), std::vector<std::string>{bigFollowers_->at(0)});
}

// Killed while the plan was being written: nothing was sent, and a resume
// sends to the recipients whose plan lines are whole, once each.
TEST_F(PushKillTest, BeforeThePlanWasFlushed) {
  // Thirty recipients, killed after the first message arrives; the record is then cut by hand.
  const std::size_t total = 30;
  Hold(bigFollowers_->at(0));
  const std::string whole =
      PushKilled({"--template", kTemplateId, "--to", BigList(total), "--connections", "1"},
                 [] { return !big_->Messages().empty(); });
  // The file as a kill in the middle of the plan leaves it: its 17th plan line cut.
  std::string bytes = ReadWhole(whole);
  std::size_t cut = bytes.find("msgid");
  for (int line = 0; line < 17; ++line)
    cut = bytes.find(bigFollowers_->at(static_cast<std::size_t>(line)), cut + 1);
  std::filesystem::remove(whole);
  {
    std::ofstream out(whole, std::ios::binary);
    out << bytes.substr(0, cut + 5);
  }
  // Drops the killed run's message so only the resume's are counted: the 16 whole plan lines, once
  // each.
  ASSERT_TRUE(big_->Reset());
  const PushRun resumed = Resume(whole);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  std::map<std::string, int> accepted = AcceptedByOpenid();
  EXPECT_EQ(accepted.size(), 16u);
  for (const auto& [openid, count] : accepted) EXPECT_EQ(count, 1) << openid;
  // A record of an earlier version cannot be continued.
  const std::string old = dir_->File("2026-01-02_030405.csv",
                                     "\xEF\xBB\xBF开始时间,2026-01-02 03:04:05,模板,T,模板ID,TPL,人数,1\r\n"
                                     "时间,序号,openid,备注,模板ID,结果,errcode,errmsg,msgid\r\n");
  const PushRun refused = Resume(old);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("earlier version"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace tplpush::test
