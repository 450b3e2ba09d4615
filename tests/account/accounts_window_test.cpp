// Several accounts through the real window, wired as at startup, against two
// platforms of different AppIds, each a tplpush-sandbox over HTTPS with the
// project's relay before it: each account's pushes reach its own platform
// with its own token, switching swaps what the window shows and clears the
// follower filter, and a single-account set.ini keeps working as it is.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "account/push_record.h"
#include "app/main_window.h"
#include "app/report_list_view.h"
#include "app/restore_token.h"
#include "app/window_ops.h"
#include "store/accounts.h"
#include "store/date_time_text.h"
#include "store/settings_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/push_confirmer.h"
#include "tests/support/window_fixture.h"
#include "text/encoding.h"

namespace tplpush {
namespace {

using store::SettingsFile;

// Account names and ini keys are program text, so the UTF-8 literals are converted before they
// reach store functions.
Text G(const char* utf8) { return text::Utf8ToGbk(utf8); }

// Followers, tags and templates of the first platform: three followers, of which only oFIRST1
// carries tag 100, and a single template.
constexpr char kFirstMembers[] = R"(
"followers": [{"openid": "oFIRST1", "remark": "一", "tagid_list": [100]},
              {"openid": "oFIRST2", "remark": "二"}, {"openid": "oFIRST3"}],
"tags": [{"id": 100, "name": "家长"}],
"templates": [{"template_id": "TPL-A", "title": "通知"}])";

constexpr char kSecondAppId[] = "wx2222333344445555";
constexpr char kSecondSecret[] = "00112233445566778899aabbccddeeff";
// Its appid and secret equal kSecondAppId and kSecondSecret, so SignIn with those obtains a token
// from the second sandbox.
constexpr char kSecondAccount[] = R"({"appid": "wx2222333344445555",
"secret": "00112233445566778899aabbccddeeff",
"followers": [{"openid": "oSECOND1", "remark": "甲"}, {"openid": "oSECOND2"}],
"templates": [{"template_id": "TPL-B", "title": "提醒"}]})";

// The next modal dialog the window opens is handed to `answer`; the timer
// that waits for it goes once it has (or when the caller deletes it).
QPointer<QTimer> AnswerNextDialog(std::function<void(QWidget&)> answer) {
  // Polls every 10 ms, because activeModalWidget stays null until the dialog is open.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    // The timer is stopped before `answer` runs, so a dialog that `answer` itself opens is not
    // handed to this timer again.
    timer->stop();
    timer->deleteLater();
    answer(*modal);
  });
  timer->start();
  return timer;
}

void TypeName(const QString& name) {
  AnswerNextDialog([name](QWidget& dialog) {
    auto* input = qobject_cast<QInputDialog*>(&dialog);
    // ASSERT_NE inside the lambda returns only from the lambda; the failure is still recorded.
    ASSERT_NE(input, nullptr);
    input->setTextValue(name);
    input->accept();
  });
}

void AnswerYes() {
  AnswerNextDialog([](QWidget& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Yes)->click();
  });
}

class AccountsWindow : public test::WindowTest {
 protected:
  static void SetUpTestSuite() {
    // The first platform and its relay come from the base fixture; the second sandbox runs over
    // TLS, and its relay is given the sandbox's CA file to reach it.
    StartPlatform(test::PlatformSetup().Account(kFirstMembers));
    second_ = new test::SandboxProcess;
    secondRelay_ = new test::RelayProcess;
    ASSERT_TRUE(second_->StartTls({"--account", dir_->File("second.json", kSecondAccount)}))
        << second_->Error();
    ASSERT_TRUE(secondRelay_->Start({"--upstream", second_->BaseUrl(), "--ca", second_->CaFile()}))
        << secondRelay_->Error();
  }
  static void TearDownTestSuite() {
    // The relay goes first, before the sandbox it forwards to.
    delete secondRelay_;
    delete second_;
    secondRelay_ = nullptr;
    second_ = nullptr;
    WindowTest::TearDownTestSuite();
  }

  void SetUp() override {
    // Both sandboxes forget earlier requests, so the message counts in each test start at zero.
    ASSERT_TRUE(sandbox_->Reset());
    ASSERT_TRUE(second_->Reset());
    RemoveAccounts();
    FreshSettings(sandbox_->BaseUrl(), relay_->BaseUrl());
  }
  void TearDown() override {
    // The window is destroyed before its files are removed.
    w_.reset();
    RemoveAccounts();
    std::remove(SettingsFile::BasePath().c_str());
  }
  static void RemoveAccounts() {
    const std::string base = SettingsFile::BasePath();
    // Every account except the default is removed, along with the accounts and push-record
    // folders.
    for (const Text& name : store::ListAccounts(base))
      if (name != store::DefaultAccountName()) store::RemoveAccount(base, name);
    test::RemoveTree(store::AccountsFolder(base));
    test::RemoveTree(account::PushRecordFolder(base));
  }

  // The window as a start opens it: the token kept in set.ini put back.
  void OpenAsAtStartup() {
    OpenWindow();
    app::RestoreSavedToken(*w_);
  }
  static void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
  void Choose(const char* account) {
    const int index = w_->组合框_账号->findText(QString::fromUtf8(account));
    ASSERT_GE(index, 0) << account;
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the test
    // emits it to run the window's handler.
    w_->组合框_账号->setCurrentIndex(index);
    emit w_->组合框_账号->activated(index);
  }
  std::vector<std::string> Accounts() const {
    std::vector<std::string> names;
    for (int i = 0; i < w_->组合框_账号->count(); ++i)
      names.push_back(w_->组合框_账号->itemText(i).toStdString());
    return names;
  }
  std::string Shown() const { return w_->组合框_账号->currentText().toStdString(); }
  void SignIn(const std::string& appId, const std::string& secret) {
    app::WriteEdit(w_->编辑框_appid, appId);
    app::WriteEdit(w_->编辑框_AppSecret, secret);
    Click(w_->按钮_获取token);
  }
  void PushToAll() {
    Click(w_->按钮_获取openid列表);
    if (!w_->选择框_全选->isChecked()) Click(w_->选择框_全选);
    const test::PushConfirmer confirmer;
    Click(w_->按钮_全部推送);
  }
  // The access token of each message a platform accepted, in order.
  static std::vector<std::string> SendTokens(const test::SandboxProcess& sandbox) {
    std::vector<std::string> tokens;
    for (const auto& request : sandbox.Requests("/cgi-bin/message/template/send")) {
      const std::string query = request["query"].get<std::string>();
      // 13 is the length of "access_token="; the token runs to the next '&' or to the end of the
      // query.
      const std::size_t at = query.find("access_token=") + 13;
      tokens.push_back(query.substr(at, query.find('&', at) - at));
    }
    return tokens;
  }
  int HistoryRows() const { return w_->列表_推送记录->topLevelItemCount(); }

  static test::SandboxProcess* second_;
  static test::RelayProcess* secondRelay_;
};

test::SandboxProcess* AccountsWindow::second_ = nullptr;
test::RelayProcess* AccountsWindow::secondRelay_ = nullptr;

TEST_F(AccountsWindow, EachAccountPushesToItsOwnPlatformWithItsOwnToken) {
  OpenWindow();
  EXPECT_EQ(Accounts(), std::vector<std::string>{"默认"});
  // Signs in to the first platform while 默认 is in use.
  SignIn(kAppId, kAppSecret);
  const Text firstToken = app::ReadEdit(w_->编辑框_token);
  ASSERT_FALSE(firstToken.empty());

  // A new account starts empty and becomes the one in use.
  TypeName(QStringLiteral(u" 家长 "));
  // The name is typed as " 家长 " but listed as "家长": blanks are trimmed.
  Click(w_->按钮_添加账号);
  EXPECT_EQ(Accounts(), (std::vector<std::string>{"默认", "家长"}));
  EXPECT_EQ(Shown(), "家长");
  const std::string own = store::AccountSettingsPath(SettingsFile::BasePath(), G("家长"));
  EXPECT_EQ(SettingsFile::Path(), own);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_appid), "");
  EXPECT_EQ(app::ReadEdit(w_->编辑框_AppSecret), "");
  EXPECT_EQ(app::ReadEdit(w_->编辑框_token), "");
  EXPECT_EQ(w_->组合框_模板->count(), 0);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_模板ID), "");

  // Its own servers, AppId and token; the first account's file keeps its own.
  SettingsFile::Write("Server", "api", second_->BaseUrl());
  SettingsFile::Write("Server", "relay", secondRelay_->BaseUrl());
  SettingsFile::Write("Server", "ca", second_->CaFile());
  // The three Server writes above went into 家长's file, because Path() already names it; this
  // sign-in therefore goes to the second relay.
  SignIn(kSecondAppId, kSecondSecret);
  const Text secondToken = app::ReadEdit(w_->编辑框_token);
  ASSERT_FALSE(secondToken.empty());
  EXPECT_NE(secondToken, firstToken);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_模板ID), "TPL-B");
  EXPECT_EQ(SettingsFile::ReadAt(own, "Token", "token"), secondToken);
  // The base file kept the first token and AppId through the second sign-in.
  EXPECT_EQ(SettingsFile::ReadAt(SettingsFile::BasePath(), "Token", "token"), firstToken);
  EXPECT_EQ(SettingsFile::ReadAt(SettingsFile::BasePath(), "Appid", "appid"), kAppId);
  PushToAll();
  // The second account has two followers, so two messages reach the second platform.
  EXPECT_EQ(second_->Messages().size(), 2u);
  EXPECT_EQ(SendTokens(*second_), (std::vector<std::string>{secondToken, secondToken}));
  EXPECT_EQ(sandbox_->Messages().size(), 0u);
  EXPECT_EQ(HistoryRows(), 0) << "the page is filled when shown";

  // Back to 默认: its AppId, AppSecret and token, no followers until fetched.
  Choose("默认");
  EXPECT_EQ(SettingsFile::Path(), SettingsFile::BasePath());
  EXPECT_EQ(app::ReadEdit(w_->编辑框_appid), kAppId);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_AppSecret), kAppSecret);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_token), firstToken);
  // Followers are not carried across a switch; they have to be fetched again.
  EXPECT_EQ(app::ListRowCount(w_->超级列表框1), 0);
  EXPECT_EQ(w_->标签_粉丝总数->text(), "0");
  EXPECT_EQ(HistoryRows(), 0) << "默认 has pushed nothing yet";
  Click(w_->按钮_获取token);  // the templates, as after a start
  EXPECT_EQ(app::ReadEdit(w_->编辑框_模板ID), "TPL-A");
  PushToAll();
  // Three messages now, one for each of the first account's three followers.
  EXPECT_EQ(sandbox_->Messages().size(), 3u);
  EXPECT_EQ(SendTokens(*sandbox_), std::vector<std::string>(3, firstToken));
  EXPECT_EQ(second_->Messages().size(), 2u);

  // And again to 家长, as it was left.
  Choose("家长");
  EXPECT_EQ(app::ReadEdit(w_->编辑框_appid), kSecondAppId);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_token), secondToken);
  // 家长's earlier push to all shows as a single record row.
  EXPECT_EQ(HistoryRows(), 1);
  Click(w_->按钮_获取token);
  app::WriteEdit(w_->编辑框_OPENID, "oSECOND1");
  Click(w_->按钮_推送单条模板消息);
  EXPECT_EQ(second_->Messages().size(), 3u);
  EXPECT_EQ(sandbox_->Messages().size(), 3u);
  EXPECT_EQ(SendTokens(*second_).back(), secondToken);

  // The next start opens on the account used last.
  w_.reset();
  // The base file remembers the account used last, so a fresh window opens on it.
  OpenAsAtStartup();
  EXPECT_EQ(Shown(), "家长");
  EXPECT_EQ(app::ReadEdit(w_->编辑框_appid), kSecondAppId);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_token), secondToken);
}

TEST_F(AccountsWindow, SwitchingClearsTheTagFilterAndTheSearch) {
  OpenWindow();
  SignIn(kAppId, kAppSecret);
  Click(w_->按钮_获取openid列表);
  ASSERT_EQ(app::ListRowCount(w_->超级列表框1), 3);
  ASSERT_GT(w_->组合框_标签->count(), 1);
  w_->组合框_标签->setCurrentIndex(1);
  // Filters by the tag with id 100; with the search below, only oFIRST1 is left.
  emit w_->组合框_标签->activated(1);
  QTest::keyClicks(w_->编辑框_搜索, QStringLiteral("oFIRST"));
  ASSERT_EQ(app::ListRowCount(w_->超级列表框1), 1);

  TypeName(QStringLiteral(u"家长"));
  Click(w_->按钮_添加账号);
  // Only the first entry stays in the tag chooser.
  EXPECT_EQ(w_->组合框_标签->count(), 1) << "the other account's tags are gone";
  EXPECT_EQ(w_->组合框_标签->currentIndex(), 0);
  EXPECT_EQ(w_->编辑框_搜索->text(), "");
  EXPECT_EQ(app::ListRowCount(w_->超级列表框1), 0);

  Choose("默认");
  Click(w_->按钮_获取openid列表);
  EXPECT_EQ(app::ListRowCount(w_->超级列表框1), 3) << "every follower shows: no filter is left";
}

TEST_F(AccountsWindow, RenamesAndRemovesButNeverTheDefault) {
  OpenWindow();
  SignIn(kAppId, kAppSecret);
  TypeName(QStringLiteral(u"家长"));
  Click(w_->按钮_添加账号);
  // Goes into 家长's file; it is read back after the rename to show the file follows the new name.
  SettingsFile::WriteSecret("Secret", "secret", "second secret");

  // Names that cannot be accounts are said and change nothing.
  for (const QString& bad : {QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral(u"默认"),
                             QStringLiteral(u"家长"), QString()}) {
    // The bad names are "..", a name with a path separator, the default's name, an existing name
    // and an empty one; the input dialog gets the name, then the message box is read and closed.
    TypeName(bad);
    QString said;
    AnswerNextDialog([&said](QWidget& dialog) {
      said = qobject_cast<QMessageBox*>(&dialog)->text();
      qobject_cast<QMessageBox*>(&dialog)->accept();
    });
    Click(w_->按钮_添加账号);
    EXPECT_FALSE(said.isEmpty()) << bad.toStdString();
  }
  EXPECT_EQ(Accounts(), (std::vector<std::string>{"默认", "家长"}));

  TypeName(QStringLiteral(u"家长会"));
  Click(w_->按钮_账号改名);
  EXPECT_EQ(Accounts(), (std::vector<std::string>{"默认", "家长会"}));
  EXPECT_EQ(Shown(), "家长会");
  EXPECT_EQ(SettingsFile::Read("Secret", "secret"), "second secret");

  // 默认 is neither renamed nor removed: a message says so.
  Choose("默认");
  // With 默认 shown, both buttons open a message box, which is rejected.
  for (QPushButton* button : {w_->按钮_账号改名, w_->按钮_删除账号}) {
    bool warned = false;
    AnswerNextDialog([&warned](QWidget& dialog) {
      warned = qobject_cast<QMessageBox*>(&dialog) != nullptr;
      qobject_cast<QDialog*>(&dialog)->reject();
    });
    Click(button);
    EXPECT_TRUE(warned);
  }
  EXPECT_EQ(Accounts(), (std::vector<std::string>{"默认", "家长会"}));

  // Removing the account in use asks first, then goes back to 默认.
  Choose("家长会");
  AnswerNextDialog(
      [](QWidget& dialog) { qobject_cast<QMessageBox*>(&dialog)->button(QMessageBox::No)->click(); });
  Click(w_->按钮_删除账号);
  EXPECT_EQ(Accounts(), (std::vector<std::string>{"默认", "家长会"}));
  AnswerYes();
  Click(w_->按钮_删除账号);
  EXPECT_EQ(Accounts(), std::vector<std::string>{"默认"});
  EXPECT_EQ(Shown(), "默认");
  EXPECT_EQ(SettingsFile::Path(), SettingsFile::BasePath());
  EXPECT_EQ(app::ReadEdit(w_->编辑框_appid), kAppId);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_AppSecret), kAppSecret);
}

TEST_F(AccountsWindow, AnAccountRemovedUnderTheWindowNeverWritesIntoAnother) {
  // Both accounts' relays serve the second AppId: a token asked for with the
  // file of 默认 would be had, and kept there.
  FreshSettings(second_->BaseUrl(), secondRelay_->BaseUrl());
  // The base file is given the first AppId, so the check below can show it was left alone.
  SettingsFile::Write("Appid", "appid", kAppId);
  OpenWindow();
  TypeName(QStringLiteral(u"家长"));
  Click(w_->按钮_添加账号);
  WriteServers(second_->BaseUrl(), secondRelay_->BaseUrl());
  SettingsFile::Write("Server", "ca", second_->CaFile());
  SignIn(kSecondAppId, kSecondSecret);
  ASSERT_FALSE(app::ReadEdit(w_->编辑框_token).empty());
  // A byte snapshot of 默认's file, taken before 家长 is removed behind the window's back.
  const std::string before = test::ReadBytes(SettingsFile::BasePath());

  // As `tplpush-push account remove 家长` does while the window shows it.
  ASSERT_EQ(store::RemoveAccount(SettingsFile::BasePath(), G("家长")), store::AccountChange::kDone);
  // The window still shows 家长, whose files are gone; this token request must not fall back to 默认's
  // file.
  Click(w_->按钮_获取token);
  EXPECT_EQ(test::ReadBytes(SettingsFile::BasePath()), before) << "默认's file is left alone";

  EXPECT_EQ(SettingsFile::ReadAt(SettingsFile::BasePath(), "Appid", "appid"), kAppId);

  // The next start opens on 默认, as the chooser shows.
  w_.reset();
  OpenAsAtStartup();
  EXPECT_EQ(Shown(), "默认");
  EXPECT_EQ(SettingsFile::Path(), SettingsFile::BasePath());
  EXPECT_EQ(app::ReadEdit(w_->编辑框_appid), kAppId);
}

// What a click the window has not yet taken from its queue looks like.
void QueueClick(QWidget* target) {
  // Posted events wait in the queue until an event loop next processes events; they are not
  // delivered at once.
  const QPointF at = QRectF(target->rect()).center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    QCoreApplication::postEvent(target, new QMouseEvent(type, at, target->mapToGlobal(at), Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
}

TEST_F(AccountsWindow, APushHoldsTheAccountItPushesFrom) {
  OpenWindow();
  TypeName(QStringLiteral(u"家长"));
  Click(w_->按钮_添加账号);
  WriteServers(second_->BaseUrl(), secondRelay_->BaseUrl());
  SettingsFile::Write("Server", "ca", second_->CaFile());
  SignIn(kSecondAppId, kSecondSecret);
  Click(w_->按钮_获取openid列表);
  Click(w_->选择框_全选);
  // Were a click to get through, the question it asks would be answered yes.
  const QPointer<QTimer> yes = AnswerNextDialog([](QWidget& dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) box->button(QMessageBox::Yes)->click();
  });
  {
    // The confirmer confirms the push and, while it runs, queues clicks on the remove button, the
    // add button and the account chooser.
    const test::PushConfirmer confirmer([this](QDialog& dialog) {
      test::PushConfirmer::Push(dialog);
      QueueClick(w_->按钮_删除账号);
      QueueClick(w_->按钮_添加账号);
      QueueClick(w_->组合框_账号);
    });
    Click(w_->按钮_全部推送);
  }
  // Lets the queued presses and releases be delivered now that the push has finished.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  // Deletes the timer when no dialog appeared; if it already fired and deleted itself, the
  // QPointer is null and the delete does nothing.
  delete yes.data();
  // Both messages went out, and the account list, the shown account and the path are all
  // unchanged: none of the queued clicks took effect.
  EXPECT_EQ(second_->Messages().size(), 2u);
  EXPECT_EQ(Accounts(), (std::vector<std::string>{"默认", "家长"}));
  EXPECT_EQ(Shown(), "家长");
  EXPECT_EQ(SettingsFile::Path(), store::AccountSettingsPath(SettingsFile::BasePath(), G("家长")));
}

TEST_F(AccountsWindow, ASingleAccountSettingsFileKeepsWorkingUnchanged) {
  // A set.ini as an earlier version left it, with a fresh token.
  const std::string token = sandbox_->FetchToken(kAppId, kAppSecret);
  SettingsFile::Write("Appid", "appid", kAppId);
  SettingsFile::WriteSecret("Secret", "secret", kAppSecret);
  SettingsFile::WriteSecret("Token", "token", token);
  // The update time is written under its GBK section and key names.
  SettingsFile::Write(G("token更新"), G("更新时间"), store::FormatDateTimeText(store::LocalNow()));
  const std::string before = test::ReadBytes(SettingsFile::BasePath());

  OpenAsAtStartup();
  // A screenshot is saved only when TPLPUSH_ACCOUNTS_SHOT names a file.
  if (const QByteArray shot = qgetenv("TPLPUSH_ACCOUNTS_SHOT"); !shot.isEmpty()) w_->grab().save(shot);
  EXPECT_EQ(Accounts(), std::vector<std::string>{"默认"});
  EXPECT_EQ(app::ReadEdit(w_->编辑框_appid), kAppId);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_token), token);
  app::WriteEdit(w_->编辑框_模板ID, "TPL-A");
  app::WriteEdit(w_->编辑框_OPENID, "oFIRST2");
  Click(w_->按钮_推送单条模板消息);
  EXPECT_EQ(sandbox_->Messages().size(), 1u);
  EXPECT_EQ(SendTokens(*sandbox_), std::vector<std::string>{token});
  w_.reset();
  // Byte for byte the same after a start, a push and closing the window: the file was neither
  // rewritten nor moved into an account folder.
  EXPECT_EQ(test::ReadBytes(SettingsFile::BasePath()), before);
  EXPECT_TRUE(store::ListAccounts(SettingsFile::BasePath()).size() == 1);
}

}  // namespace
}  // namespace tplpush
