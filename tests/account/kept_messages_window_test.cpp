// Messages that are kept, through the real window against the sandbox: the
// message being composed comes back at the next start; "保存消息…" writes a
// file that tplpush-push --message pushes with each follower's own values;
// saved messages come back, are renamed and deleted from page 功能; names
// that could reach another path and files edited wrong are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "account/wiring.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "app/main_window_port.h"
#include "app/window_ops.h"
#include "store/accounts.h"
#include "store/saved_messages.h"
#include "store/settings_file.h"
#include "tests/support/balloon.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_fixture.h"
#include "text/encoding.h"

namespace tplpush {
namespace {

using store::SettingsFile;

constexpr char kAccount[] = R"(
"followers": [
  {"openid": "oAAAA1111111111111111111111a", "remark": "张三"},
  {"openid": "oBBBB2222222222222222222222b", "remark": "李四 VIP"},
  {"openid": "oCCCC3333333333333333333333c"}],
"templates": [{"template_id": "TPL-ONE", "title": "发货通知"},
              {"template_id": "TPL-LESSON", "title": "课程提醒",
               "content": "课程：{{thing1.DATA}}\n编号：{{character_string2.DATA}}"}])";

// Answers the next name dialog with `name`.
void AnswerName(const QString& name) {
  QTimer::singleShot(10, [=] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return AnswerName(name);
    dialog->setTextValue(name);
    dialog->accept();
  });
}

// Answers the next message box named `name` (its object name) with
// `button`; its text goes to `text`.
void AnswerMessageBox(const QString& name, QMessageBox::StandardButton button, QString* text) {
  QTimer::singleShot(10, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box->objectName() != name) return AnswerMessageBox(name, button, text);
    if (text != nullptr) *text = box->text();
    box->button(button)->click();
  });
}

class KeptMessages : public test::WindowTest {
 protected:
  static void SetUpTestSuite() { StartPlatform(test::PlatformSetup().Account(kAccount)); }

  void SetUp() override {
    FreshSettings(sandbox_->BaseUrl(), relay_->BaseUrl());
    Clean();
    Open();
  }
  void TearDown() override {
    w_.reset();
    Clean();
    std::remove(SettingsFile::Path().c_str());
  }
  static void Clean() {
    std::filesystem::remove_all(Folder());
    std::filesystem::remove(store::ComposedMessagePath(SettingsFile::Path()));
  }
  static std::string Folder() { return store::SavedMessageFolder(SettingsFile::Path()); }

  // The window as the program opens it, its created event included.
  void Open() {
    w_ = std::make_unique<app::MainWindow>();
    handlers_ = account::MakeHandlers(std::make_shared<app::MainWindowPort>(*w_));
    app::WireHandlers(*w_, handlers_);
    w_->show();
    handlers_.windowCreated();
  }
  void Reopen() {
    w_->close();
    w_.reset();
    Open();
  }
  void RefreshTemplates() {
    app::WriteEdit(w_->编辑框_appid, kAppId);
    app::WriteEdit(w_->编辑框_AppSecret, kAppSecret);
    test::HideBalloon();
    QTest::mouseClick(w_->按钮_获取token, Qt::LeftButton);
    ASSERT_EQ(w_->组合框_模板->count(), 2);
  }
  void PickTemplate(const QString& title) {
    const int index = w_->组合框_模板->findText(title);
    ASSERT_GE(index, 0);
    w_->组合框_模板->setCurrentIndex(index);
    emit w_->组合框_模板->activated(index);
  }
  void PickMessage(const QString& name) {
    const int index = w_->组合框_消息->findText(name);
    ASSERT_GE(index, 0) << name.toStdString();
    w_->组合框_消息->setCurrentIndex(index);
    emit w_->组合框_消息->activated(index);
  }
  void Save(const QString& name) {
    AnswerName(name);
    QTest::mouseClick(w_->按钮_保存消息, Qt::LeftButton);
  }
  // Every box of the message, in order: template ID, URL, 主题 .. 备注.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const QLineEdit* box : BoxList()) texts.push_back(box->text().toStdString());
    return texts;
  }
  void Type(const std::vector<std::string>& texts) {
    const std::vector<QLineEdit*> boxes = BoxList();
    for (std::size_t i = 0; i < texts.size(); ++i) boxes[i]->setText(QString::fromStdString(texts[i]));
  }
  std::vector<QLineEdit*> BoxList() const {
    return {w_->编辑框_模板ID, w_->编辑框_跳转URL, w_->编辑框_主题,  w_->编辑框_变量1,
            w_->编辑框_变量2,  w_->编辑框_变量3,   w_->编辑框_变量4, w_->编辑框_备注};
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < w_->组合框_消息->count(); ++i)
      names.push_back(w_->组合框_消息->itemText(i).toStdString());
    return names;
  }

  account::Handlers handlers_;
};

// Composed in the window, saved, pushed by name from the command line: each
// follower gets the saved message with its own remark.
TEST_F(KeptMessages, ASavedMessageIsPushedByTheCommandWithEachFollowersValues) {
  RefreshTemplates();
  PickTemplate(QStringLiteral(u"课程提醒"));
  ASSERT_EQ(app::ReadEdit(w_->编辑框_模板ID), "TPL-LESSON");
  w_->编辑框_跳转URL->setText(QStringLiteral(u"https://example.com/课表?周=5"));
  w_->编辑框_变量1->setText(QStringLiteral(u"${备注|同学}的课"));
  w_->编辑框_变量2->setText(QStringLiteral("A1"));
  Save(QStringLiteral(u"周五 提醒"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"周五 提醒"}));
  EXPECT_EQ(w_->组合框_消息->currentText(), QStringLiteral(u"周五 提醒"));
  EXPECT_EQ(w_->标签_状态->text(), QStringLiteral(u"已保存消息：周五 提醒"));
  ASSERT_TRUE(std::filesystem::exists(Folder() + "/周五 提醒.txt"));

  ASSERT_TRUE(sandbox_->Reset());
  test::ChildProcess child;
  const std::string errFile = dir_->Path("push-stderr.txt");
  ASSERT_TRUE(child.Start(
      TPLPUSH_PUSH_PROGRAM,
      {"--config", SettingsFile::Path(), "--record", dir_->Path("records"), "--message", "周五 提醒", "--to",
       "openid:oAAAA1111111111111111111111a,oBBBB2222222222222222222222b,"
       "oCCCC3333333333333333333333c"},
      errFile));
  while (child.ReadLine(std::chrono::seconds(30))) {
  }
  std::ifstream err(errFile);
  const std::string errText((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_EQ(child.Stop(), 0) << errText;

  std::map<std::string, std::string> lessonOf;
  for (const std::string& body : sandbox_->Messages()) {
    const nlohmann::json message = nlohmann::json::parse(body);
    EXPECT_EQ(message["template_id"], "TPL-LESSON");
    EXPECT_EQ(message["url"], "https://example.com/课表?周=5");
    EXPECT_EQ(message["data"]["character_string2"]["value"], "A1");
    lessonOf[message["touser"]] = message["data"]["thing1"]["value"];
  }
  EXPECT_EQ(lessonOf, (std::map<std::string, std::string>{{"oAAAA1111111111111111111111a", "张三的课"},
                                                          {"oBBBB2222222222222222222222b", "李四 VIP的课"},
                                                          {"oCCCC3333333333333333333333c", "同学的课"}}));
}

// What is being composed comes back at the next start, and the template of
// its ID stays chosen once the template list is read again.
TEST_F(KeptMessages, TheComposedMessageComesBackAtTheNextStart) {
  const std::vector<std::string> typed = {
      "TPL-LESSON", "https://example.com/a", " 主题 ", "C:\\课表\\五", "${备注}", "", "变量4", "备注"};
  Type(typed);
  Reopen();
  EXPECT_EQ(Boxes(), typed);
  // Closed again unchanged: the file is left as it was (replacing it would
  // make a new one).
  const auto inode = [] {
    struct stat st {};
    ::stat(store::ComposedMessagePath(SettingsFile::Path()).c_str(), &st);
    return st.st_ino;
  };
  const ino_t kept = inode();
  Reopen();
  EXPECT_EQ(inode(), kept);

  RefreshTemplates();
  EXPECT_EQ(w_->组合框_模板->currentText(), QStringLiteral(u"课程提醒"));
  EXPECT_EQ(app::ReadEdit(w_->编辑框_模板ID), "TPL-LESSON");
  // The template's two fields take 变量1 and 变量2: the others are disabled.
  EXPECT_TRUE(w_->编辑框_变量1->isEnabled());
  EXPECT_FALSE(w_->编辑框_变量3->isEnabled());
  EXPECT_EQ(Boxes(), typed);
}

// A message brought back fills every box as saved; one renamed or deleted
// leaves the chooser and the folder alike; a name taken is not overwritten.
TEST_F(KeptMessages, SavedMessagesComeBackAndAreRenamedAndDeleted) {
  const std::vector<std::string> first = {"TPL-ONE", "https://a.example/", "甲主题", "一", "二", "三", "四",
                                          "甲"};
  const std::vector<std::string> second = {"TPL-ONE", "https://b.example/", "乙主题", "", "", "", "", "乙"};
  Type(first);
  Save(QStringLiteral(u"甲"));
  Type(second);
  Save(QStringLiteral(u"乙"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"乙", "甲"}));

  PickMessage(QStringLiteral(u"甲"));
  EXPECT_EQ(Boxes(), first);
  EXPECT_EQ(w_->标签_状态->text(), QStringLiteral(u"已取出消息：甲"));

  // Saving over a name asks first; "No" keeps the saved message.
  Type(second);
  QString question;
  AnswerMessageBox(QStringLiteral(u"询问"), QMessageBox::No, &question);
  Save(QStringLiteral(u"甲"));
  EXPECT_TRUE(question.contains(QStringLiteral(u"替换"))) << question.toStdString();
  PickMessage(QStringLiteral(u"甲"));
  EXPECT_EQ(Boxes(), first);

  QString warning;
  AnswerMessageBox(QStringLiteral(u"警告"), QMessageBox::Ok, &warning);
  AnswerName(QStringLiteral(u"乙"));
  QTest::mouseClick(w_->按钮_消息改名, Qt::LeftButton);
  EXPECT_TRUE(warning.contains(QStringLiteral(u"已有名为“乙”"))) << warning.toStdString();

  AnswerName(QStringLiteral(u"丙"));
  QTest::mouseClick(w_->按钮_消息改名, Qt::LeftButton);
  EXPECT_EQ(Names(), (std::vector<std::string>{"丙", "乙"}));
  EXPECT_EQ(w_->组合框_消息->currentText(), QStringLiteral(u"丙"));
  EXPECT_EQ(store::ListSavedMessages(Folder()), (std::vector<std::string>{"丙", "乙"}));

  AnswerMessageBox(QStringLiteral(u"询问"), QMessageBox::Yes, nullptr);
  QTest::mouseClick(w_->按钮_删除消息, Qt::LeftButton);
  EXPECT_EQ(Names(), (std::vector<std::string>{"乙"}));
  EXPECT_EQ(store::ListSavedMessages(Folder()), (std::vector<std::string>{"乙"}));
  PickMessage(QStringLiteral(u"乙"));
  EXPECT_EQ(Boxes(), second);
}

// A name that could reach another path is refused in words, and no file
// is written anywhere.
TEST_F(KeptMessages, ANameThatCouldReachAnotherPathIsRefused) {
  for (const QString& name : {QStringLiteral("../set"), QStringLiteral(".."), QStringLiteral(u"a/b"),
                              QStringLiteral(u" 前后空格 ")}) {
    QString warning;
    AnswerMessageBox(QStringLiteral(u"警告"), QMessageBox::Ok, &warning);
    Save(name);
    EXPECT_TRUE(warning.contains(QStringLiteral(u"名称"))) << name.toStdString() << warning.toStdString();
  }
  EXPECT_TRUE(store::ListSavedMessages(Folder()).empty());
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::path(SettingsFile::Path()).parent_path() / "set.txt"));
  EXPECT_EQ(w_->组合框_消息->count(), 0);
}

// A file edited wrong is refused with its line and column and the boxes
// stay; a message whose template the account no longer has says so.
TEST_F(KeptMessages, AFileEditedWrongOrATemplateGoneIsSaid) {
  std::filesystem::create_directories(Folder());
  std::ofstream(Folder() + "/手改.txt") << "[消息]\n模板ID=TPL-ONE\n[值]\nfirst=a\\qb\n";
  std::ofstream(Folder() + "/旧.txt") << "[消息]\n模板ID=TPL-GONE\n模板=旧模板\n[值]\nkeyword1=x\n";
  w_.reset();
  std::ofstream(store::ComposedMessagePath(SettingsFile::Path())) << "[值]\n变量1=x\n";
  Open();
  EXPECT_EQ(w_->标签_状态->text(), QStringLiteral(u"无法读取上次的消息：第 2 行第 1 列：不认识的名称"));
  EXPECT_EQ(w_->编辑框_变量1->text(), QStringLiteral(u"变量1"));
  RefreshTemplates();
  EXPECT_EQ(Names(), (std::vector<std::string>{"手改", "旧"}));
  const std::vector<std::string> before = Boxes();

  QString warning;
  AnswerMessageBox(QStringLiteral(u"警告"), QMessageBox::Ok, &warning);
  PickMessage(QStringLiteral(u"手改"));
  EXPECT_TRUE(warning.contains(QStringLiteral(u"第 4 行第 8 列"))) << warning.toStdString();
  EXPECT_EQ(Boxes(), before);

  PickMessage(QStringLiteral(u"旧"));
  EXPECT_EQ(app::ReadEdit(w_->编辑框_模板ID), "TPL-GONE");
  EXPECT_EQ(w_->编辑框_变量1->text(), "x");
  EXPECT_TRUE(w_->标签_状态->text().startsWith(QStringLiteral(u"消息的模板已不在模板列表里")))
      << w_->标签_状态->text().toStdString();
}

// Each account keeps its own message being composed and its own saved
// messages: switching leaves one and brings the other back.
TEST_F(KeptMessages, EachAccountKeepsItsOwnMessages) {
  const std::string base = SettingsFile::BasePath();
  ASSERT_EQ(store::AddAccount(base, text::Utf8ToGbk("家长号")), store::AccountChange::kDone);
  struct RemoveAccount {
    std::string base;
    ~RemoveAccount() {
      store::SetCurrentAccount(base, store::DefaultAccountName());
      store::RemoveAccount(base, text::Utf8ToGbk("家长号"));
      test::RemoveTree(store::AccountsFolder(base));
    }
  } removeAccount{base};
  Reopen();
  const auto choose = [this](const QString& account) {
    const int index = w_->组合框_账号->findText(account);
    ASSERT_GE(index, 0);
    w_->组合框_账号->setCurrentIndex(index);
    emit w_->组合框_账号->activated(index);
  };

  const std::vector<std::string> school = {
      "TPL-ONE", "https://school.example/", "学校", "一", "二", "三", "四", "校"};
  const std::vector<std::string> parents = {
      "TPL-LESSON", "https://parents.example/", "家长", "甲", "乙", "", "", "家"};
  Type(school);
  Save(QStringLiteral(u"校讯"));
  choose(QStringLiteral(u"家长号"));
  EXPECT_EQ(w_->组合框_消息->count(), 0) << "no saved messages of the other account";
  Type(parents);
  Save(QStringLiteral(u"家长通知"));

  choose(QStringLiteral(u"默认"));
  EXPECT_EQ(Boxes(), school);
  EXPECT_EQ(Names(), (std::vector<std::string>{"校讯"}));
  choose(QStringLiteral(u"家长号"));
  EXPECT_EQ(Boxes(), parents);
  EXPECT_EQ(Names(), (std::vector<std::string>{"家长通知"}));
  EXPECT_EQ(store::ListSavedMessages(store::SavedMessageFolder(SettingsFile::Path())),
            (std::vector<std::string>{"家长通知"}));

  // And the next start opens on the account last used, with its message.
  Type(school);
  Reopen();
  EXPECT_EQ(w_->组合框_账号->currentText(), QStringLiteral(u"家长号"));
  EXPECT_EQ(Boxes(), school);
}

}  // namespace
}  // namespace tplpush
