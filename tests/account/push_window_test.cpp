// A push to all through the real window, wired as at startup, against the
// sandbox platform over HTTPS; the sandbox also plays the token relay.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "account/push_history.h"
#include "app/main_window.h"
#include "app/report_list_view.h"
#include "app/window_ops.h"
#include "store/settings_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/push_confirmer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs.h"
#include "tests/support/window_fixture.h"
#include "text/encoding.h"

namespace tplpush {
namespace {

using app::MainWindow;
using store::SettingsFile;

constexpr int kResult = 3;  // the list's result column

std::string RecordFolder() {
  const std::string settings = SettingsFile::Path();
  return settings.substr(0, settings.rfind('/')) + "/推送记录";
}

// The records' files, oldest name first.
std::vector<std::string> RecordFiles() {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(RecordFolder(), error))
    files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Which of a record's lines RecordLines gives.
enum class Lines { kOutcomes, kPlan, kSending };

// A record's lines after the byte-order mark, its first line and the
// column names, of one kind: the outcomes, the plan (a line per recipient
// with its message) or the marks of messages going out; the last push's
// record unless `path` is given.
std::vector<std::string> RecordLines(std::string path = {}, Lines kind = Lines::kOutcomes) {
  if (path.empty()) {
    const std::vector<std::string> files = RecordFiles();
    if (files.empty()) return {};
    path = files.back();
  }
  const std::string text = test::ReadBytes(path);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (int skip = 0; skip < 2 && start != std::string::npos; ++skip) {
    start = text.find("\r\n", start);
    if (start != std::string::npos) start += 2;
  }
  if (start == std::string::npos) return lines;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    std::string line = text.substr(start, end - start);
    start = end + 2;
    const Lines is = line.find(",\"{\"\"") != std::string::npos   ? Lines::kPlan
                     : line.find(",发送中,") != std::string::npos ? Lines::kSending
                                                                  : Lines::kOutcomes;
    if (is == kind) lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Points set.ini at `sandbox`, for the platform and the token relay alike.
void UseSandbox(const test::SandboxProcess& sandbox, int connections) {
  std::remove(SettingsFile::Path().c_str());
  test::RemoveTree(RecordFolder());
  SettingsFile::Write("Server", "api", sandbox.BaseUrl());
  SettingsFile::Write("Server", "relay", sandbox.BaseUrl());
  SettingsFile::Write("Server", "ca", sandbox.CaFile());
  SettingsFile::Write("Push", "connections", std::to_string(connections));
}

std::string TemplateId(const test::SandboxProcess& sandbox, const std::string& token) {
  const auto reply =
      test::HttpGet(sandbox.BaseUrl() + "/cgi-bin/template/get_all_private_template?access_token=" + token,
                    sandbox.ClientOptions());
  return nlohmann::json::parse(reply.body)["template_list"][0]["template_id"];
}

std::vector<std::string> Openids(const test::SandboxProcess& sandbox, const std::string& token) {
  const auto reply =
      test::HttpGet(sandbox.BaseUrl() + "/cgi-bin/user/get?access_token=" + token, sandbox.ClientOptions());
  return nlohmann::json::parse(reply.body)["data"]["openid"];
}

// The window as the administrator has it before a push: account, token and
// template filled in, the rows listed and every one ticked through 全部推送.
std::unique_ptr<MainWindow> ReadyWindow(const test::SandboxProcess& sandbox,
                                        const std::vector<std::string>& openids) {
  auto w = test::OpenWiredWindow();
  const std::string token = sandbox.FetchToken();
  app::WriteEdit(w->编辑框_appid, sandbox.AppId());
  app::WriteEdit(w->编辑框_AppSecret, sandbox.AppSecret());
  app::WriteEdit(w->编辑框_token, token);
  app::WriteEdit(w->编辑框_模板ID, TemplateId(sandbox, token));
  for (std::size_t i = 0; i < openids.size(); ++i) {
    const int row = app::ListAppendRow(w->超级列表框1);
    app::ListSetCell(w->超级列表框1, row, 0, std::to_string(i + 1));
    app::ListSetCell(w->超级列表框1, row, 1, openids[i]);
    app::ListSetCell(w->超级列表框1, row, 2, text::Utf8ToGbk(i % 2 ? "=1+1" : "张三, \"老\"客户"));
  }
  QTest::mouseClick(w->选择框_全选, Qt::LeftButton);
  return w;
}

class PushWindow : public test::WindowTest {
 protected:
  static void SetUpTestSuite() {
    StartPlatform(test::PlatformSetup().SandboxArgs({"--followers", "8", "--latency-ms", "10"}).NoRelay());
    *openids_ = Openids(*sandbox_, sandbox_->FetchToken());
  }

  void SetUp() override { Prepare(1); }
  void TearDown() override {
    w_.reset();
    std::remove(SettingsFile::Path().c_str());
    test::RemoveTree(RecordFolder());
  }

  // Six rows; rows 2 and 4 hold openids the platform does not know.
  void Prepare(int connections) {
    ASSERT_TRUE(sandbox_->Reset());
    UseSandbox(*sandbox_, connections);
    std::vector<std::string> openids(openids_->begin(), openids_->begin() + 6);
    openids[2] = "unknown-2";
    openids[4] = "unknown-4";
    w_ = ReadyWindow(*sandbox_, openids);
  }

  static void Control(const std::string& pathAndQuery) {
    ASSERT_EQ(test::HttpPost(sandbox_->BaseUrl() + pathAndQuery, "", sandbox_->ClientOptions()).status, 200);
  }
  void ClickPushAll() { QTest::mouseClick(w_->按钮_全部推送, Qt::LeftButton); }
  // Confirms the push, then runs `meanwhile`: what it posts the push's
  // event loop takes.
  void ClickPushAllThen(const std::function<void()>& meanwhile) {
    const test::PushConfirmer confirmer([&](QDialog& dialog) {
      test::PushConfirmer::Push(dialog);
      meanwhile();
    });
    ClickPushAll();
  }
  // What a click the window has not yet taken from its queue looks like.
  static void QueueClick(QWidget* target) {
    const QPointF at = QRectF(target->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QCoreApplication::postEvent(target, new QMouseEvent(type, at, target->mapToGlobal(at), Qt::LeftButton,
                                                          Qt::LeftButton, Qt::NoModifier));
    }
  }
  static std::vector<std::string> Delivered() {
    std::vector<std::string> to;
    for (const std::string& body : sandbox_->Messages()) to.push_back(nlohmann::json::parse(body)["touser"]);
    return to;
  }
  static std::size_t SendRequests() { return sandbox_->Requests("/cgi-bin/message/template/send").size(); }

  std::vector<int> Ticks() const {
    std::vector<int> ticks;
    for (int row = 0; row < app::ListRowCount(w_->超级列表框1); ++row)
      ticks.push_back(app::ListCheck(w_->超级列表框1, row));
    return ticks;
  }
  std::vector<std::string> Results() const {
    std::vector<std::string> cells;
    for (int row = 0; row < app::ListRowCount(w_->超级列表框1); ++row)
      cells.push_back(text::GbkToUtf8(app::ListCell(w_->超级列表框1, row, kResult)));
    return cells;
  }
  std::string Status() const { return w_->标签_状态->text().toStdString(); }

  static std::vector<std::string>* openids_;
};

std::vector<std::string>* PushWindow::openids_ = new std::vector<std::string>;

// Counts the windows with a given name that were shown while it lived.
class ShownWindows : public QObject {
 public:
  explicit ShownWindows(QString name) : name_(std::move(name)) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~ShownWindows() override { QCoreApplication::instance()->removeEventFilter(this); }
  int count() const { return count_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType() && watched->objectName() == name_ &&
        static_cast<QWidget*>(watched)->isWindow())
      ++count_;
    return false;
  }

 private:
  QString name_;
  int count_ = 0;
};

TEST_F(PushWindow, DeliveredRowsAreUntickedAndASecondClickSendsOnlyToTheRest) {
  for (int connections : {1, 8}) {
    SCOPED_TRACE(connections);
    Prepare(connections);
    const ShownWindows progress(QStringLiteral(u"推送进度"));
    ClickPushAll();
    // Over in less than half a second: the status line said how far it was.
    EXPECT_EQ(progress.count(), 0);
    EXPECT_EQ(Results(),
              (std::vector<std::string>{"ok", "ok", "openid无效(40003)", "ok", "openid无效(40003)", "ok"}));
    EXPECT_EQ(Ticks(), (std::vector<int>{0, 0, 1, 0, 1, 0}));
    // The narrow cell's text in full, then the platform's errmsg.
    EXPECT_TRUE(w_->超级列表框1->model()
                    ->index(2, kResult)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .startsWith(QString::fromUtf8("openid无效(40003)\ninvalid openid")));
    EXPECT_EQ(Status(), "6（失败 2）");
    EXPECT_TRUE(w_->标签_状态->toolTip().contains(QString::fromUtf8("40003 × 2")));
    EXPECT_EQ(SendRequests(), 6u);

    ASSERT_TRUE(sandbox_->Reset());
    ClickPushAll();
    std::vector<std::string> to;
    for (const auto& request : sandbox_->Requests("/cgi-bin/message/template/send"))
      to.push_back(nlohmann::json::parse(request["body"].get<std::string>())["touser"]);
    std::sort(to.begin(), to.end());  // with 8 connections they may arrive in either order
    EXPECT_EQ(to, (std::vector<std::string>{"unknown-2", "unknown-4"}));
    EXPECT_EQ(Status(), "2（失败 2）");
  }
}

TEST_F(PushWindow, EachPushWritesItsOwnRecordWithOneLinePerMessage) {
  ClickPushAll();
  ASSERT_EQ(RecordFiles().size(), 1u);
  const std::string path = RecordFiles()[0];
  const std::string name = path.substr(path.rfind('/') + 1);
  // YYYY-MM-DD_HHMMSS.csv
  EXPECT_EQ(name.size(), std::string("2026-12-13_093005.csv").size()) << name;
  EXPECT_TRUE(name.ends_with(".csv"));
  const std::string text = test::ReadBytes(path);
  const std::string templateId = app::ReadEdit(w_->编辑框_模板ID);
  ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF开始时间,")) << text.substr(0, 80);
  EXPECT_NE(text.find(",模板ID," + templateId +
                      ",人数,6\r\n时间,序号,openid,备注,模板ID,结果,errcode,errmsg,msgid,消息\r\n"),
            std::string::npos)
      << text.substr(0, 200);
  // The plan first: every recipient "未发送" with its message, before any
  // message went out; then each marked as going out, and its outcome.
  const std::vector<std::string> plan = RecordLines({}, Lines::kPlan);
  ASSERT_EQ(plan.size(), 6u);
  EXPECT_NE(plan[0].find(",1," + (*openids_)[0] + ","), std::string::npos) << plan[0];
  EXPECT_NE(plan[0].find(",未发送,,,,\"{\"\"touser\"\":\"\"" + (*openids_)[0] + "\"\""), std::string::npos)
      << plan[0];
  EXPECT_LT(text.find(plan[5]), text.find(",发送中,"));
  EXPECT_EQ(RecordLines({}, Lines::kSending).size(), 6u);
  const std::vector<std::string> lines = RecordLines();
  ASSERT_EQ(lines.size(), 6u);
  // Row 1: its remark quoted, the template, accepted, errcode 0, ok, the msgid.
  EXPECT_NE(lines[0].find(",1," + (*openids_)[0] + ",\"张三, \"\"老\"\"客户\"," + templateId + ",成功,0,ok,"),
            std::string::npos)
      << lines[0];
  // Row 2's remark would be a formula.
  EXPECT_NE(lines[1].find(",'=1+1,"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(",3,unknown-2,"), std::string::npos);
  EXPECT_NE(lines[2].find(",被拒绝,40003,invalid openid"), std::string::npos) << lines[2];

  // A second push gets a record of its own.
  ClickPushAll();
  ASSERT_EQ(RecordFiles().size(), 2u);
  EXPECT_EQ(RecordLines(RecordFiles()[0]).size(), 6u);
  EXPECT_EQ(RecordLines().size(), 2u);
}

// What became of each message, as the row shows it: a message that may
// have arrived is unticked, one that surely did not stays ticked.
TEST_F(PushWindow, EachRowSaysWhatBecameOfItsMessage) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> results;
    std::vector<int> ticks;
    std::string status;
  } cases[] = {
      {"the reply to row 2 lost",
       [] { Control("/sandbox/drop_reply?openid=" + (*openids_)[1]); },
       {"ok", "无应答，可能已送达", "openid无效(40003)", "ok", "openid无效(40003)", "ok"},
       {0, 0, 1, 0, 1, 0},
       "6（失败 3）"},
      {"the platform unreachable",
       [] { SettingsFile::Write("Server", "api", "https://127.0.0.1:1"); },
       {"未发送", "未发送", "未发送", "未发送", "未发送", ""},
       {1, 1, 1, 1, 1, 1},
       "5（失败 5），平台无法连接，已停止"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare(1);
    c.arrange();
    ClickPushAll();
    EXPECT_EQ(Results(), c.results);
    EXPECT_EQ(Ticks(), c.ticks);
    EXPECT_EQ(Status(), c.status);
    for (std::size_t row = 0; row < c.results.size(); ++row) {
      if (c.results[row].starts_with("未") || c.results[row].starts_with("无")) {
        EXPECT_FALSE(w_->超级列表框1->model()
                         ->index(static_cast<int>(row), kResult)
                         .data(Qt::ToolTipRole)
                         .toString()
                         .isEmpty());
      }
    }
    EXPECT_EQ(RecordLines().size(),
              static_cast<std::size_t>(
                  std::count_if(c.results.begin(), c.results.end(), [](auto& r) { return !r.empty(); })));
  }
}

TEST_F(PushWindow, ASingleSendGoesToTheDaysRecord) {
  Control("/sandbox/unsubscribe?openid=" + (*openids_)[2]);
  QTest::mouseClick(w_->选择框_全选, Qt::LeftButton);  // back to single sends
  for (std::size_t i : {1u, 2u}) {
    app::WriteEdit(w_->编辑框_OPENID, (*openids_)[i]);
    QTest::mouseClick(w_->按钮_推送单条模板消息, Qt::LeftButton);
  }
  ASSERT_EQ(RecordFiles().size(), 1u);
  EXPECT_TRUE(RecordFiles()[0].ends_with("_单条.csv")) << RecordFiles()[0];
  const std::vector<std::string> lines = RecordLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(",," + (*openids_)[1] + ",,"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(",成功,0,ok,"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(",被拒绝,43004,require subscribe"), std::string::npos) << lines[1];
}

TEST_F(PushWindow, AClickQueuedDuringThePushIsDropped) {
  ClickPushAllThen([this] {
    QueueClick(w_->按钮_全部推送);
    QueueClick(w_->按钮_获取openid列表);
  });
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(SendRequests(), 6u);
  EXPECT_EQ(sandbox_->Requests("/cgi-bin/user/get").size(), 0u);
  EXPECT_EQ(app::ListRowCount(w_->超级列表框1), 6);
}

TEST_F(PushWindow, EscStopsAfterTheMessageInFlight) {
  ClickPushAllThen([this] {
    QCoreApplication::postEvent(w_.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  });
  EXPECT_EQ(SendRequests(), 1u);
  EXPECT_EQ(Results(), (std::vector<std::string>{"ok", "", "", "", "", ""}));
  EXPECT_EQ(Ticks(), (std::vector<int>{0, 1, 1, 1, 1, 1}));
  EXPECT_EQ(Status(), "1，已停止");
  EXPECT_TRUE(w_->isVisible());
}

// Answers the next message box named `name` (its object name) with
// `button` once it shows; its text goes to `text`.
void AnswerMessageBox(const QString& name, QMessageBox::StandardButton button, QString* text) {
  QTimer::singleShot(10, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box->objectName() != name) return AnswerMessageBox(name, button, text);
    if (text != nullptr) *text = box->text();
    box->button(button)->click();
  });
}

// A push stopped after its first message, continued from page 推送记录:
// the same message to the followers never sent to, each once, not to the
// refused; the outcomes in the same record, and the list says none are open.
TEST_F(PushWindow, AStoppedPushIsContinuedFromItsRecord) {
  ClickPushAllThen([this] {
    QCoreApplication::postEvent(w_.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  });
  ASSERT_EQ(SendRequests(), 1u);
  QTabBar* bar = w_->选择夹1->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(4).center());
  ASSERT_EQ(w_->列表_推送记录->topLevelItemCount(), 1);
  EXPECT_EQ(w_->列表_推送记录->topLevelItem(0)->text(7), "5");
  const QRect row = w_->列表_推送记录->visualItemRect(w_->列表_推送记录->topLevelItem(0));
  QTest::mouseClick(w_->列表_推送记录->viewport(), Qt::LeftButton, {}, row.center());

  // "No" sends nothing.
  QString question;
  AnswerMessageBox(QStringLiteral(u"询问"), QMessageBox::No, &question);
  QTest::mouseClick(w_->按钮_继续推送, Qt::LeftButton);
  EXPECT_TRUE(question.contains(QStringLiteral(u"5个"))) << question.toStdString();
  EXPECT_EQ(SendRequests(), 1u);

  AnswerMessageBox(QStringLiteral(u"询问"), QMessageBox::Yes, nullptr);
  QTest::mouseClick(w_->按钮_继续推送, Qt::LeftButton);
  EXPECT_EQ(SendRequests(), 6u);
  std::vector<std::string> delivered = Delivered();
  std::sort(delivered.begin(), delivered.end());
  std::vector<std::string> expected = {(*openids_)[0], (*openids_)[1], (*openids_)[3], (*openids_)[5]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(delivered, expected);
  EXPECT_EQ(Results(),
            (std::vector<std::string>{"ok", "ok", "openid无效(40003)", "ok", "openid无效(40003)", "ok"}));
  ASSERT_EQ(RecordFiles().size(), 1u);
  EXPECT_EQ(w_->列表_推送记录->topLevelItem(0)->text(7), "0");

  // Nothing left: the refused are not sent again.
  QTest::mouseClick(w_->按钮_继续推送, Qt::LeftButton);
  EXPECT_EQ(SendRequests(), 6u);
  EXPECT_FALSE(w_->标签_记录结果->text().isEmpty());
}

// A record that cannot be written (its folder a plain file, a read-only
// disk, a full one, one without a free inode): nothing is sent, a message
// box says why, the ticks stay, no record is left and set.ini is as it was.
TEST_F(PushWindow, ARecordThatCannotBeWrittenSendsNothing) {
  struct Case {
    const char* what;
    const char* mountOptions;  // a tmpfs at the records' folder; nullptr: a plain file there
    void (*useUp)(const std::string&);
    bool readOnly;
  } cases[] = {
      {"the folder a plain file", nullptr, nullptr, false},
      {"a read-only disk", "size=1m", nullptr, true},
      {"a full disk", "size=64k", test::UseUpSpace, false},
      {"no free inode", "size=1m,nr_inodes=16", test::UseUpInodes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare(1);
    std::unique_ptr<test::Tmpfs> disk;
    if (c.mountOptions == nullptr) {
      std::ofstream(RecordFolder()) << "a plain file where the folder goes";
    } else {
      disk = std::make_unique<test::Tmpfs>(RecordFolder(), c.mountOptions);
      if (!disk->Mounted()) {
        continue;  // mounting takes root
      }
      if (c.useUp) c.useUp(RecordFolder());
      if (c.readOnly) {
        ASSERT_TRUE(disk->MakeReadOnly());
      }
    }
    const std::string settings = test::ReadBytes(SettingsFile::Path());
    QString said;
    AnswerMessageBox(QStringLiteral(u"警告"), QMessageBox::Ok, &said);
    ClickPushAll();
    EXPECT_EQ(SendRequests(), 0u);
    EXPECT_TRUE(said.contains(QStringLiteral(u"没有发送任何消息"))) << said.toStdString();
    EXPECT_EQ(Ticks(), (std::vector<int>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(test::ReadBytes(SettingsFile::Path()), settings);
    if (disk) {
      std::vector<std::string> left;
      for (const auto& entry : std::filesystem::directory_iterator(RecordFolder()))
        if (entry.path().extension() == ".csv") left.push_back(entry.path().filename());
      EXPECT_TRUE(left.empty()) << left.front();
      disk.reset();
    }
    w_.reset();
    std::remove(RecordFolder().c_str());
  }
}

TEST_F(PushWindow, TheCloseBoxStopsAndThenClosesTheWindow) {
  ClickPushAllThen([this] { QTimer::singleShot(0, w_.get(), [this] { w_->close(); }); });
  EXPECT_EQ(SendRequests(), 1u);
  EXPECT_FALSE(w_->isVisible());
  EXPECT_EQ(RecordLines().size(), 1u);
}

TEST_F(PushWindow, AnExpiredTokenIsRenewedThroughTheRelayAndKept) {
  const std::string first = app::ReadEdit(w_->编辑框_token);
  Control("/sandbox/expire_token_after?sends=2");
  ClickPushAll();
  EXPECT_EQ(Results(),
            (std::vector<std::string>{"ok", "ok", "openid无效(40003)", "ok", "openid无效(40003)", "ok"}));
  // One token request besides the window's setup: asked once.
  EXPECT_EQ(sandbox_->Stats()["gettoken_calls"], 2);
  const std::string renewed = app::ReadEdit(w_->编辑框_token);
  EXPECT_NE(renewed, first);
  EXPECT_EQ(renewed, sandbox_->FetchToken());
  EXPECT_EQ(SettingsFile::Read("Token", "token"), renewed);
}

TEST_F(PushWindow, NoNewTokenStopsAndKeepsTheTokenBox) {
  const std::string token = app::ReadEdit(w_->编辑框_token);
  SettingsFile::Write("Server", "relay", "http://127.0.0.1:1");  // nothing listens there
  Control("/sandbox/expire_token_after?sends=2");
  ClickPushAll();
  EXPECT_EQ(Results(), (std::vector<std::string>{"ok", "ok", "token已过期(42001)", "", "", ""}));
  EXPECT_EQ(Ticks(), (std::vector<int>{0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(Status(), "3（失败 1），token无效，已停止");
  EXPECT_EQ(app::ReadEdit(w_->编辑框_token), token);
  EXPECT_EQ(SendRequests(), 3u);
}

TEST_F(PushWindow, AUsedUpQuotaStopsAndSaysSo) {
  Control("/sandbox/quota?remaining=2");
  ClickPushAll();
  EXPECT_EQ(Results(),
            (std::vector<std::string>{"ok", "ok", "openid无效(40003)", "额度已用完(45009)", "", ""}));
  EXPECT_EQ(Ticks(), (std::vector<int>{0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(Status(), "4（失败 2），今日额度已用完");
  EXPECT_TRUE(w_->标签_状态->toolTip().contains("45009"));
}

TEST_F(PushWindow, NoTickedRowIsSaidAndNothingIsSent) {
  for (int row = 0; row < 6; ++row) app::ListSetCheck(w_->超级列表框1, row, 0);
  // With no row ticked the box unticks and the single send comes back.
  EXPECT_FALSE(w_->选择框_全选->isChecked());
  EXPECT_TRUE(w_->按钮_全部推送->isHidden());
  EXPECT_FALSE(w_->按钮_推送单条模板消息->isHidden());
  // A push asked for all the same (the box ticked by the program) says so.
  w_->选择框_全选->setChecked(true);
  emit w_->按钮_全部推送->clicked();
  EXPECT_EQ(Status(), "没有勾选的粉丝，未推送");
  EXPECT_EQ(SendRequests(), 0u);
}

QString DialogText(const QDialog& dialog, const char* name) {
  const auto* label = dialog.findChild<QLabel*>(QString::fromUtf8(name));
  return label != nullptr ? label->text() : QString();
}

// The question before the push says what is about to go out; its default
// answer sends nothing.
TEST_F(PushWindow, TheQuestionShowsWhatWillBeSentAndItsDefaultSendsNothing) {
  app::WriteEdit(w_->编辑框_变量2, "");
  app::WriteEdit(w_->编辑框_变量3, text::Utf8ToGbk("已发货"));
  QString summary, warnings, problems, title;
  QStringList values;
  bool cancelIsDefault = false, pushEnabled = false;
  const test::PushConfirmer look([&](QDialog& dialog) {
    title = dialog.windowTitle();
    summary = DialogText(dialog, "标签_概要");
    warnings = DialogText(dialog, "标签_提醒");
    problems = DialogText(dialog, "标签_问题");
    for (const QLabel* value : dialog.findChildren<QLabel*>(QStringLiteral(u"标签_字段值")))
      values << value->text();
    cancelIsDefault = dialog.findChild<QPushButton*>(QStringLiteral(u"按钮_取消"))->isDefault();
    pushEnabled = dialog.findChild<QPushButton*>(QStringLiteral(u"按钮_推送"))->isEnabled();
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  ClickPushAll();
  EXPECT_EQ(look.asked(), 1);
  EXPECT_EQ(title, QStringLiteral(u"确认推送"));
  EXPECT_TRUE(summary.startsWith(QStringLiteral(u"向 6 个粉丝推送模板"))) << summary.toStdString();
  EXPECT_TRUE(summary.contains(QStringLiteral(u"（1 个连接）"))) << summary.toStdString();
  EXPECT_EQ(values, QStringList({QStringLiteral(u"主题"), QStringLiteral(u"变量1"), "",
                                 QStringLiteral(u"已发货"), QStringLiteral(u"变量4"), QStringLiteral(u"备注"),
                                 QStringLiteral("https://weixin.qq.com/download")}));
  for (const char* warning : {"“变量1”框还是初始文字“变量1”", "“备注”框还是初始文字“备注”",
                              "字段“变量2”（keyword2）为空", "模板ID不在模板列表里"})
    EXPECT_TRUE(warnings.contains(QString::fromUtf8(warning))) << warning << "\n" << warnings.toStdString();
  EXPECT_FALSE(warnings.contains(QStringLiteral(u"“变量3”框"))) << warnings.toStdString();
  EXPECT_TRUE(problems.isEmpty());
  EXPECT_TRUE(cancelIsDefault);
  EXPECT_TRUE(pushEnabled);
  // Esc answered no: nothing sent, nothing unticked, no record.
  EXPECT_EQ(SendRequests(), 0u);
  EXPECT_EQ(Ticks(), (std::vector<int>{1, 1, 1, 1, 1, 1}));
  EXPECT_TRUE(RecordFiles().empty());
}

// Before any push the estimate goes by the round trips of the platform's
// last calls: none yet when the rows were typed in; a platform 400 ms away,
// measured while the list loads, makes six messages on one connection take
// about 2.4 s.
TEST_F(PushWindow, TheEstimateGoesByWhatThePlatformsCallsTook) {
  const auto summary = [this] {
    QString text;
    const test::PushConfirmer look([&](QDialog& dialog) {
      text = DialogText(dialog, "标签_概要");
      QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    ClickPushAll();
    return text;
  };
  const QString typedIn = summary();
  EXPECT_TRUE(typedIn.contains(QStringLiteral(u"预计用时：未知"))) << typedIn.toStdString();

  test::SandboxProcess far;
  ASSERT_TRUE(far.StartTls({"--followers", "6", "--latency-ms", "400"})) << far.Error();
  UseSandbox(far, 1);
  w_ = ReadyWindow(far, {});
  QTest::mouseClick(w_->按钮_获取openid列表, Qt::LeftButton);
  ASSERT_EQ(app::ListRowCount(w_->超级列表框1), 6);
  if (w_->选择框_全选->isChecked()) QTest::mouseClick(w_->选择框_全选, Qt::LeftButton);
  QTest::mouseClick(w_->选择框_全选, Qt::LeftButton);
  const QString measured = summary();
  EXPECT_TRUE(measured.contains(QStringLiteral(u"预计用时：约 3 秒（1 个连接）"))) << measured.toStdString();
}

// A preview goes to the openids set aside for it, each outcome is shown,
// and the question stays open until answered.
TEST_F(PushWindow, APreviewGoesToThePreviewOpenidsAndTheQuestionStaysOpen) {
  const std::string first = (*openids_)[6], second = (*openids_)[7];
  SettingsFile::Write("Push", "preview", first + text::Utf8ToGbk("， ") + second + ",");
  QString results;
  bool stillOpen = false;
  std::vector<std::string> previewed;
  const test::PushConfirmer look([&](QDialog& dialog) {
    dialog.findChild<QPushButton*>(QStringLiteral(u"按钮_发送预览"))->click();
    results = DialogText(dialog, "标签_预览结果");
    stillOpen = dialog.isVisible();
    previewed = Delivered();
    test::PushConfirmer::Push(dialog);
  });
  ClickPushAll();
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(previewed, (std::vector<std::string>{first, second}));
  EXPECT_EQ(results, QString::fromStdString(first + "：ok\n" + second + "：ok"));
  // Then the push itself, to the six rows.
  EXPECT_EQ(SendRequests(), 8u);
  EXPECT_EQ(Status(), "6（失败 2）");
  // The previews are on the day's record of single sends.
  std::vector<std::string> files = RecordFiles();
  ASSERT_EQ(files.size(), 2u);
  const auto day = std::find_if(files.begin(), files.end(), [](auto& f) { return f.ends_with("_单条.csv"); });
  ASSERT_NE(day, files.end());
  EXPECT_EQ(RecordLines(*day).size(), 2u);
}

// While the push runs, the status label says how far it is, and once it has
// run half a second a progress bar too; the user can scroll the list and
// switch pages, and nothing typed or clicked changes the message, the ticks
// or starts a call.
TEST_F(PushWindow, WhileThePushRunsItsProgressShowsAndTheUserCanLookAround) {
  // Row 4's reply is held, so the push waits there with three answered.
  Control("/sandbox/hold_reply?ms=1500&openid=" + (*openids_)[3]);
  QScrollBar* scroll = w_->超级列表框1->verticalScrollBar();
  QCoreApplication::processEvents();  // the list lays itself out
  ASSERT_GT(scroll->maximum(), 0) << "the list shows every row: nothing to scroll";
  QTabBar* tabs = w_->选择夹1->tabBar();
  std::string early, during, stopLine;
  int barValue = -1, barMaximum = -1, page = -1, scrolled = -1;
  bool panelShown = false, panelEarly = true;
  ClickPushAllThen([&] {
    QTimer::singleShot(250, w_.get(), [&] {
      early = Status();
      panelEarly = w_->findChild<QDialog*>(QStringLiteral(u"推送进度")) != nullptr;
    });
    QTimer::singleShot(700, w_.get(), [&] {
      during = Status();
      if (const auto* panel = w_->findChild<QDialog*>(QStringLiteral(u"推送进度"))) {
        panelShown = panel->isVisible();
        barValue = panel->findChild<QProgressBar*>()->value();
        barMaximum = panel->findChild<QProgressBar*>()->maximum();
        stopLine = panel->findChild<QLabel*>(QStringLiteral(u"标签_停止说明"))->text().toStdString();
      }
      QWidget* viewport = w_->超级列表框1->viewport();
      const QPointF at = QRectF(viewport->rect()).center();
      QWheelEvent wheel(at, viewport->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(viewport, &wheel);
      scrolled = scroll->value();
      // Ticking a row, typing into a box and asking for the follower list do nothing.
      QTest::mouseClick(
          viewport, Qt::LeftButton, {},
          w_->超级列表框1->visualRect(w_->超级列表框1->model()->index(4, 0)).topLeft() + QPoint(8, 8));
      QTest::keyClicks(w_->编辑框_主题, "x");
      QTest::mouseClick(w_->按钮_获取openid列表, Qt::LeftButton);
      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
      page = w_->选择夹1->currentIndex();
    });
  });
  EXPECT_TRUE(early.starts_with("已发 3 / 共 6，失败 1，约剩 ")) << early;
  EXPECT_FALSE(panelEarly);
  EXPECT_TRUE(during.starts_with("已发 3 / 共 6，失败 1，约剩 ")) << during;
  EXPECT_TRUE(panelShown);
  EXPECT_EQ(barValue, 3);
  EXPECT_EQ(barMaximum, 6);
  EXPECT_NE(stopLine.find("Esc"), std::string::npos) << stopLine;
  EXPECT_GT(scrolled, 0);
  EXPECT_EQ(page, 2);
  EXPECT_EQ(app::ReadEdit(w_->编辑框_主题), text::Utf8ToGbk("主题"));
  EXPECT_EQ(sandbox_->Requests("/cgi-bin/user/get").size(), 0u);
  // The push went on to the end; the row clicked got its outcome, not a new tick.
  EXPECT_EQ(Results(),
            (std::vector<std::string>{"ok", "ok", "openid无效(40003)", "ok", "openid无效(40003)", "ok"}));
  EXPECT_EQ(Ticks(), (std::vector<int>{0, 0, 1, 0, 1, 0}));
  EXPECT_EQ(Status(), "6（失败 2）");
  EXPECT_EQ(w_->findChild<QDialog*>(QStringLiteral(u"推送进度")), nullptr);
}

// The child: a window that pushes to every follower the sandbox has, then
// quits. The test kills it halfway.
int RunPushChild() {
  auto w = test::OpenWiredWindow();
  const Text token = SettingsFile::Read("Token", "token");
  app::WriteEdit(w->编辑框_token, token);
  app::WriteEdit(w->编辑框_模板ID, SettingsFile::Read("Child", "template"));
  std::ifstream list(SettingsFile::Read("Child", "openids"));
  std::string openid;
  for (int i = 1; std::getline(list, openid); ++i) {
    const int row = app::ListAppendRow(w->超级列表框1);
    app::ListSetCell(w->超级列表框1, row, 0, std::to_string(i));
    app::ListSetCell(w->超级列表框1, row, 1, openid);
  }
  QTest::mouseClick(w->选择框_全选, Qt::LeftButton);
  QTest::mouseClick(w->按钮_全部推送, Qt::LeftButton);
  return 0;
}

// A push killed midway leaves a line for every message answered until
// then, whatever the order of the replies: at most the messages in flight
// are missing, one of them held back by the platform far longer than the
// others.
TEST(PushRecordFile, SurvivesTheProcessBeingKilledMidPush) {
  const struct {
    int connections;
    bool holdOne;
    std::size_t killAfter;  // lines on record
  } cases[] = {{1, false, 5}, {8, true, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connections);
    test::SandboxProcess sandbox;
    ASSERT_TRUE(sandbox.StartTls({"--followers", "300", "--latency-ms", "20"})) << sandbox.Error();
    const std::string token = sandbox.FetchToken();
    UseSandbox(sandbox, c.connections);
    test::TempDir dir;
    const std::vector<std::string> openids = Openids(sandbox, token);
    {
      std::ofstream list(dir.Path("openids"));
      for (const std::string& openid : openids) list << openid << '\n';
    }
    const std::string held = openids[2];
    if (c.holdOne) {
      ASSERT_EQ(test::HttpPost(sandbox.BaseUrl() + "/sandbox/hold_reply?ms=30000&openid=" + held, "",
                               sandbox.ClientOptions())
                    .status,
                200);
    }
    SettingsFile::Write("Token", "token", token);
    SettingsFile::Write("Child", "template", TemplateId(sandbox, token));
    SettingsFile::Write("Child", "openids", dir.Path("openids"));

    test::ChildProcess child;
    ASSERT_TRUE(child.Start("/proc/self/exe", {"--push-child"}));
    // Killed once some replies are on record, well before the 300th.
    for (int i = 0; i < 2000 && RecordLines().size() < c.killAfter; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    child.Signal(SIGKILL);
    child.Stop();

    ASSERT_EQ(RecordFiles().size(), 1u);
    EXPECT_TRUE(test::ReadBytes(RecordFiles()[0]).ends_with("\r\n"));
    const std::vector<std::string> lines = RecordLines();
    const std::vector<std::string> delivered = [&] {
      std::vector<std::string> to;
      for (const std::string& body : sandbox.Messages()) to.push_back(nlohmann::json::parse(body)["touser"]);
      return to;
    }();
    // The held reply would keep the sandbox from stopping for its length.
    sandbox.Process().Signal(SIGKILL);
    ASSERT_GE(lines.size(), c.killAfter);
    ASSERT_LT(delivered.size(), openids.size());
    // Every message on record was delivered, once; of those delivered only
    // the ones in flight when the process died are missing.
    std::vector<std::string> recorded;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::vector<std::string> fields = Fields(lines[i]);
      ASSERT_EQ(fields.size(), 9u) << lines[i];
      recorded.push_back(fields[2]);
      EXPECT_EQ(fields[1],
                std::to_string(std::find(openids.begin(), openids.end(), fields[2]) - openids.begin() + 1));
      EXPECT_EQ(fields[5], "成功");
      EXPECT_EQ(fields[6], "0");
      EXPECT_EQ(fields[7], "ok");
      if (c.connections == 1) {
        EXPECT_EQ(fields[2], delivered[i]);
      }
    }
    std::vector<std::string> sortedRecorded = recorded;
    std::sort(sortedRecorded.begin(), sortedRecorded.end());
    EXPECT_EQ(std::adjacent_find(sortedRecorded.begin(), sortedRecorded.end()), sortedRecorded.end());
    for (const std::string& openid : recorded)
      EXPECT_NE(std::find(delivered.begin(), delivered.end(), openid), delivered.end()) << openid;
    EXPECT_GE(delivered.size(), lines.size());
    EXPECT_LE(delivered.size(), lines.size() + static_cast<std::size_t>(c.connections))
        << delivered.size() << " delivered, " << lines.size() << " on record";
    if (c.holdOne) {
      EXPECT_NE(std::find(delivered.begin(), delivered.end(), held), delivered.end());
      EXPECT_EQ(std::find(recorded.begin(), recorded.end(), held), recorded.end());
    }
    // Every message was marked as going out before it went: none delivered
    // is among those a continue would send to, and every follower is planned.
    const std::optional<account::RecordedPush> journal = account::ReadRecordedPush(RecordFiles()[0]);
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->recipients.size(), openids.size());
    std::set<std::string> toContinue;
    for (const std::size_t i : journal->ToContinue(false)) toContinue.insert(journal->recipients[i].openid);
    for (const std::string& openid : delivered) EXPECT_EQ(toContinue.count(openid), 0u) << openid;
    // Each follower accepted on record, or going out when killed (at most a
    // message a connection), or never started.
    EXPECT_EQ(recorded.size() + journal->summary.noReply + toContinue.size(), openids.size());
    EXPECT_LE(journal->summary.noReply, static_cast<std::size_t>(c.connections));
    std::remove(SettingsFile::Path().c_str());
    test::RemoveTree(RecordFolder());
  }
}

}  // namespace
}  // namespace tplpush

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const tplpush::test::PushConfirmer confirmer;
  if (argc > 1 && std::string(argv[1]) == "--push-child") return tplpush::RunPushChild();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
