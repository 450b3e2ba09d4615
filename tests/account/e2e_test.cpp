// The real window, wired as at startup, against a sandbox platform over HTTPS
// on 127.0.0.1; set.ini's "Server" section points the tool at it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstdio>

#include "app/main_window.h"
#include "app/report_list_view.h"
#include "app/window_ops.h"
#include "store/date_time_text.h"
#include "store/settings_file.h"
#include "tests/account/sample_message.h"
#include "tests/support/window_fixture.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush {
namespace {

using app::MainWindow;
using store::SettingsFile;
using text::Literal;

// The sandbox's account, besides its AppId and AppSecret.
constexpr char kAccount[] = R"(
"followers": [
  {"openid": "oAAA1", "remark": "张三🎉"},
  {"openid": "oAAA2", "remark": ""},
  {"openid": "oAAA3", "remark": "李四"},
  {"openid": "oAAA4"},
  {"openid": "oAAA5", "remark": "王五"}
],
"templates": [
  {"template_id": "TPL-ONE", "title": "购买成功通知"},
  {"template_id": "TPL-TWO", "title": "发货通知"}
])";

class EndToEnd : public test::WindowTest {
 protected:
  // The token comes through the project's relay, over plain HTTP as in use.
  static void SetUpTestSuite() { StartPlatform(test::PlatformSetup().Account(kAccount)); }

  void SetUp() override {
    ASSERT_TRUE(sandbox_->Reset());
    FreshSettings(sandbox_->BaseUrl(), relay_->BaseUrl());
    OpenWindow();
  }

  static void PointAt(const std::string& api) { WriteServers(api, relay_->BaseUrl()); }

  static Text G(const char* utf8) { return text::Utf8ToGbk(utf8); }
  static void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

  void EnterAccount() {
    app::WriteEdit(w_->编辑框_appid, kAppId);
    app::WriteEdit(w_->编辑框_AppSecret, kAppSecret);
  }
  static Text ValidToken() { return sandbox_->FetchToken(kAppId, kAppSecret); }
  void UseValidToken() { app::WriteEdit(w_->编辑框_token, ValidToken()); }
  // What a pick from the drop-down list does: the item becomes current, then
  // the pick is reported.
  void Pick(int index) {
    w_->组合框_模板->setCurrentIndex(index);
    emit w_->组合框_模板->activated(index);
  }
  void ClickRow(int row) {
    auto* list = w_->超级列表框1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(row, 1)).center());
  }
  std::size_t InfoRequests() const { return sandbox_->Requests("/cgi-bin/user/info").size(); }
  std::vector<Text> ComboItems() const {
    std::vector<Text> items;
    for (int i = 0; i < w_->组合框_模板->count(); ++i)
      items.push_back(app::ComboItemText(w_->组合框_模板, i));
    return items;
  }
  Text Cell(int row, int column) const { return app::ListCell(w_->超级列表框1, row, column); }
};

TEST_F(EndToEnd, TokenRefreshFillsBoxSettingsAndTemplates) {
  EnterAccount();
  Click(w_->按钮_获取token);

  const Text token = app::ReadEdit(w_->编辑框_token);
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(token, ValidToken());
  EXPECT_EQ(SettingsFile::Read("Token", "token"), token);
  EXPECT_EQ(SettingsFile::Read("Appid", "appid"), kAppId);
  EXPECT_EQ(SettingsFile::Read("Secret", "secret"), kAppSecret);
  const store::DateTime saved =
      store::ParseDateTimeText(SettingsFile::Read(text::Literal("token更新"), text::Literal("更新时间")));
  EXPECT_LE(std::abs(store::SecondsBetween(saved, store::LocalNow())), 60);

  // Titles in reply order, the first one shown and its ID in the box.
  EXPECT_EQ(ComboItems(), (std::vector<Text>{G("购买成功通知"), G("发货通知")}));
  EXPECT_EQ(app::ComboCurrent(w_->组合框_模板), 0);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_模板ID), "TPL-ONE");
  EXPECT_EQ(SettingsFile::Read(text::Literal("模板列表"), G("发货通知")), "TPL-TWO");

  // A second refresh replaces the titles.
  Click(w_->按钮_获取token);
  EXPECT_EQ(ComboItems(), (std::vector<Text>{G("购买成功通知"), G("发货通知")}));

  // Picking a title fills the ID, also when it is the one already shown.
  Pick(1);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_模板ID), "TPL-TWO");
  app::ComboSelect(w_->组合框_模板, 0);
  app::WriteEdit(w_->编辑框_模板ID, "");
  Pick(0);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_模板ID), "TPL-ONE");
}

TEST_F(EndToEnd, RefusedTokenKeepsBoxAndSettings) {
  app::WriteEdit(w_->编辑框_appid, kAppId);
  app::WriteEdit(w_->编辑框_AppSecret, "wrong secret");
  app::WriteEdit(w_->编辑框_token, "old");
  Click(w_->按钮_获取token);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_token), "old");
  EXPECT_EQ(w_->编辑框_token->placeholderText(), QString::fromUtf8("AppSecret错误，请检查(40125)"));
  EXPECT_EQ(SettingsFile::Read("Token", "token"), "");
  EXPECT_EQ(SettingsFile::Read("Secret", "secret"), "");
  EXPECT_EQ(w_->组合框_模板->count(), 0);
}

TEST_F(EndToEnd, FollowerListFillsRowsAndASecondClickReplacesThem) {
  UseValidToken();
  Click(w_->按钮_获取openid列表);
  EXPECT_EQ(w_->标签_粉丝总数->text(), "5");
  ASSERT_EQ(app::ListRowCount(w_->超级列表框1), 5);
  // Every follower's remark comes with the list.
  const char* const remarks[] = {"张三🎉", "", "李四", "", "王五"};
  for (int row = 0; row < 5; ++row) {
    EXPECT_EQ(Cell(row, 0), std::to_string(row + 1));
    EXPECT_EQ(Cell(row, 1), "oAAA" + std::to_string(row + 1));
    EXPECT_EQ(Cell(row, 2), G(remarks[row]));
    EXPECT_EQ(app::ListCheck(w_->超级列表框1, row), 0);
  }
  EXPECT_EQ(app::ReadEdit(w_->编辑框_OPENID), "oAAA1");

  app::ListSetCell(w_->超级列表框1, 2, 2, G("改过"));
  app::ListSetCheck(w_->超级列表框1, 3, 1);
  Click(w_->按钮_获取openid列表);
  ASSERT_EQ(app::ListRowCount(w_->超级列表框1), 5);
  EXPECT_EQ(Cell(2, 2), G("李四"));
  EXPECT_EQ(app::ListCheck(w_->超级列表框1, 3), 0);
}

TEST_F(EndToEnd, ErrorRepliesChangeNothing) {
  const QString count = w_->标签_粉丝总数->text();
  app::WriteEdit(w_->编辑框_token, "not-a-token");
  Click(w_->按钮_获取openid列表);
  EXPECT_EQ(w_->标签_粉丝总数->text(), count);  // a refused list changes nothing
  EXPECT_EQ(app::ListRowCount(w_->超级列表框1), 0);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_OPENID), "");

  // An unreachable platform: the push result label names its address.
  PointAt("https://127.0.0.1:1");
  app::WriteEdit(w_->编辑框_OPENID, "oAAA1");
  Click(w_->按钮_推送单条模板消息);
  EXPECT_EQ(w_->标签_状态->text(), QString::fromUtf8("无法连接服务器：https://127.0.0.1:1"));
}

TEST_F(EndToEnd, RemarksAreFetchedOnceUnlessEmptyAndOnEveryToggle) {
  UseValidToken();
  Click(w_->按钮_获取openid列表);
  ASSERT_EQ(InfoRequests(), 0u);

  // A remark the list brought is not fetched again.
  ClickRow(0);
  EXPECT_EQ(Cell(0, 2), G("张三🎉"));
  EXPECT_EQ(app::ReadEdit(w_->编辑框_OPENID), "oAAA1");
  EXPECT_EQ(InfoRequests(), 0u);

  ClickRow(1);  // no remark: fetched every time the row becomes current
  EXPECT_EQ(Cell(1, 2), "");
  EXPECT_EQ(app::ReadEdit(w_->编辑框_OPENID), "oAAA2");
  EXPECT_EQ(InfoRequests(), 1u);
  ClickRow(0);
  EXPECT_EQ(InfoRequests(), 1u);
  ClickRow(1);
  EXPECT_EQ(InfoRequests(), 2u);

  // The space bar toggles the focused row's check box: fetched again each time.
  ClickRow(0);
  EXPECT_EQ(InfoRequests(), 2u);
  QTest::keyClick(w_->超级列表框1, Qt::Key_Space);
  EXPECT_EQ(app::ListCheck(w_->超级列表框1, 0), 1);
  EXPECT_EQ(InfoRequests(), 3u);
  QTest::keyClick(w_->超级列表框1, Qt::Key_Space);
  EXPECT_EQ(InfoRequests(), 4u);
  EXPECT_EQ(Cell(0, 2), G("张三🎉"));

  // Ticking every row through the check box fetches nothing.
  Click(w_->选择框_全选);
  EXPECT_EQ(InfoRequests(), 4u);

  // A double click takes the administrator to the page with the push boxes.
  QTest::mouseDClick(w_->超级列表框1->viewport(), Qt::LeftButton);
  EXPECT_EQ(w_->选择夹1->currentIndex(), 1);
}

std::string ExpectedMessage(const std::string& openid) {
  return test::SampleSkeletonMessage(openid, "TPL-ONE", "https://example.org/buy");
}

TEST_F(EndToEnd, PushToAllSendsToTickedRowsInOrder) {
  UseValidToken();
  app::WriteEdit(w_->编辑框_模板ID, "TPL-ONE");
  app::WriteEdit(w_->编辑框_跳转URL, "https://example.org/buy");
  Click(w_->按钮_获取openid列表);

  Click(w_->选择框_全选);
  EXPECT_FALSE(w_->按钮_全部推送->isHidden());
  EXPECT_TRUE(w_->按钮_推送单条模板消息->isHidden());
  for (int row = 0; row < 5; ++row) EXPECT_EQ(app::ListCheck(w_->超级列表框1, row), 1);
  app::ListSetCheck(w_->超级列表框1, 1, 0);
  app::ListSetCheck(w_->超级列表框1, 4, 0);

  Click(w_->按钮_全部推送);
  EXPECT_EQ(sandbox_->Messages(),
            (std::vector<std::string>{ExpectedMessage("oAAA1"), ExpectedMessage("oAAA3"),
                                      ExpectedMessage("oAAA4")}));
  EXPECT_EQ(w_->标签_状态->text(), "3");  // messages sent
  // Each row sent to is unticked; with none ticked the box and the buttons follow.
  for (int row = 0; row < 5; ++row) EXPECT_EQ(app::ListCheck(w_->超级列表框1, row), 0);
  EXPECT_FALSE(w_->选择框_全选->isChecked());
  EXPECT_TRUE(w_->按钮_全部推送->isHidden());

  // A row ticked again: ready to push to it.
  app::ListSetCheck(w_->超级列表框1, 2, 1);
  EXPECT_TRUE(w_->选择框_全选->isChecked());
  EXPECT_FALSE(w_->按钮_全部推送->isHidden());
  // Unchecking unticks every row and brings the single push back.
  Click(w_->选择框_全选);
  for (int row = 0; row < 5; ++row) EXPECT_EQ(app::ListCheck(w_->超级列表框1, row), 0);
  EXPECT_FALSE(w_->按钮_推送单条模板消息->isHidden());
  EXPECT_TRUE(w_->按钮_全部推送->isHidden());
}

TEST_F(EndToEnd, SinglePushShowsThePlatformsAnswer) {
  UseValidToken();
  app::WriteEdit(w_->编辑框_模板ID, "TPL-ONE");
  app::WriteEdit(w_->编辑框_OPENID, "oAAA3");
  app::WriteEdit(w_->编辑框_主题, G("你好 \"quoted\" 🎉"));
  Click(w_->按钮_推送单条模板消息);
  EXPECT_EQ(w_->标签_状态->text(), "ok");
  const auto messages = sandbox_->Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(R"("first":{"value":"你好 \"quoted\" 🎉","color":"#173177"})"),
            std::string::npos);

  // An empty openid is sent as it is; the platform's refusal is shown, its
  // errmsg in the tooltip.
  app::WriteEdit(w_->编辑框_OPENID, "");
  Click(w_->按钮_推送单条模板消息);
  EXPECT_EQ(w_->标签_状态->text(), QString::fromUtf8("openid不属于本公众号(40003)"));
  EXPECT_TRUE(w_->标签_状态->toolTip().startsWith("invalid openid rid: "))
      << w_->标签_状态->toolTip().toStdString();
}

}  // namespace
}  // namespace tplpush
