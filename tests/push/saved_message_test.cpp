// tplpush-push and the account's saved messages, as a child process against
// tplpush-sandbox: message save, list and remove; a push of a saved message
// whose messages carry each follower's own values; and what stops one (an
// unknown name, a template the account no longer has, a file edited wrong).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "store/accounts.h"
#include "store/saved_messages.h"
#include "store/settings_file.h"
#include "tests/support/child_process.h"
#include "tests/support/http_client.h"
#include "tests/support/sandbox_fixture.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace tplpush::test {
namespace {

constexpr char kPaidTemplateId[] =
    "Sbx4Kp7wE2nRc9yFh3tLq6mXb1uZd8oVj5sGa0iTe4N";  // 订单支付成功通知: thing2, character_string1 ...

struct ProgramRun {
  int status = -1;
  std::vector<std::string> out;
  std::string err;
};

class SavedMessageCommand : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir("tplpush-saved-message-test");
    sandbox_ = new SandboxProcess;
    ASSERT_TRUE(sandbox_->StartTls()) << sandbox_->Error();
    using store::SettingsFile;
    const std::string path = dir_->Path("set.ini");
    SettingsFile::WriteAt(path, "Server", "api", sandbox_->BaseUrl());
    SettingsFile::WriteAt(path, "Server", "relay", sandbox_->BaseUrl());
    SettingsFile::WriteAt(path, "Server", "ca", sandbox_->CaFile());
    SettingsFile::WriteAt(path, "Appid", "appid", sandbox_->AppId());
    SettingsFile::WriteSecretAt(path, "Secret", "secret", sandbox_->AppSecret());
    const HttpReply list =
        HttpGet(sandbox_->BaseUrl() + "/cgi-bin/user/get?access_token=" + sandbox_->FetchToken(),
                sandbox_->ClientOptions());
    const nlohmann::json openids = nlohmann::json::parse(list.body, nullptr, false)["data"]["openid"];
    followers_ = new std::vector<std::string>(openids.begin(), openids.end());
    ASSERT_GE(followers_->size(), 3u);
  }
  static void TearDownTestSuite() {
    delete followers_;
    delete sandbox_;
    delete dir_;
  }
  void SetUp() override {
    ASSERT_TRUE(sandbox_->Reset());
    std::filesystem::remove_all(Folder());
    std::filesystem::remove_all(dir_->Path("records"));
    setenv("LC_ALL", "C", 1);
  }

  static std::string Folder() { return store::SavedMessageFolder(dir_->Path("set.ini")); }

  // tplpush-push with `args`, then --config (and --record for a push).
  static ProgramRun Program(std::vector<std::string> args) {
    args.insert(args.end(), {"--config", dir_->Path("set.ini")});
    if (args.front() != "message") args.insert(args.end(), {"--record", dir_->Path("records")});
    ProgramRun run;
    ChildProcess child;
    const std::string errFile = dir_->Path("stderr.txt");
    EXPECT_TRUE(child.Start(TPLPUSH_PUSH_PROGRAM, args, errFile));
    while (const std::optional<std::string> line = child.ReadLine(std::chrono::seconds(30)))
      run.out.push_back(*line);
    run.status = child.Stop();
    std::ifstream in(errFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    run.err = text.str();
    return run;
  }

  static TempDir* dir_;
  static SandboxProcess* sandbox_;
  static std::vector<std::string>* followers_;
};

TempDir* SavedMessageCommand::dir_ = nullptr;
SandboxProcess* SavedMessageCommand::sandbox_ = nullptr;
std::vector<std::string>* SavedMessageCommand::followers_ = nullptr;

// Saved once, pushed by name to a file of followers: each message is the
// saved one with its follower's own value, and --set overrides a field.
TEST_F(SavedMessageCommand, PushesTheSavedMessageWithEachFollowersValues) {
  const ProgramRun save =
      Program({"message", "save", "每周 订单", "--template", kPaidTemplateId, "--set", "thing2=${姓名}的订单",
               "--set", "character_string1=A1", "--set", "amount3=1元", "--set", "time4=2026年12月13日 10:00",
               "--set", "url=https://example.com/a?b=1"});
  ASSERT_EQ(save.status, 0) << save.err;
  const ProgramRun list = Program({"message", "list"});
  EXPECT_EQ(list.out, (std::vector<std::string>{"每周 订单"}));

  const std::string csv = dir_->File(
      "followers.csv", "openid,姓名\r\n" + followers_->at(0) + ",张三\r\n" + followers_->at(1) + ",李四\r\n");
  const ProgramRun push = Program({"--message", "每周 订单", "--set", "amount3=2元", "--to", "file:" + csv});
  EXPECT_EQ(push.status, 0) << push.err;
  std::map<std::string, std::string> thingOf;
  for (const std::string& body : sandbox_->Messages()) {
    const nlohmann::json message = nlohmann::json::parse(body);
    EXPECT_EQ(message["template_id"], kPaidTemplateId);
    EXPECT_EQ(message["url"], "https://example.com/a?b=1");
    EXPECT_EQ(message["data"]["character_string1"]["value"], "A1");
    EXPECT_EQ(message["data"]["amount3"]["value"], "2元") << "--set wins over the saved value";
    thingOf[message["touser"]] = message["data"]["thing2"]["value"];
  }
  EXPECT_EQ(thingOf, (std::map<std::string, std::string>{{followers_->at(0), "张三的订单"},
                                                         {followers_->at(1), "李四的订单"}}));
}

// A title the settings' template list does not hold yet is kept alone and
// found in the account's list when the message is pushed.
TEST_F(SavedMessageCommand, ATitleAloneIsLookedUpWhenPushed) {
  const ProgramRun save = Program({"message", "save", "按标题", "--template-title", "订单支付成功通知",
                                   "--set", "thing2=课本", "--set", "character_string1=A1", "--set",
                                   "amount3=1元", "--set", "time4=2026年12月13日 10:00"});
  ASSERT_EQ(save.status, 0) << save.err;
  const store::MessageRead read = store::ReadSavedMessage(Folder(), "按标题");
  ASSERT_TRUE(read.message);
  EXPECT_EQ(read.message->templateId, "");
  const ProgramRun push = Program({"--message", "按标题", "--to", "openid:" + followers_->at(0)});
  EXPECT_EQ(push.status, 0) << push.err;
  const std::vector<std::string> bodies = sandbox_->Messages();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(bodies[0])["template_id"], kPaidTemplateId);
}

// An unknown name stops with the usage status and the names there are;
// nothing is sent and the platform is not asked.
TEST_F(SavedMessageCommand, AnUnknownNameSaysTheNamesThereAre) {
  ASSERT_EQ(Program({"message", "save", "周一", "--template", kPaidTemplateId}).status, 0);
  ASSERT_EQ(Program({"message", "save", "周二", "--template", kPaidTemplateId}).status, 0);
  const ProgramRun push = Program({"--message", "周三", "--to", "openid:" + followers_->at(0)});
  EXPECT_EQ(push.status, 64);
  EXPECT_NE(push.err.find("no saved message named 周三"), std::string::npos) << push.err;
  EXPECT_NE(push.err.find("saved messages: 周一, 周二"), std::string::npos) << push.err;
  EXPECT_TRUE(sandbox_->Requests().empty()) << sandbox_->Requests();

  const ProgramRun remove = Program({"message", "remove", "周三"});
  EXPECT_EQ(remove.status, 64);
  EXPECT_NE(remove.err.find("周一, 周二"), std::string::npos) << remove.err;
  EXPECT_EQ(Program({"message", "remove", "周一"}).status, 0);
  EXPECT_EQ(Program({"message", "list"}).out, (std::vector<std::string>{"周二"}));
}

// A message whose template the account no longer has is sent to nobody.
TEST_F(SavedMessageCommand, ATemplateThatIsGoneSendsNothing) {
  ASSERT_EQ(
      Program({"message", "save", "旧", "--template", "Sbx-deleted-template", "--set", "first=x"}).status, 0);
  const ProgramRun push = Program({"--message", "旧", "--to", "openid:" + followers_->at(0)});
  EXPECT_EQ(push.status, 1);
  EXPECT_NE(push.err.find("no longer has the template of the saved message 旧 (Sbx-deleted-template)"),
            std::string::npos)
      << push.err;
  EXPECT_TRUE(sandbox_->Messages().empty());
}

// A file edited by hand that cannot be read exactly is refused with its
// line and column, and nothing is sent.
TEST_F(SavedMessageCommand, AFileEditedWrongIsRefusedWithItsPlace) {
  std::filesystem::create_directories(Folder());
  std::ofstream(Folder() + "/手改.txt") << "[消息]\n模板ID=" << kPaidTemplateId << "\n[值]\nthing2=a\\qb\n";
  const ProgramRun push = Program({"--message", "手改", "--to", "openid:" + followers_->at(0)});
  EXPECT_EQ(push.status, 1);
  EXPECT_NE(push.err.find("line 4, column 9"), std::string::npos) << push.err;
  EXPECT_TRUE(sandbox_->Messages().empty());
}

// Names that could reach another file are refused before any file is made.
TEST_F(SavedMessageCommand, NamesThatCouldReachAnotherPathAreRefused) {
  for (const std::string& name :
       std::vector<std::string>{"../set", "a/b", ".", "..", ".hidden", "x\ty", std::string(65, 'n')}) {
    const ProgramRun save = Program({"message", "save", name, "--template", kPaidTemplateId});
    EXPECT_EQ(save.status, 64) << name;
    EXPECT_FALSE(save.err.empty()) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(Folder()));
  EXPECT_FALSE(std::filesystem::exists(dir_->Path("set.txt")));
  const ProgramRun badKey =
      Program({"message", "save", "好", "--template", kPaidTemplateId, "--set", "变量1=x"});
  EXPECT_EQ(badKey.status, 64);
  EXPECT_FALSE(std::filesystem::exists(Folder() + "/好.txt"));
}

// With --account, the messages of that account, beside its own settings.
TEST_F(SavedMessageCommand, EachAccountHasItsOwnMessages) {
  const std::string base = dir_->Path("set.ini");
  ASSERT_EQ(store::AddAccount(base, text::Utf8ToGbk("家长号")), store::AccountChange::kDone);
  const ProgramRun save =
      Program({"message", "save", "周五", "--account", "家长号", "--template", kPaidTemplateId});
  EXPECT_EQ(save.status, 0) << save.err;
  EXPECT_TRUE(std::filesystem::exists(
      store::SavedMessageFolder(store::AccountSettingsPath(base, text::Utf8ToGbk("家长号"))) + "/周五.txt"));
  EXPECT_EQ(Program({"message", "list", "--account", "家长号"}).out, (std::vector<std::string>{"周五"}));
  EXPECT_TRUE(Program({"message", "list"}).out.empty()) << "the account 默认 has none";
  const ProgramRun push = Program({"--message", "周五", "--to", "openid:" + followers_->at(0)});
  EXPECT_EQ(push.status, 64);
  EXPECT_NE(push.err.find("no messages are saved"), std::string::npos) << push.err;
  store::RemoveAccount(base, text::Utf8ToGbk("家长号"));
}

}  // namespace
}  // namespace tplpush::test
