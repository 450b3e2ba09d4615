// The template list and the message it leads to, through the real window
// against the sandbox's demo account (templates of both kinds, whose fields
// it checks): the template shown is the template sent.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <memory>

#include "account/failure_text.h"
#include "app/main_window.h"
#include "app/qt_text.h"
#include "app/window_ops.h"
#include "http/message_pump.h"
#include "store/settings_file.h"
#include "tests/support/balloon.h"
#include "tests/support/window_fixture.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush {
namespace {

using app::MainWindow;
using store::SettingsFile;

constexpr char kFirstKindId[] = "Sbx1QmT5q0x2mBf8rWkR4nJcH7yLpDeZ3aVgUo9iK6s";
constexpr char kFourFieldsId[] = "Sbx4Kp7wE2nRc9yFh3tLq6mXb1uZd8oVj5sGa0iTe4N";
constexpr char kFiveFieldsId[] = "Sbx5Mg2vB7xQn4kWr8dHc1pYt6eLf3jUa9sZo5iRw2C";

class TemplateList : public test::WindowTest {
 protected:
  // The boxes' own texts go to fields of every kind here.
  static void SetUpTestSuite() {
    StartPlatform(test::PlatformSetup().SandboxArgs({"--any-field-values"}).NoRelay());
  }

  void SetUp() override {
    ASSERT_TRUE(sandbox_->Reset());
    FreshSettings(sandbox_->BaseUrl(), sandbox_->BaseUrl());
    OpenWindow();
    app::WriteEdit(w_->编辑框_appid, sandbox_->AppId());
    app::WriteEdit(w_->编辑框_AppSecret, sandbox_->AppSecret());
    openid_ = nlohmann::json::parse(
        test::HttpGet(sandbox_->BaseUrl() + "/cgi-bin/user/get?access_token=" + sandbox_->FetchToken(),
                      sandbox_->ClientOptions())
            .body)["data"]["openid"][0];
  }
  void TearDown() override {
    w_.reset();
    std::remove(SettingsFile::Path().c_str());
  }

  // The sandbox hands out tokens itself: it stands in for the relay too.
  static void PointAt(const std::string& api) { WriteServers(api, sandbox_->BaseUrl()); }
  void RefreshToken() {
    test::HideBalloon();
    QTest::mouseClick(w_->按钮_获取token, Qt::LeftButton);
  }
  void Pick(int index) {
    w_->组合框_模板->setCurrentIndex(index);
    emit w_->组合框_模板->activated(index);
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (int i = 0; i < w_->组合框_模板->count(); ++i)
      titles.push_back(w_->组合框_模板->itemText(i).toStdString());
    return titles;
  }
  std::vector<QLineEdit*> ValueBoxes() const {
    return {w_->编辑框_主题,  w_->编辑框_变量1, w_->编辑框_变量2,
            w_->编辑框_变量3, w_->编辑框_变量4, w_->编辑框_备注};
  }
  // Each value box's hint ("" for none) and whether it is enabled.
  std::vector<std::pair<std::string, bool>> Boxes() const {
    std::vector<std::pair<std::string, bool>> boxes;
    for (QLineEdit* box : ValueBoxes()) {
      EXPECT_EQ(box->toolTip(), box->placeholderText());
      boxes.emplace_back(box->placeholderText().toStdString(), box->isEnabled());
    }
    return boxes;
  }
  // Sends to the first follower: whether the platform took the message, and
  // the body it was sent.
  std::pair<bool, std::string> Push() {
    sandbox_->Reset();
    app::WriteEdit(w_->编辑框_OPENID, openid_);
    QTest::mouseClick(w_->按钮_推送单条模板消息, Qt::LeftButton);
    const auto posts = sandbox_->Requests("/cgi-bin/message/template/send");
    return {sandbox_->Messages().size() == 1, posts.empty() ? "" : posts[0]["body"].get<std::string>()};
  }

  std::string openid_;
};

TEST_F(TemplateList, TheTemplateShownIsTheTemplateSent) {
  RefreshToken();
  const std::vector<std::string> titles = {"购买成功通知", "订单发货提醒", "会员积分变动提醒",
                                           "订单支付成功通知", "预约成功通知"};
  ASSERT_EQ(Titles(), titles);
  EXPECT_EQ(w_->组合框_模板->currentIndex(), 0);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_模板ID), kFirstKindId);

  // A second refresh replaces the items and keeps the template picked.
  Pick(3);
  RefreshToken();
  EXPECT_EQ(Titles(), titles);
  EXPECT_EQ(w_->组合框_模板->currentIndex(), 3);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_模板ID), kFourFieldsId);

  const std::string url = "https://weixin.qq.com/download";
  const std::string head = R"({"touser":")" + openid_ + R"(","template_id":")";
  const struct {
    const char* name;
    int pick;
    std::string id;
    std::vector<std::pair<std::string, bool>> boxes;
    std::string data;  // the message's "data" as sent
  } cases[] = {
      {"first kind: the skeleton, boxes as designed",
       0,
       kFirstKindId,
       {{"first", true},
        {"商品名称 keyword1", true},
        {"商品价格 keyword2", true},
        {"购买时间 keyword3", true},
        {"发货时间 keyword4", true},
        {"remark", true}},
       R"({"first":{"value":"主题","color":"#173177"},"keyword1":{"value":"变量1","color":"#173177"},)"
       R"("keyword2":{"value":"变量2","color":"#173177"},"keyword3":{"value":"变量3","color":"#173177"},)"
       R"("keyword4":{"value":"变量4","color":"#173177"},"remark":{"value":"备注","color":"#173177"}})"},
      {"four fields of their own",
       3,
       kFourFieldsId,
       {{"", false},
        {"订单编号 character_string1", true},
        {"商品名称 thing2", true},
        {"支付金额 amount3", true},
        {"支付时间 time4", true},
        {"", false}},
       R"({"character_string1":{"value":"变量1"},"thing2":{"value":"变量2"},)"
       R"("amount3":{"value":"变量3"},"time4":{"value":"变量4"}})"},
      {"five fields: the fifth from 备注",
       4,
       kFiveFieldsId,
       {{"", false},
        {"预约项目 thing1", true},
        {"预约时间 time2", true},
        {"预约门店 thing3", true},
        {"联系电话 phone_number4", true},
        {"温馨提示 thing5", true}},
       R"({"thing1":{"value":"变量1"},"time2":{"value":"变量2"},"thing3":{"value":"变量3"},)"
       R"("phone_number4":{"value":"变量4"},"thing5":{"value":"备注"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pick(c.pick);
    EXPECT_EQ(app::ReadEdit(w_->编辑框_模板ID), c.id);
    EXPECT_EQ(Boxes(), c.boxes);
    const auto [accepted, body] = Push();
    EXPECT_TRUE(accepted);
    EXPECT_EQ(body, head + c.id + R"(","url":")" + url + R"(","data":)" + c.data + "}");
  }

  // A known ID typed by hand is composed for its template; an unknown one
  // keeps the skeleton, which the platform refuses for a later-kind template.
  app::WriteEdit(w_->编辑框_模板ID, kFourFieldsId);
  EXPECT_TRUE(Push().first);
  app::WriteEdit(w_->编辑框_模板ID, "NOT-A-TEMPLATE");
  const auto [accepted, body] = Push();
  EXPECT_FALSE(accepted);
  EXPECT_NE(body.find(R"("keyword4":{"value":"变量4","color":"#173177"})"), std::string::npos) << body;
}

TEST_F(TemplateList, ThePlatformChecksTheFieldsAgainstTheTemplate) {
  const std::string token = sandbox_->FetchToken();
  const std::string send = sandbox_->BaseUrl() + "/cgi-bin/message/template/send?access_token=" + token;
  auto message = [&](const std::string& id, const std::string& data) {
    return R"({"touser":")" + openid_ + R"(","template_id":")" + id + R"(","url":"","data":)" + data + "}";
  };
  const std::string fourFields =
      R"({"character_string1":{"value":"a"},"thing2":{"value":"b"},"amount3":{"value":"c"},"time4":{"value":"d"})";
  const struct {
    const char* name;
    std::string body;
    int errcode;
    std::string names;  // the field the platform names
  } cases[] = {
      {"all four", message(kFourFieldsId, fourFields + "}"), 0, ""},
      {"one missing",
       message(kFourFieldsId, R"({"character_string1":{"value":"a"},"thing2":{"value":"b"},)"
                              R"("amount3":{"value":"c"}})"),
       47003, "data.time4.value"},
      {"one unknown", message(kFourFieldsId, fourFields + R"(,"keyword1":{"value":"e"}})"), 47003,
       "data.keyword1.value"},
      {"a value that is no text",
       message(kFourFieldsId, R"({"character_string1":{"value":1},"thing2":{"value":"b"},)"
                              R"("amount3":{"value":"c"},"time4":{"value":"d"}})"),
       47003, "data.character_string1.value"},
      {"no data", message(kFourFieldsId, "null"), 47003, "data"},
      {"first kind with a skeleton field it does not name",
       message(kFirstKindId, R"({"first":{"value":"a"},"keyword1":{"value":"b"},"keyword2":{"value":"c"},)"
                             R"("keyword3":{"value":"d"},"keyword4":{"value":"e"},"keyword5":{"value":"f"},)"
                             R"("remark":{"value":"g"}})"),
       0, ""},
      {"first kind missing one", message(kFirstKindId, R"({"first":{"value":"a"}})"), 47003,
       "data.keyword1.value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = nlohmann::json::parse(test::HttpPost(send, c.body, sandbox_->ClientOptions()).body);
    EXPECT_EQ(reply.value("errcode", -1), c.errcode);
    const std::string errmsg = reply.value("errmsg", "");
    if (c.errcode != 0) {
      EXPECT_EQ(errmsg.rfind("argument invalid! ", 0), 0u) << errmsg;
      EXPECT_NE(errmsg.find(c.names), std::string::npos) << errmsg;
    }
  }
}

// 更新token reloads the templates: the template picked stays picked, found
// by its ID wherever the new list has it; once the account no longer has it
// the first title takes its place, and the status label says so.
TEST_F(TemplateList, ARefreshKeepsThePickedTemplateWhileTheAccountHasIt) {
  test::SandboxProcess own;  // templates are deleted from its account
  ASSERT_TRUE(own.Start()) << own.Error();
  SettingsFile::Write("Server", "api", own.BaseUrl());
  SettingsFile::Write("Server", "relay", own.BaseUrl());
  SettingsFile::Write("Server", "ca", "");
  app::WriteEdit(w_->编辑框_appid, own.AppId());
  app::WriteEdit(w_->编辑框_AppSecret, own.AppSecret());
  RefreshToken();
  ASSERT_EQ(w_->组合框_模板->count(), 5);
  const QString status = w_->标签_状态->text();
  const std::vector<std::string> titles = Titles();

  // The second title picked, and a refresh: it stays.
  Pick(1);
  const Text secondId = app::ReadEdit(w_->编辑框_模板ID);
  const auto secondBoxes = Boxes();
  RefreshToken();
  EXPECT_EQ(w_->组合框_模板->currentIndex(), 1);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_模板ID), secondId);
  EXPECT_EQ(Boxes(), secondBoxes);
  EXPECT_EQ(w_->标签_状态->text(), status);

  // The first template deleted: the third stays picked, now the list's second.
  Pick(2);
  const Text thirdId = app::ReadEdit(w_->编辑框_模板ID);
  ASSERT_TRUE(own.DeleteTemplate(kFirstKindId));
  RefreshToken();
  ASSERT_EQ(w_->组合框_模板->count(), 4);
  EXPECT_EQ(w_->组合框_模板->currentText().toStdString(), titles[2]);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_模板ID), thirdId);
  EXPECT_EQ(w_->标签_状态->text(), status);

  // The picked template deleted: the first title takes its place, and it is said.
  ASSERT_TRUE(own.DeleteTemplate(thirdId));
  RefreshToken();
  ASSERT_EQ(w_->组合框_模板->count(), 3);
  EXPECT_EQ(w_->组合框_模板->currentIndex(), 0);
  EXPECT_EQ(w_->组合框_模板->currentText().toStdString(), titles[1]);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_模板ID), secondId);
  EXPECT_EQ(Boxes(), secondBoxes);
  const QString replaced =
      QString::fromUtf8("所选模板已不存在，已改为：") + QString::fromStdString(titles[1]);
  EXPECT_EQ(w_->标签_状态->text(), replaced);
  EXPECT_EQ(w_->标签_状态->toolTip(), replaced);
  // Shown whole, inside its group box.
  EXPECT_GE(w_->标签_状态->contentsRect().width(), w_->标签_状态->fontMetrics().horizontalAdvance(replaced));
  EXPECT_LE(w_->标签_状态->geometry().right(), w_->标签_状态->parentWidget()->width());

  // Every template deleted: nothing is left to pick, and no ID stays behind.
  for (int i = 0; i < w_->组合框_模板->count(); ++i)
    ASSERT_TRUE(own.DeleteTemplate(
        SettingsFile::Read(text::Literal("模板列表"), app::ComboItemText(w_->组合框_模板, i))));
  RefreshToken();
  EXPECT_EQ(w_->组合框_模板->count(), 0);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_模板ID), "");
  EXPECT_EQ(w_->标签_状态->text(), QString::fromUtf8("所选模板已不存在，模板列表为空"));

  // The platform refuses a send with a deleted one.
  const std::string token = own.FetchToken();
  const std::string follower = nlohmann::json::parse(
      test::HttpGet(own.BaseUrl() + "/cgi-bin/user/get?access_token=" + token, {}).body)["data"]["openid"][0];
  const std::string send = R"({"touser":")" + follower + R"(","template_id":")" + thirdId + R"("})";
  const auto reply = nlohmann::json::parse(
      test::HttpPost(own.BaseUrl() + "/cgi-bin/message/template/send?access_token=" + token, send, {}).body);
  EXPECT_EQ(reply.value("errcode", 0), 40037);
}

TEST_F(TemplateList, AFailedListKeepsTheItems) {
  RefreshToken();
  ASSERT_EQ(w_->组合框_模板->count(), 5);
  Pick(4);
  const std::string noReply = "https://127.0.0.1:1";
  PointAt(noReply);
  RefreshToken();
  EXPECT_EQ(w_->组合框_模板->count(), 5);
  EXPECT_EQ(w_->组合框_模板->currentIndex(), 4);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_模板ID), kFiveFieldsId);
  EXPECT_FALSE(w_->编辑框_主题->isEnabled());
  ASSERT_TRUE(test::BalloonShown());
  EXPECT_EQ(test::BalloonText(),
            app::ToQString(account::DescribeNoReply(noReply + "/cgi-bin/template/get_all_private_template",
                                                    http::RequestFailure::kUnreachable,
                                                    text::Literal("711 发送请求失败!"))));

  // The sends still compose for the template picked before.
  PointAt(sandbox_->BaseUrl());
  app::WriteEdit(w_->编辑框_token, sandbox_->FetchToken());
  EXPECT_TRUE(Push().first);
}

// Titles that set.ini cannot keep as keys, and a set.ini that lost the
// section: a pick takes the ID from what the refresh kept for the session.
TEST_F(TemplateList, APickTakesTheSessionsIdFirst) {
  test::TempDir dir;
  const std::string account = dir.Path() + "/account.json";
  std::ofstream(account) << R"({"templates": [
    {"template_id": "T-EQ", "title": "a=b"},
    {"template_id": "T-BRACKET", "title": "[x]"},
    {"template_id": "T-SPACE", "title": " padded "},
    {"template_id": "T-PLAIN", "title": "plain"}]})";
  test::SandboxProcess other;
  ASSERT_TRUE(other.Start({"--account", account})) << other.Error();
  SettingsFile::Write("Server", "api", other.BaseUrl());
  SettingsFile::Write("Server", "relay", other.BaseUrl());
  RefreshToken();
  ASSERT_EQ(Titles(), (std::vector<std::string>{"a=b", "[x]", " padded ", "plain"}));
  std::remove(SettingsFile::Path().c_str());
  const char* const ids[] = {"T-EQ", "T-BRACKET", "T-SPACE", "T-PLAIN"};
  for (int i : {3, 2, 1, 0}) {
    app::WriteEdit(w_->编辑框_模板ID, "");
    Pick(i);
    EXPECT_EQ(app::ReadEdit(w_->编辑框_模板ID), ids[i]) << i;
  }
}

}  // namespace
}  // namespace tplpush
