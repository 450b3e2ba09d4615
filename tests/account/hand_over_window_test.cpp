// One window per settings folder, through the real program: the window is
// made and wired as at startup and claims its settings folder; `tplpush`
// started again on the same folder (a second process) hands it a file or
// only brings it to the front, and ends. A file handed over while a handler
// runs (the push's confirmation, then the push) waits until the push is
// over: the list never changes under it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDialog>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "account/handlers.h"
#include "account/wiring.h"
#include "app/application.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "app/main_window_port.h"
#include "app/request_pumps.h"
#include "app/single_window.h"
#include "app/window_ops.h"
#include "store/settings_file.h"
#include "tests/support/child_process.h"
#include "tests/support/push_confirmer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_fixture.h"
#include "text/encoding.h"

namespace tplpush {
namespace {

using app::MainWindow;
using store::SettingsFile;

// The followers of the file handed over.
const std::vector<std::string> kFileOpenids = {"oFileFollower000000000000001", "oFileFollower000000000000002",
                                               "oFileFollower000000000000003"};

// The settings file the program at TPLPUSH_PROGRAM starts on: beside it.
std::string ProgramSettings() {
  return (std::filesystem::path(TPLPUSH_PROGRAM).parent_path() / "set.ini").string();
}

class HandOverWindow : public test::WindowTest {
 protected:
  static void SetUpTestSuite() {
    StartPlatform(test::PlatformSetup().SandboxArgs({"--followers", "8", "--latency-ms", "10"}).NoRelay());
    // Sockets in a runtime folder of the suite's own: no other test's
    // window on the program's folder can answer.
    runtime_ = new test::TempDir("tplpush-runtime");
    ::setenv("XDG_RUNTIME_DIR", runtime_->Path().c_str(), 1);
  }
  static void TearDownTestSuite() {
    ::unsetenv("XDG_RUNTIME_DIR");
    delete runtime_;
    WindowTest::TearDownTestSuite();
  }

  void SetUp() override {
    ASSERT_TRUE(sandbox_->Reset());
    std::remove(SettingsFile::Path().c_str());
    SettingsFile::Write("Server", "api", sandbox_->BaseUrl());
    SettingsFile::Write("Server", "relay", sandbox_->BaseUrl());
    SettingsFile::Write("Server", "ca", sandbox_->CaFile());
    w_ = std::make_unique<MainWindow>();
    handlers_ = account::MakeHandlers(std::make_shared<app::MainWindowPort>(*w_));
    app::WireHandlers(*w_, handlers_);
    w_->show();
    // The window claims the program's settings folder, as main() does.
    claim_ = app::ClaimWindow(ProgramSettings(), "");
    ASSERT_FALSE(claim_.exitCode) << claim_.said.toStdString();
    ASSERT_TRUE(claim_.server);
    app::ServeWindow(*claim_.server, *w_, handlers_.importFile,
                     *static_cast<app::Application*>(QCoreApplication::instance()));
    csv_ = dir_->File("名单.csv", "openid,姓名\r\n" + kFileOpenids[0] + ",张三\r\n" + kFileOpenids[1] +
                                      ",李四\r\n" + kFileOpenids[2] + ",王五\r\n");
  }
  void TearDown() override {
    claim_ = {};
    WindowTest::TearDown();
  }

  // `tplpush` with `args`, started again on the window's settings folder.
  static void StartAgain(test::ChildProcess& child, const std::vector<std::string>& args) {
    ASSERT_TRUE(child.Start(TPLPUSH_PROGRAM, args));
  }
  // Its exit code once it ends, the window handling its events meanwhile;
  // -1 when it did not end in time (it then made a window of its own).
  static int ExitCode(test::ChildProcess& child) {
    if (!QTest::qWaitFor([&] { return !child.Running(); }, 20000)) return -1;
    return child.Stop();
  }

  std::vector<std::string> ListOpenids() const {
    std::vector<std::string> openids;
    for (int row = 0; row < app::ListRowCount(w_->超级列表框1); ++row)
      openids.push_back(app::ListCell(w_->超级列表框1, row, 1));
    return openids;
  }

  static test::TempDir* runtime_;
  account::Handlers handlers_;
  app::WindowClaim claim_;
  std::string csv_;
};

test::TempDir* HandOverWindow::runtime_ = nullptr;

TEST_F(HandOverWindow, ASecondStartHandsItsFileOverAndEnds) {
  w_->showMinimized();
  {
    test::ChildProcess second;
    StartAgain(second, {csv_});
    EXPECT_EQ(ExitCode(second), 0);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return ListOpenids().size() == 3; }, 5000));
  EXPECT_EQ(ListOpenids(), kFileOpenids);
  EXPECT_FALSE(w_->isMinimized());

  // Started with no file: the window comes to the front, the list stays.
  w_->showMinimized();
  {
    test::ChildProcess third;
    StartAgain(third, {});
    EXPECT_EQ(ExitCode(third), 0);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w_->isMinimized(); }, 5000));
  EXPECT_EQ(ListOpenids().size(), 3u);

  // The window gone (its server closed): the next start is the window.
  claim_ = {};
  test::ChildProcess fourth;
  StartAgain(fourth, {csv_});
  EXPECT_FALSE(QTest::qWaitFor([&] { return !fourth.Running(); }, 1500)) << "ended with " << fourth.Stop();
}

TEST_F(HandOverWindow, AFileHandedOverDuringAPushWaitsUntilItEnds) {
  // Six followers ticked, the third one's reply held: the push takes a while.
  const std::string token = sandbox_->FetchToken();
  const nlohmann::json list =
      nlohmann::json::parse(test::HttpGet(sandbox_->BaseUrl() + "/cgi-bin/user/get?access_token=" + token,
                                          sandbox_->ClientOptions())
                                .body);
  const std::vector<std::string> openids(list["data"]["openid"].begin(), list["data"]["openid"].begin() + 6);
  const nlohmann::json templates = nlohmann::json::parse(
      test::HttpGet(sandbox_->BaseUrl() + "/cgi-bin/template/get_all_private_template?access_token=" + token,
                    sandbox_->ClientOptions())
          .body);
  app::WriteEdit(w_->编辑框_appid, sandbox_->AppId());
  app::WriteEdit(w_->编辑框_AppSecret, sandbox_->AppSecret());
  app::WriteEdit(w_->编辑框_token, token);
  app::WriteEdit(w_->编辑框_模板ID, templates["template_list"][0]["template_id"].get<std::string>());
  for (std::size_t i = 0; i < openids.size(); ++i) {
    const int row = app::ListAppendRow(w_->超级列表框1);
    app::ListSetCell(w_->超级列表框1, row, 0, std::to_string(i + 1));
    app::ListSetCell(w_->超级列表框1, row, 1, openids[i]);
  }
  QTest::mouseClick(w_->选择框_全选, Qt::LeftButton);
  ASSERT_EQ(test::HttpPost(sandbox_->BaseUrl() + "/sandbox/hold_reply?ms=1500&openid=" + openids[2], "",
                           sandbox_->ClientOptions())
                .status,
            200);

  // While the confirmation shows, a second start hands over the file and
  // ends; the file waits through the question and through the whole push,
  // whose events the window handles all the while (and with them the
  // hand-over's look every 100 ms at whether it may come in).
  test::ChildProcess second;
  int endedWith = -1;
  std::vector<std::string> listWhenItEnded;
  std::size_t waitingWhenItEnded = 0;
  int looksDuringThePush = 0;
  bool swappedDuringThePush = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    ++looksDuringThePush;
    if (ListOpenids() != openids) swappedDuringThePush = true;
  });
  {
    const test::PushConfirmer confirmer([&](QDialog& dialog) {
      StartAgain(second, {csv_});
      endedWith = ExitCode(second);
      listWhenItEnded = ListOpenids();
      waitingWhenItEnded = claim_.server->Waiting();
      test::PushConfirmer::Push(dialog);
      watch.start(20);
    });
    QTest::mouseClick(w_->按钮_全部推送, Qt::LeftButton);
  }
  watch.stop();
  const std::size_t waitingAfterThePush = claim_.server->Waiting();
  EXPECT_EQ(endedWith, 0);
  EXPECT_EQ(listWhenItEnded, openids);
  EXPECT_EQ(waitingWhenItEnded, 1u);
  EXPECT_GT(looksDuringThePush, 10);
  EXPECT_FALSE(swappedDuringThePush);
  EXPECT_EQ(waitingAfterThePush, 1u);
  EXPECT_EQ(ListOpenids(), openids);
  // Every ticked follower of the push got its message, and only they.
  std::vector<std::string> sentTo;
  for (const std::string& body : sandbox_->Messages())
    sentTo.push_back(nlohmann::json::parse(body)["touser"]);
  std::sort(sentTo.begin(), sentTo.end());
  std::vector<std::string> expected = openids;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sentTo, expected);

  // The push over, the file comes in.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ListOpenids().size() == 3; }, 5000));
  EXPECT_EQ(ListOpenids(), kFileOpenids);
  EXPECT_EQ(claim_.server->Waiting(), 0u);
}

}  // namespace
}  // namespace tplpush

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  tplpush::app::Application application(argc, argv);
  tplpush::app::InstallRequestPumps();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
