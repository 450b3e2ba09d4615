// The "设置" dialog used as an administrator would, through the real window
// against the sandbox platform and the relay: what "测试连接" says for each
// outcome, what "确定" writes into a hand-written set.ini, and what a first
// start without a relay says. Also what a token refresh does to a set.ini
// that others could read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "app/window_ops.h"
#include "store/settings_file.h"
#include "tests/support/balloon.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_mode.h"
#include "tests/support/window_fixture.h"

namespace tplpush {
namespace {

using app::MainWindow;
using app::SettingsDialog;
using store::SettingsFile;
using test::ModeOf;
using test::ReadBytes;
using test::WriteBytes;

// The sandbox's account, besides its AppId and AppSecret.
constexpr char kAccount[] = R"(
"followers": ["oF1"],
"templates": [{"template_id": "TPL-ONE", "title": "购买成功通知"}])";

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

class SettingsWindow : public test::WindowTest {
 protected:
  static void SetUpTestSuite() {
    StartPlatform(test::PlatformSetup().Account(kAccount).StrictTwin().DeadRelay());
  }

  void SetUp() override {
    std::remove(SettingsFile::Path().c_str());
    folderMode_ = ModeOf(FolderOf(SettingsFile::Path()));
  }
  void TearDown() override {
    w_.reset();
    SettingsFile::SetWriteFailedHandler({});
    SettingsFile::SetNotPrivateHandler({});
    test::HideBalloon();
    ::chmod(FolderOf(SettingsFile::Path()).c_str(), folderMode_);
    std::remove(SettingsFile::Path().c_str());
  }

  // The window as the program opens it, after set.ini is in place.
  void OpenWindow() {
    WindowTest::OpenWindow(/*noticeSaveFailures=*/true);
    // Active, as the program makes it: a click then focuses the button it hits.
    w_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w_.get()));
    app::WriteEdit(w_->编辑框_appid, kAppId);
    app::WriteEdit(w_->编辑框_AppSecret, kAppSecret);
  }

  SettingsDialog* OpenDialog() {
    Click(w_->按钮_设置);
    auto* dialog = w_->findChild<SettingsDialog*>();
    EXPECT_TRUE(dialog != nullptr && dialog->isVisible());
    return dialog;
  }

  // Replaces a box's text as typing would (pasting what keys cannot type).
  static void Type(QLineEdit* edit, const std::string& utf8) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    const QString text = QString::fromStdString(utf8);
    bool ascii = true;
    for (const QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
      QTest::keyClicks(edit, text);
    } else {
      edit->insert(text);
    }
  }
  static void Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }
  static void ClickOk(SettingsDialog* dialog) { Click(dialog->按钮组->button(QDialogButtonBox::Ok)); }

  mode_t folderMode_ = 0755;
};

TEST_F(SettingsWindow, TestConnectionSaysWhatWorkedAndWhatDidNot) {
  struct Case {
    const char* name;
    std::function<std::string()> relay;
    bool trustSandbox;  // the sandbox's CA in the dialog's CA box
    const char* secret;
    std::function<std::string()> says;  // UTF-8: the result, line by line
  } cases[] = {
      {"everything works", [] { return relay_->BaseUrl(); }, true, kAppSecret,
       [] {
         return "中转服务器：正常，已取得token（" + relay_->BaseUrl() +
                "）。\n平台接口：正常，模板列表有 1 个模板（" + sandbox_->BaseUrl() + "）。";
       }},
      {"relay not reachable", [] { return *deadRelay_; }, true, kAppSecret,
       [] {
         return "中转服务器：无法连接 " + *deadRelay_ +
                "。请确认 tplpush-relay 正在运行、地址无误（运行方法见 README 或 man tplpush-relay）。\n"
                "平台接口：可以连接（" +
                sandbox_->BaseUrl() + "），但没有token，未能读取模板列表。";
       }},
      {"AppSecret refused", [] { return relay_->BaseUrl(); }, true, "not the secret",
       [] {
         return "中转服务器：可以连接，但平台拒绝了AppSecret(40125)"
                "，请检查AppSecret。\n平台接口：可以连接（" +
                sandbox_->BaseUrl() + "），但没有token，未能读取模板列表。";
       }},
      {"IP not whitelisted", [] { return strictRelay_->BaseUrl(); }, true, kAppSecret,
       [] {
         return "中转服务器：可以连接，但平台看到的IP 127.0.0.1 "
                "不在公众号的IP白名单中(40164)，请在公众号后台把它加入IP白名单。\n平台接口：可以连接（" +
                sandbox_->BaseUrl() + "），但没有token，未能读取模板列表。";
       }},
      {"certificate not trusted", [] { return relay_->BaseUrl(); }, false, kAppSecret,
       [] {
         return "中转服务器：正常，已取得token（" + relay_->BaseUrl() + "）。\n平台接口：证书不受信任（" +
                sandbox_->BaseUrl() + "）。请在“额外CA证书”中选择签发它的CA，或检查地址中的主机名。";
       }},
  };
  const std::string handWritten = "; 我的设置\n[Server]\nrelay=http://127.0.0.1:1\n";
  WriteBytes(SettingsFile::Path(), handWritten);
  OpenWindow();
  SettingsDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->编辑框_中转服务器->text(), "http://127.0.0.1:1");
  Type(dialog->编辑框_平台接口, sandbox_->BaseUrl());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Type(dialog->编辑框_中转服务器, c.relay());
    Type(dialog->编辑框_CA证书, c.trustSandbox ? sandbox_->CaFile() : "");
    app::WriteEdit(w_->编辑框_AppSecret, c.secret);
    Click(dialog->按钮_测试连接);
    EXPECT_EQ(dialog->标签_测试结果->text(), QString::fromStdString(c.says()));
    EXPECT_TRUE(dialog->按钮_测试连接->isEnabled());
    // Testing stores nothing: not the addresses, not the token it got.
    EXPECT_EQ(ReadBytes(SettingsFile::Path()), handWritten);
    EXPECT_TRUE(app::ReadEdit(w_->编辑框_token).empty());
  }
  Click(dialog->按钮组->button(QDialogButtonBox::Cancel));
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(ReadBytes(SettingsFile::Path()), handWritten);
}

// "确定" writes what changed into the file as its own editor wrote it (UTF-8,
// LF, comments kept), and the next opening shows it.
TEST_F(SettingsWindow, OkWritesWhatChangedIntoTheFileAsItIs) {
  const std::string before =
      "; 服务器地址，手工填写\n[Server]\napi=https://api.weixin.qq.com\n# 旧的中转\nrelay = "
      "http://10.0.0.1:8765\n"
      "\n[模板列表]\n购买成功通知=TPL-ONE\n";
  WriteBytes(SettingsFile::Path(), before);
  OpenWindow();
  SettingsDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->编辑框_平台接口->text(), "https://api.weixin.qq.com");
  EXPECT_EQ(dialog->编辑框_中转服务器->text(), "http://10.0.0.1:8765");
  EXPECT_EQ(dialog->数值框_连接数->value(), 1);
  EXPECT_EQ(dialog->数值框_连接数->maximum(), 32);
  EXPECT_NE(dialog->标签_连接数说明->text().indexOf("100,000"), -1);

  Type(dialog->编辑框_中转服务器, " https://relay.example:8443 ");
  Type(dialog->编辑框_CA证书, sandbox_->CaFile());
  dialog->数值框_连接数->setValue(8);
  Type(dialog->编辑框_预览, "oF1， oF2,,oF3 ");
  ClickOk(dialog);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(ReadBytes(SettingsFile::Path()),
            "; 服务器地址，手工填写\n[Server]\napi=https://api.weixin.qq.com\n# 旧的中转\nrelay "
            "=https://relay.example:8443\n"
            "ca=" +
                sandbox_->CaFile() +
                "\n\n[模板列表]\n购买成功通知=TPL-ONE\n[Push]\nconnections=8\npreview=oF1,oF2,oF3\n");

  QApplication::processEvents();  // the closed dialog goes
  dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->编辑框_中转服务器->text(), "https://relay.example:8443");
  EXPECT_EQ(dialog->编辑框_CA证书->text(), QString::fromStdString(sandbox_->CaFile()));
  EXPECT_EQ(dialog->数值框_连接数->value(), 8);
  EXPECT_EQ(dialog->编辑框_预览->text(), "oF1,oF2,oF3");
  // Unchanged values are not written again.
  const std::string saved = ReadBytes(SettingsFile::Path());
  ClickOk(dialog);
  EXPECT_EQ(ReadBytes(SettingsFile::Path()), saved);
}

TEST_F(SettingsWindow, OkRefusesWhatCannotWork) {
  const std::string before = "[Server]\r\nrelay=http://127.0.0.1:8765\r\n";
  WriteBytes(SettingsFile::Path(), before);
  OpenWindow();
  struct Case {
    const char* name;
    QLineEdit* SettingsDialog::*box;
    const char* typed;
    const char* says;
  } cases[] = {
      {"relay without scheme", &SettingsDialog::编辑框_中转服务器, "127.0.0.1:8765",
       "中转服务器地址须以 http:// 或 https:// 开头"},
      {"API without scheme", &SettingsDialog::编辑框_平台接口, "api.weixin.qq.com",
       "平台接口地址须以 http:// 或 https:// 开头"},
      {"CA that is not there", &SettingsDialog::编辑框_CA证书, "/nonexistent/ca.pem",
       "CA证书文件不存在或不能读取：/nonexistent/ca.pem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsDialog* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    Type(dialog->*c.box, c.typed);
    ClickOk(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->标签_错误->isVisible());
    EXPECT_EQ(dialog->标签_错误->text(), QString::fromUtf8(c.says));
    EXPECT_EQ(ReadBytes(SettingsFile::Path()), before);
    dialog->reject();
    QApplication::processEvents();
  }
}

// A new user's first 更新token with no relay running says what a relay is
// and where to read how to run one, once.
TEST_F(SettingsWindow, FirstStartWithoutARelayExplainsTheRelayOnce) {
  WriteBytes(SettingsFile::Path(), "[Server]\r\nrelay=" + *deadRelay_ + "\r\n");
  OpenWindow();
  Click(w_->按钮_获取token);
  ASSERT_TRUE(test::BalloonShown());
  const QString help = test::BalloonText();
  EXPECT_TRUE(help.startsWith(QString::fromStdString("无法连接服务器：" + *deadRelay_ + "\n")))
      << help.toStdString();
  EXPECT_NE(help.indexOf("tplpush-relay"), -1);
  EXPECT_NE(help.indexOf("README"), -1);
  EXPECT_NE(help.indexOf("man tplpush-relay"), -1);
  EXPECT_NE(help.indexOf(QStringLiteral(u"白名单")), -1);
  EXPECT_EQ(w_->编辑框_token->placeholderText(), QString::fromStdString("无法连接服务器：" + *deadRelay_));

  Click(w_->选择夹1);
  EXPECT_FALSE(test::BalloonShown());
  Click(w_->按钮_获取token);
  EXPECT_FALSE(test::BalloonShown());  // said once; the placeholder still says what failed
  EXPECT_EQ(w_->编辑框_token->placeholderText(), QString::fromStdString("无法连接服务器：" + *deadRelay_));
}

// Someone who once had a token knows what the relay is.
TEST_F(SettingsWindow, NoRelayLessonAfterATokenWasSaved) {
  WriteBytes(SettingsFile::Path(), "[Server]\r\nrelay=" + *deadRelay_ + "\r\n[Token]\r\ntoken=old\r\n");
  OpenWindow();
  Click(w_->按钮_获取token);
  EXPECT_FALSE(test::BalloonShown());
  EXPECT_EQ(w_->编辑框_token->placeholderText(), QString::fromStdString("无法连接服务器：" + *deadRelay_));
}

// A set.ini written by hand in a Linux editor (UTF-8, LF, Chinese comments,
// 0644) in a folder others may write: after a token refresh the file is 0600,
// the folder closed to others, and the file still UTF-8 with every line kept.
TEST_F(SettingsWindow, RefreshLeavesAHandWrittenFilePrivateAndInItsEncoding) {
  const std::string path = SettingsFile::Path();
  const std::string folder = FolderOf(path);
  const std::string before = "; 手写的设置，UTF-8\n[Server]\napi=" + sandbox_->BaseUrl() +
                             "\nrelay=" + relay_->BaseUrl() + "\nca=" + sandbox_->CaFile() +
                             "\n; 未知的键保留\nextra=值\n";
  WriteBytes(path, before);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  bool toldNotPrivate = false;
  OpenWindow();
  SettingsFile::SetNotPrivateHandler([&toldNotPrivate](const std::string&) { toldNotPrivate = true; });
  Click(w_->按钮_获取token);
  const std::string token = app::ReadEdit(w_->编辑框_token);
  ASSERT_FALSE(token.empty()) << w_->编辑框_token->placeholderText().toStdString();

  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(folder), 0755u);
  EXPECT_FALSE(toldNotPrivate);
  const std::string after = ReadBytes(path);
  ASSERT_TRUE(after.starts_with(before)) << after;
  const std::string added = after.substr(before.size());
  EXPECT_EQ(added.find('\r'), std::string::npos) << added;
  EXPECT_NE(added.find("[Token]\ntoken=" + token + "\n"), std::string::npos) << added;
  EXPECT_NE(added.find("[token更新]\n更新时间="), std::string::npos) << added;  // UTF-8, not GB18030
  EXPECT_NE(added.find("[模板列表]\n购买成功通知=TPL-ONE\n"), std::string::npos) << added;
  EXPECT_EQ(SettingsFile::Read("Token", "token"), token);
}

// A folder that cannot be closed to others (it is not the user's) is said
// once, and the tool works on.
TEST_F(SettingsWindow, AnOpenFolderThatIsNotOursIsSaidOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the folder to another user takes root";
  const std::string path = SettingsFile::Path();
  const std::string folder = FolderOf(path);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  WriteBytes(path, "[Server]\r\napi=" + sandbox_->BaseUrl() + "\r\nrelay=" + relay_->BaseUrl() +
                       "\r\nca=" + sandbox_->CaFile() + "\r\n");
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  // The folder goes back to its owner however the test ends.
  const std::unique_ptr<const char, std::function<void(const char*)>> giveBack(
      folder.c_str(), [&st](const char* f) { static_cast<void>(::chown(f, st.st_uid, st.st_gid)); });
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  OpenWindow();
  Click(w_->按钮_获取token);
  EXPECT_FALSE(app::ReadEdit(w_->编辑框_token).empty());
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(folder), 0777u);
  ASSERT_TRUE(test::BalloonShown());
  EXPECT_TRUE(test::BalloonText().startsWith(QStringLiteral(u"无法把设置文件设为仅本人可读写：")))
      << test::BalloonText().toStdString();
  Click(w_->选择夹1);
  Click(w_->按钮_获取token);
  EXPECT_FALSE(test::BalloonShown());
}

}  // namespace
}  // namespace tplpush
