// Failures caused as an administrator meets them, through the real window
// against the sandbox platform and the relay: what is shown and where, and
// that set.ini and the follower list stay exactly as they were.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <cstdio>
#include <functional>

#include "account/operations.h"
#include "app/balloon.h"
#include "app/main_window.h"
#include "app/main_window_port.h"
#include "app/report_list_view.h"
#include "app/window_ops.h"
#include "store/settings_file.h"
#include "tests/support/balloon.h"
#include "tests/support/file_bytes.h"
#include "tests/support/window_fixture.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush {
namespace {

using app::MainWindow;
using store::SettingsFile;
using test::ReadBytes;

// The sandbox's account, besides its AppId and AppSecret.
constexpr char kAccount[] = R"(
"followers": ["oF1", {"openid": "oF2", "remark": "赵六"}, {"openid": "oLeft", "subscribe": 0}],
"templates": [{"template_id": "TPL-ONE", "title": "购买成功通知"}])";

class Failures : public test::WindowTest {
 protected:
  static void SetUpTestSuite() {
    StartPlatform(test::PlatformSetup().Account(kAccount).StrictTwin().DeadRelay());
  }

  // A window after a good start: a token fetched, the follower list loaded,
  // a remark shown and a row ticked. The first token comes straight from the
  // sandbox (which answers the relay's call too): a relay keeps handing out
  // its cached token after a test made the platform drop it.
  void SetUp() override {
    FreshSettings(sandbox_->BaseUrl(), sandbox_->BaseUrl());
    OpenWindow();
    app::WriteEdit(w_->编辑框_appid, kAppId);
    app::WriteEdit(w_->编辑框_AppSecret, kAppSecret);
    Click(w_->按钮_获取token);
    ASSERT_FALSE(app::ReadEdit(w_->编辑框_token).empty());
    Click(w_->按钮_获取openid列表);
    ASSERT_EQ(app::ListRowCount(w_->超级列表框1), 3);
    app::ListSetCheck(w_->超级列表框1, 1, 1);
    app::ListSetCell(w_->超级列表框1, 1, 2, text::Utf8ToGbk("赵六"));
    app::WriteEdit(w_->编辑框_模板ID, "TPL-ONE");
    PointRelayAt(relay_->BaseUrl());
  }

  static void PointRelayAt(const std::string& relay) { SettingsFile::Write("Server", "relay", relay); }
  static void Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }

  // Every cell and tick of the follower list.
  std::vector<std::string> ListContents() const {
    std::vector<std::string> contents;
    for (int row = 0; row < app::ListRowCount(w_->超级列表框1); ++row) {
      for (int column = 0; column < 3; ++column)
        contents.push_back(app::ListCell(w_->超级列表框1, row, column));
      contents.push_back(std::to_string(app::ListCheck(w_->超级列表框1, row)));
    }
    return contents;
  }
};

enum class Where {
  kTokenPlaceholder,  // the token box's grey placeholder
  kBalloon,           // a balloon at the clicked control
  kStatusLabel,       // the push status label, errmsg in its tooltip
};

TEST_F(Failures, EachFailureIsShownWhereItHappenedAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(MainWindow&)> cause;
    std::function<QWidget*(MainWindow&)> click;
    Where where;
    std::function<std::string()> shown;  // UTF-8
    const char* errmsgStart;             // the status label's tooltip, or "" when not checked
  } cases[] = {
      {"relay down",
       [](MainWindow& w) {
         PointRelayAt(*deadRelay_);
         app::WriteEdit(w.编辑框_token, "");
       },
       [](MainWindow& w) -> QWidget* { return w.按钮_获取token; }, Where::kTokenPlaceholder,
       [] { return "无法连接服务器：" + *deadRelay_; }, ""},
      {"no AppId",
       [](MainWindow& w) {
         app::WriteEdit(w.编辑框_appid, " ");
         app::WriteEdit(w.编辑框_token, "");
       },
       [](MainWindow& w) -> QWidget* { return w.按钮_获取token; }, Where::kTokenPlaceholder,
       [] { return std::string("请先填写 AppId"); }, ""},
      {"no AppSecret", [](MainWindow& w) { app::WriteEdit(w.编辑框_AppSecret, ""); },
       [](MainWindow& w) -> QWidget* { return w.按钮_获取token; }, Where::kTokenPlaceholder,
       [] { return std::string("请先填写 AppSecret"); }, ""},
      {"wrong AppId", [](MainWindow& w) { app::WriteEdit(w.编辑框_appid, "wx0000000000000000"); },
       [](MainWindow& w) -> QWidget* { return w.按钮_获取token; }, Where::kTokenPlaceholder,
       [] { return std::string("AppId错误，请检查(40013)"); }, ""},
      {"wrong AppSecret",
       [](MainWindow& w) {
         app::WriteEdit(w.编辑框_AppSecret, "not the secret");
         app::WriteEdit(w.编辑框_token, "");
       },
       [](MainWindow& w) -> QWidget* { return w.按钮_获取token; }, Where::kTokenPlaceholder,
       [] { return std::string("AppSecret错误，请检查(40125)"); }, ""},
      {"IP not whitelisted",
       [](MainWindow& w) {
         PointRelayAt(strictRelay_->BaseUrl());
         app::WriteEdit(w.编辑框_token, "");
       },
       [](MainWindow& w) -> QWidget* { return w.按钮_获取token; }, Where::kTokenPlaceholder,
       [] { return std::string("服务器IP 127.0.0.1 不在IP白名单中(40164)"); }, ""},
      {"token expired", [](MainWindow&) { ASSERT_TRUE(sandbox_->ExpireTokens()); },
       [](MainWindow& w) -> QWidget* { return w.按钮_获取openid列表; }, Where::kBalloon,
       [] { return std::string("token无效，请更新token(40001)"); }, ""},
      {"token expired, then a send", [](MainWindow&) { ASSERT_TRUE(sandbox_->ExpireTokens()); },
       [](MainWindow& w) -> QWidget* { return w.按钮_推送单条模板消息; }, Where::kStatusLabel,
       [] { return std::string("token无效，请更新token(40001)"); },
       "invalid credential, access_token is invalid or not latest rid: "},
      {"unknown openid", [](MainWindow& w) { app::WriteEdit(w.编辑框_OPENID, "oNobody"); },
       [](MainWindow& w) -> QWidget* { return w.按钮_推送单条模板消息; }, Where::kStatusLabel,
       [] { return std::string("openid不属于本公众号(40003)"); }, "invalid openid rid: "},
      {"unsubscribed follower", [](MainWindow& w) { app::WriteEdit(w.编辑框_OPENID, "oLeft"); },
       [](MainWindow& w) -> QWidget* { return w.按钮_推送单条模板消息; }, Where::kStatusLabel,
       [] { return std::string("该粉丝已取消关注(43004)"); }, "require subscribe rid: "},
      {"unknown template",
       [](MainWindow& w) {
         app::WriteEdit(w.编辑框_OPENID, "oF1");
         app::WriteEdit(w.编辑框_模板ID, "TPL-NONE");
       },
       [](MainWindow& w) -> QWidget* { return w.按钮_推送单条模板消息; }, Where::kStatusLabel,
       [] { return std::string("模板ID无效(40037)"); }, "invalid template_id rid: "},
      {"quota used up",
       [](MainWindow& w) {
         app::WriteEdit(w.编辑框_OPENID, "oF1");
         ASSERT_EQ(
             test::HttpPost(sandbox_->BaseUrl() + "/sandbox/quota?remaining=0", "", sandbox_->ClientOptions())
                 .status,
             200);
       },
       [](MainWindow& w) -> QWidget* { return w.按钮_推送单条模板消息; }, Where::kStatusLabel,
       [] { return std::string("今日发送次数已用完(45009)"); }, "reach max api daily quota limit rid: "},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TearDown();
    SetUp();
    tc.cause(*w_);
    const std::string settings = ReadBytes(SettingsFile::Path());
    const std::vector<std::string> list = ListContents();
    const Text token = app::ReadEdit(w_->编辑框_token);
    const QString expected = QString::fromStdString(tc.shown());

    QWidget* clicked = tc.click(*w_);
    Click(clicked);

    EXPECT_EQ(ReadBytes(SettingsFile::Path()), settings);
    EXPECT_EQ(ListContents(), list);
    EXPECT_EQ(app::ReadEdit(w_->编辑框_token), token);
    switch (tc.where) {
      case Where::kTokenPlaceholder:
        EXPECT_EQ(w_->编辑框_token->placeholderText(), expected);
        // The placeholder cannot be seen behind a token: then a balloon says it too.
        EXPECT_EQ(test::BalloonShown(), !token.empty());
        break;
      case Where::kBalloon:
        EXPECT_TRUE(test::BalloonShown());
        EXPECT_EQ(test::BalloonText(), expected);
        EXPECT_TRUE(w_->编辑框_token->placeholderText().isEmpty());
        break;
      case Where::kStatusLabel:
        EXPECT_EQ(w_->标签_状态->text(), expected);
        EXPECT_TRUE(w_->标签_状态->toolTip().startsWith(QString::fromUtf8(tc.errmsgStart)))
            << w_->标签_状态->toolTip().toStdString();
        EXPECT_FALSE(test::BalloonShown());
        break;
    }
    // The next click anywhere takes a balloon away.
    Click(w_->选择夹1);
    EXPECT_FALSE(test::BalloonShown());
  }
  // The day's quota comes back for the tests that follow.
  EXPECT_TRUE(sandbox_->Reset());
}

// A balloon waits for the administrator: no timer of its own, and none of
// what used to take a tooltip away (the pointer leaving, focus moving, a
// wheel turn, the window moving) hides it; while the window is in the
// background it steps aside and comes back with the window. The next key
// press hides it, and so does the next click, which still does what it does.
TEST_F(Failures, ABalloonStaysUntilTheNextClickOrKeyPress) {
  ASSERT_TRUE(sandbox_->ExpireTokens());
  QPushButton* button = w_->按钮_获取openid列表;
  Click(button);
  app::Balloon* balloon = app::Balloon::Shown();
  ASSERT_NE(balloon, nullptr);
  EXPECT_EQ(balloon->text(), QString::fromUtf8("token无效，请更新token(40001)"));
  EXPECT_GE(balloon->y(), button->mapToGlobal(QPoint(0, button->height())).y());
  const int middle = button->mapToGlobal(QPoint(button->width() / 2, 0)).x();
  EXPECT_LE(balloon->x(), middle);
  EXPECT_GT(balloon->x() + balloon->width(), middle);

  // Nothing is armed to hide it later, however long it is left.
  EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(balloon).isEmpty());
  for (QObject* child : balloon->findChildren<QObject*>())
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(child).isEmpty());

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  QTest::mouseMove(w_->选择夹1);
  w_->编辑框_OPENID->setFocus();
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(w_.get(), &deactivate);
  EXPECT_FALSE(test::BalloonShown()) << "covers no other program";
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(w_.get(), &activate);
  EXPECT_EQ(app::Balloon::Shown(), balloon) << "back with the window";
  QWheelEvent wheel(QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), {}, {0, -120}, Qt::NoButton, {},
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w_->选择夹1, &wheel);
  const QPoint before = balloon->pos();
  w_->move(w_->pos() + QPoint(10, 10));
  QApplication::processEvents();
  ASSERT_EQ(app::Balloon::Shown(), balloon);
  EXPECT_EQ(balloon->pos(), before + QPoint(10, 10)) << "it goes with the window";

  QTest::keyClick(w_->编辑框_OPENID, Qt::Key_End);
  EXPECT_FALSE(test::BalloonShown());

  Click(button);
  ASSERT_TRUE(test::BalloonShown());
  // The click that hides it still counts: it goes to the tab bar's page.
  QTabBar* tabs = w_->选择夹1->tabBar();
  const int other = w_->选择夹1->currentIndex() == 0 ? 1 : 0;
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(other).center());
  EXPECT_FALSE(test::BalloonShown());
  EXPECT_EQ(w_->选择夹1->currentIndex(), other);
}

// A tick asks for the row's remark again; when that fails the remark shown stays.
TEST_F(Failures, FailedRemarkRequestKeepsTheRemarkShown) {
  auto* list = w_->超级列表框1;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(list->model()->index(1, 1)).center());
  ASSERT_EQ(app::ListCurrentRow(list), 1);
  ASSERT_TRUE(sandbox_->ExpireTokens());
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_EQ(app::ListCheck(list, 1), 0);
  EXPECT_EQ(app::ListCell(list, 1, 2), text::Utf8ToGbk("赵六"));
  EXPECT_TRUE(test::BalloonShown());
  EXPECT_EQ(test::BalloonText(), QString::fromUtf8("token无效，请更新token(40001)"));
}

// After the platform refused a token, the next token request reports it to
// the relay once; a token obtained clears the failure shown before.
TEST_F(Failures, RefusedTokenIsReportedToTheRelayOnce) {
  // The sandbox answers the relay's own call, so it shows what a relay gets.
  PointRelayAt(sandbox_->BaseUrl());
  const Text refused = app::ReadEdit(w_->编辑框_token);
  ASSERT_TRUE(sandbox_->ExpireTokens());
  app::WriteEdit(w_->编辑框_OPENID, "oF1");
  Click(w_->按钮_推送单条模板消息);
  ASSERT_EQ(w_->标签_状态->text(), QString::fromUtf8("token无效，请更新token(40001)"));

  app::WriteEdit(w_->编辑框_AppSecret, "not the secret");
  Click(w_->按钮_获取token);
  ASSERT_FALSE(w_->编辑框_token->placeholderText().isEmpty());
  app::WriteEdit(w_->编辑框_AppSecret, kAppSecret);
  Click(w_->按钮_获取token);
  Click(w_->按钮_获取token);

  const auto requests = sandbox_->Requests("/gettoken.asp");
  ASSERT_GE(requests.size(), 3u);
  const std::size_t n = requests.size();
  const std::string report = "&invalid_token=" + refused;
  // The refused secret's request carried the report, and the relay answered it.
  EXPECT_TRUE(requests[n - 3]["query"].get<std::string>().ends_with(report)) << requests[n - 3]["query"];
  EXPECT_EQ(requests[n - 2]["query"].get<std::string>().find("invalid_token"), std::string::npos);
  EXPECT_EQ(requests[n - 1]["query"].get<std::string>().find("invalid_token"), std::string::npos);

  const Text renewed = app::ReadEdit(w_->编辑框_token);
  EXPECT_NE(renewed, refused);
  EXPECT_TRUE(w_->编辑框_token->placeholderText().isEmpty());
  EXPECT_EQ(SettingsFile::Read("Token", "token"), renewed);
  Click(w_->按钮_推送单条模板消息);
  EXPECT_EQ(w_->标签_状态->text(), "ok");
  EXPECT_TRUE(w_->标签_状态->toolTip().isEmpty());
}

// What a series of sends calls after a refusal: the token renewed, written
// to the box and set.ini as a refresh does.
TEST_F(Failures, RenewingARefusedTokenReportsItAndStoresTheNewOne) {
  PointRelayAt(sandbox_->BaseUrl());
  const Text refused = app::ReadEdit(w_->编辑框_token);
  ASSERT_TRUE(sandbox_->ExpireTokens());
  account::Session session;
  app::MainWindowPort port(*w_);
  ASSERT_TRUE(account::RenewRefusedToken(port, session, refused));
  const Text renewed = app::ReadEdit(w_->编辑框_token);
  EXPECT_NE(renewed, refused);
  EXPECT_EQ(SettingsFile::Read("Token", "token"), renewed);
  EXPECT_FALSE(session.refusedToken.has_value());
  const auto requests = sandbox_->Requests("/gettoken.asp");
  ASSERT_FALSE(requests.empty());
  EXPECT_TRUE(requests.back()["query"].get<std::string>().ends_with("&invalid_token=" + refused));
}

}  // namespace
}  // namespace tplpush
