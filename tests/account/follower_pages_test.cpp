// The follower list through the real window against a sandbox platform on
// 127.0.0.1: every page of the list, the count and its label, and what a
// failure leaves in place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>

#include "account/failure_text.h"
#include "app/main_window.h"
#include "app/qt_text.h"
#include "app/report_list_view.h"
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

// Runs on every pump of a request, besides the window's events.
std::function<void()>* g_duringRequests = nullptr;

// Every openid of the sandbox's account, read page by page with a plain client.
std::vector<std::string> AllOpenids(const test::SandboxProcess& sandbox, const std::string& token) {
  // Reads the list the way the window should: the first request has no next_openid, and each later
  // request carries the last openid of the page before.
  std::vector<std::string> openids;
  std::string next;
  for (;;) {
    std::string url = sandbox.BaseUrl() + "/cgi-bin/user/get?access_token=" + token;
    if (!next.empty()) url += "&next_openid=" + next;
    const auto page = nlohmann::json::parse(test::HttpGet(url, sandbox.ClientOptions()).body);
    // A reply without "data" ends the loop. This is how both an empty account and the end of the
    // list stop it.
    if (!page.contains("data")) break;
    for (const auto& openid : page["data"]["openid"]) openids.push_back(openid.get<std::string>());
    next = page.value("next_openid", "");
  }
  return openids;
}

// Each test removes the settings file before and after it runs, so one test's server address and
// CA file never reach the next.
class FollowerPages : public testing::Test {
 protected:
  void SetUp() override { std::remove(SettingsFile::Path().c_str()); }
  // The hook is cleared before the window goes. Otherwise a lambda holding a finished test's
  // locals, such as its sandbox, could run during a later pump.
  void TearDown() override {
    *g_duringRequests = nullptr;
    w_.reset();
    std::remove(SettingsFile::Path().c_str());
  }

  // Points the window's calls at the sandbox, then fetches a real token and types it into the
  // token box as a user would.
  void Open(const test::SandboxProcess& sandbox) {
    SettingsFile::Write("Server", "api", sandbox.BaseUrl());
    SettingsFile::Write("Server", "ca", sandbox.CaFile());
    w_ = test::OpenWiredWindow();
    token_ = sandbox.FetchToken();
    app::WriteEdit(w_->编辑框_token, token_);
  }
  void ClickLoad() {
    // Hidden first, so BalloonShown afterwards speaks only of this click.
    test::HideBalloon();
    QTest::mouseClick(w_->按钮_获取openid列表, Qt::LeftButton);
  }
  int Rows() const { return app::ListRowCount(w_->超级列表框1); }
  Text Cell(int row, int column) const { return app::ListCell(w_->超级列表框1, row, column); }
  std::vector<std::string> Queries(const test::SandboxProcess& sandbox) const {
    std::vector<std::string> queries;
    for (const auto& r : sandbox.Requests("/cgi-bin/user/get"))
      queries.push_back(r["query"].get<std::string>());
    return queries;
  }
  // The count label shows its caption whole, "个" keeps its gap after it.
  void ExpectCountLooksRight() const {
    const QLabel* count = w_->标签_粉丝总数;
    EXPECT_GE(count->width(), count->fontMetrics().horizontalAdvance(count->text()));
    EXPECT_GE(count->width(), 24);
    EXPECT_EQ(count->geometry().topLeft(), QPoint(67, 179));
    EXPECT_EQ(w_->标签13->x(), count->x() + count->width() + 4);
    EXPECT_EQ(w_->标签13->y(), 178);
  }
  // The number column shows the last row's number whole beside the check box.
  void ExpectNumbersFit() const {
    const app::ReportListView* list = w_->超级列表框1;
    const int last = list->rowCount();
    // Measures the widest number, which is the last row's. An empty list still measures "1", and
    // the column never drops below 50. With 25000 rows, the width needed is the check box plus the
    // width of "25000".
    const QString number = QString::number(std::max(last, 1));
    const int needed = list->checkBoxRect(0).width() + list->fontMetrics().horizontalAdvance(number);
    EXPECT_GE(list->columnWidth(0), std::max(50, needed)) << last;
  }

  std::unique_ptr<MainWindow> w_;
  std::string token_;
};

TEST_F(FollowerPages, EveryPageInOrderOnce) {
  const struct {
    int followers;
    int requests;  // the list ends at the total, or at an empty page
  } cases[] = {{0, 1}, {1, 1}, {10000, 1}, {10001, 2}, {25000, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.followers);
    test::SandboxProcess sandbox;
    ASSERT_TRUE(sandbox.Start({"--followers", std::to_string(c.followers)})) << sandbox.Error();
    Open(sandbox);
    const std::vector<std::string> expected = AllOpenids(sandbox, token_);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(c.followers));
    // Reset after the plain client's reads, so Queries counts only the window's own requests.
    ASSERT_TRUE(sandbox.Reset());

    ClickLoad();
    ASSERT_EQ(Rows(), c.followers);
    // Holding every openid in a set proves none was loaded twice, for example by asking for a page
    // again.
    std::set<Text> distinct;
    for (int row = 0; row < c.followers; ++row) {
      ASSERT_EQ(Cell(row, 0), std::to_string(row + 1));
      ASSERT_EQ(Cell(row, 1), expected[static_cast<std::size_t>(row)]);
      distinct.insert(Cell(row, 1));
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(c.followers));
    EXPECT_EQ(w_->标签_粉丝总数->text(), QString::number(c.followers));
    // The OPENID box receives the first openid, or stays empty when there are no followers.
    EXPECT_EQ(app::ReadEdit(w_->编辑框_OPENID), c.followers > 0 ? expected.front() : "");
    ExpectCountLooksRight();
    ExpectNumbersFit();

    // Each later page starts after the last openid of the page before.
    const std::vector<std::string> queries = Queries(sandbox);
    ASSERT_EQ(queries.size(), static_cast<std::size_t>(c.requests));
    for (std::size_t page = 1; page < queries.size(); ++page) {
      // Page p must begin after openid p × 10000 − 1. For example, the third request (page 2)
      // carries expected[19999].
      EXPECT_EQ(queries[page], "access_token=" + token_ + "&next_openid=" + expected[page * 10000 - 1]);
    }
    EXPECT_FALSE(test::BalloonShown());

    // A second click gives the same rows again, never twice.
    ClickLoad();
    // The row count stays the same, so a second load replaces the rows instead of adding to them.
    EXPECT_EQ(Rows(), c.followers);
    // The window is destroyed before this iteration's sandbox goes out of scope. The next
    // iteration opens a fresh one.
    w_.reset();
  }
}

TEST_F(FollowerPages, AnErrorOnALaterPageKeepsTheRowsLoaded) {
  test::SandboxProcess sandbox;
  ASSERT_TRUE(sandbox.Start({"--followers", "25000"})) << sandbox.Error();
  Open(sandbox);
  const std::vector<std::string> expected = AllOpenids(sandbox, token_);
  ASSERT_TRUE(sandbox.Reset());
  // The token dies once the first page has been asked for: the second is refused.
  bool expired = false;
  *g_duringRequests = [&] {
    if (!expired && sandbox.Stats().value("user_get_calls", 0) >= 1) expired = sandbox.ExpireTokens();
  };
  ClickLoad();
  ASSERT_TRUE(expired);
  // Two requests: the first page succeeded and the refused second ended the load, with no third
  // attempt.
  ASSERT_EQ(Queries(sandbox).size(), 2u);
  // The first page's 10000 rows and its count stay in place rather than being cleared or showing
  // 25000.
  ASSERT_EQ(Rows(), 10000);
  EXPECT_EQ(Cell(9999, 1), expected[9999]);
  EXPECT_EQ(w_->标签_粉丝总数->text(), "10000");
  ExpectCountLooksRight();
  EXPECT_TRUE(test::BalloonShown());
  EXPECT_TRUE(test::BalloonText().contains("40001")) << test::BalloonText().toStdString();
}

TEST_F(FollowerPages, AFailedListKeepsRowsTicksAndRemarks) {
  test::SandboxProcess sandbox;
  ASSERT_TRUE(sandbox.Start({"--followers", "36"})) << sandbox.Error();
  Open(sandbox);
  ClickLoad();
  ASSERT_EQ(Rows(), 36);
  auto* list = w_->超级列表框1;
  // A tick on row 2 and two edited cells on row 1 stand for user work. A failed load must leave
  // them exactly as they were.
  app::ListSetCheck(list, 2, 1);
  app::ListSetCell(list, 1, 2, "remark");
  app::ListSetCell(list, 1, 3, "ok");
  // Captures every cell in all kColumnCount columns, each row's tick, the count label and the
  // OPENID box, so any change a failure makes shows up as a difference.
  const auto snapshot = [&] {
    std::vector<Text> cells;
    for (int row = 0; row < Rows(); ++row) {
      for (int column = 0; column < app::ReportListView::kColumnCount; ++column)
        cells.push_back(Cell(row, column));
      cells.push_back(std::to_string(app::ListCheck(list, row)));
    }
    cells.push_back(app::ToText(w_->标签_粉丝总数->text()));
    cells.push_back(app::ReadEdit(w_->编辑框_OPENID));
    return cells;
  };
  const std::vector<Text> before = snapshot();

  const struct {
    const char* name;
    std::string api;
    std::string token;
    std::string balloon;  // empty: the platform's refusal, naming its errcode
  } cases[] = {
      {"token refused", sandbox.BaseUrl(), "not-a-token", ""},
      {"no reply", "http://127.0.0.1:1", token_,
       app::ToQString(account::DescribeNoReply("http://127.0.0.1:1/cgi-bin/user/get",
                                               http::RequestFailure::kUnreachable,
                                               text::Literal("711 发送请求失败!")))
           .toStdString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The api setting changes while the window is open. Each case therefore depends on the load
    // reading the setting at every click.
    SettingsFile::Write("Server", "api", c.api);
    app::WriteEdit(w_->编辑框_token, c.token);
    ClickLoad();
    EXPECT_EQ(snapshot(), before);
    ASSERT_TRUE(test::BalloonShown());
    if (c.balloon.empty()) {
      EXPECT_TRUE(test::BalloonText().contains("40001")) << test::BalloonText().toStdString();
    } else {
      EXPECT_EQ(test::BalloonText().toStdString(), c.balloon);
    }
  }
}

}  // namespace
}  // namespace tplpush

int main(int argc, char** argv) {
  // The QApplication must exist before any test creates a widget.
  QApplication application(argc, argv);
  // The hook lives in main so it outlives every test. Tests reach it only through
  // g_duringRequests.
  std::function<void()> duringRequests;
  tplpush::g_duringRequests = &duringRequests;
  // Every pump during a request first handles Qt events, then runs whatever hook the current test
  // has set.
  tplpush::http::SetMessagePump([&duringRequests] {
    QCoreApplication::processEvents();
    if (duringRequests) duringRequests();
  });
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
