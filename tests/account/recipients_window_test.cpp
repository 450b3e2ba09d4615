// Choosing the recipients through the real window against the sandbox
// platform: every follower's remark and tags after the list loads, the tag
// chooser and the search box narrowing the list, ticking all ticking only
// what is shown, and a file of followers becoming the list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "account/follower_import.h"
#include "account/operations.h"
#include "account/push_record.h"
#include "account/session.h"
#include "app/main_window.h"
#include "app/main_window_port.h"
#include "app/report_list_view.h"
#include "app/window_ops.h"
#include "store/settings_file.h"
#include "tests/support/list_rows.h"
#include "tests/support/push_confirmer.h"
#include "tests/support/window_fixture.h"
#include "text/encoding.h"

namespace tplpush {
namespace {

using store::SettingsFile;

constexpr char kAccount[] = R"(
"followers": [
  {"openid": "oAAAA1111111111111111111111a", "remark": "张三", "tagid_list": [2]},
  {"openid": "oBBBB2222222222222222222222b", "remark": "李四 VIP", "tagid_list": [2, 100]},
  {"openid": "oCCCC3333333333333333333333c", "tagid_list": [100]},
  {"openid": "oDDDD4444444444444444444444d", "remark": "王五"}],
"tags": [{"id": 2, "name": "星标组"}, {"id": 100, "name": "老客户"}, {"id": 7, "name": "空组"}],
"templates": [{"template_id": "TPL-ONE", "title": "发货通知"},
              {"template_id": "TPL-THING", "title": "订单通知",
               "content": "商品：{{thing1.DATA}}\n单号：{{character_string2.DATA}}"}])";

constexpr const char* kOpenids[] = {"oAAAA1111111111111111111111a", "oBBBB2222222222222222222222b",
                                    "oCCCC3333333333333333333333c", "oDDDD4444444444444444444444d"};

std::string Utf8(const Text& text) { return text::GbkToUtf8(text); }

class RecipientsWindow : public test::WindowTest {
 protected:
  static void SetUpTestSuite() { StartPlatform(test::PlatformSetup().Account(kAccount)); }

  void SetUp() override {
    FreshSettings(sandbox_->BaseUrl(), relay_->BaseUrl());
    SettingsFile::Write("Push", "connections", "4");
    OpenWindow();
    app::WriteEdit(w_->编辑框_token, sandbox_->FetchToken(kAppId, kAppSecret));
  }

  void Load() {
    QTest::mouseClick(w_->按钮_获取openid列表, Qt::LeftButton);
    ASSERT_EQ(app::ListRowCount(w_->超级列表框1), 4);
  }

  // The openids the list shows, in its order.
  std::vector<std::string> Shown() const {
    std::vector<std::string> shown;
    for (int row = 0; row < app::ListRowCount(w_->超级列表框1); ++row)
      shown.push_back(app::ListCell(w_->超级列表框1, row, 1));
    return shown;
  }
  std::vector<std::string> Ticked() const {
    std::vector<std::string> ticked;
    const account::Roster& roster = w_->超级列表框1->roster();
    for (const std::size_t i : roster.Ticked()) ticked.push_back(roster.at(i).openid);
    return ticked;
  }
  std::string Status() const { return w_->标签_状态->text().toStdString(); }
};

TEST_F(RecipientsWindow, EveryFollowersRemarkAndTagsComeWithTheList) {
  Load();
  const account::Roster& roster = w_->超级列表框1->roster();
  const struct {
    std::string remark;
    std::vector<long> tags;
    std::string tagsShown;
  } expected[] = {{"张三", {2}, "星标组"},
                  {"李四 VIP", {2, 100}, "星标组、老客户"},
                  {"", {100}, "老客户"},
                  {"王五", {}, ""}};
  // The 标签 column follows the designed ones while the account's tags are known.
  ASSERT_EQ(w_->超级列表框1->columnCount(), app::ReportListView::kColumnCount + 1);
  EXPECT_EQ(w_->超级列表框1->model()->headerData(4, Qt::Horizontal).toString().toStdString(), "标签");
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(roster.at(i).remark.has_value());
    EXPECT_EQ(Utf8(*roster.at(i).remark), expected[i].remark);
    EXPECT_EQ(Utf8(app::ListCell(w_->超级列表框1, static_cast<int>(i), 2)), expected[i].remark);
    EXPECT_EQ(roster.at(i).tagIds, expected[i].tags);
    EXPECT_EQ(Utf8(app::ListCell(w_->超级列表框1, static_cast<int>(i), 4)), expected[i].tagsShown);
  }
  EXPECT_EQ(Status(), "备注和标签 4/4");
  EXPECT_EQ(sandbox_->Requests("/cgi-bin/user/info/batchget").size(), 1u);

  const QComboBox* tags = w_->组合框_标签;
  const std::vector<std::string> items = {"全部粉丝", "星标组 (2)", "老客户 (2)", "空组 (0)", "多个标签…"};
  ASSERT_EQ(tags->count(), static_cast<int>(items.size()));
  for (int i = 0; i < tags->count(); ++i) EXPECT_EQ(tags->itemText(i).toStdString(), items[i]);
  EXPECT_EQ(tags->currentIndex(), 0);
}

// A batch the platform refuses leaves its followers without a remark and is
// said once; the other batches are written.
TEST_F(RecipientsWindow, AFailedBatchIsSaidOnceAndTheOthersAreWritten) {
  app::MainWindowPort port(*w_);
  account::Session session;
  // 100 followers the platform does not know, then one it knows.
  test::AppendFollowerRows(w_->超级列表框1, 100, "oNobody");
  app::ListSetCell(w_->超级列表框1, app::ListAppendRow(w_->超级列表框1), 1, kOpenids[0]);
  account::FetchRemarksForAll(port, session);
  const account::Roster& roster = w_->超级列表框1->roster();
  EXPECT_FALSE(roster.at(0).remark.has_value());
  EXPECT_FALSE(roster.at(99).remark.has_value());
  ASSERT_TRUE(roster.at(100).remark.has_value());
  EXPECT_EQ(Utf8(*roster.at(100).remark), "张三");
  EXPECT_EQ(Status().rfind("备注和标签未取到：100个粉丝，", 0), 0u) << Status();
}

TEST_F(RecipientsWindow, ATagAndTheSearchTextNarrowTheListAndTickAllTicksOnlyThem) {
  Load();
  struct Case {
    int tag;  // item of 组合框_标签
    std::string search;
    std::vector<int> shown;  // of kOpenids
  } cases[] = {
      {0, "", {0, 1, 2, 3}}, {1, "", {0, 1}},     {2, "", {1, 2}}, {3, "", {}}, {0, "王五", {3}},  // a remark
      {0, "vip", {1}},                             // letters without case
      {0, "ODDDD", {3}},                           // an openid
      {0, "老客", {1, 2}},                         // a tag's name
      {1, "李", {1}},        {0, "  张三 ", {0}},  // blanks around it
      {0, "nobody", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tag) + " " + c.search);
    w_->组合框_标签->setCurrentIndex(c.tag);
    emit w_->组合框_标签->activated(c.tag);
    w_->编辑框_搜索->clear();
    for (const QChar ch : QString::fromStdString(c.search))  // typed one character at a time
      QTest::sendKeyEvent(QTest::Click, w_->编辑框_搜索, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    std::vector<std::string> expected;
    for (const int i : c.shown) expected.push_back(kOpenids[i]);
    EXPECT_EQ(Shown(), expected);

    // 全部推送 ticks what is shown and nothing else; unticking it unticks them.
    w_->超级列表框1->roster().TickAll(false);
    QTest::mouseClick(w_->选择框_全选, Qt::LeftButton);
    // With no row shown there is nothing to tick, and the box stays unticked.
    ASSERT_EQ(w_->选择框_全选->isChecked(), !expected.empty());
    EXPECT_EQ(Ticked(), expected);
    app::ListSetCheck(w_->超级列表框1, 0, 1);
    QTest::mouseClick(w_->选择框_全选, Qt::LeftButton);
    EXPECT_TRUE(Ticked().empty());
  }
}

// "多个标签…" asks for a choice of several tags; the list then shows the
// followers it lets through, the chooser says the choice in words, and a
// cancelled dialog leaves the choice before it.
TEST_F(RecipientsWindow, SeveralTagsChosenInTheDialogNarrowTheList) {
  Load();
  QComboBox* tags = w_->组合框_标签;
  // Answers the dialog: each tag's wish by its name ("" leaves it), then OK or cancel.
  const auto choose = [&](std::map<std::string, std::string> wishes, bool ok) {
    QTimer::singleShot(0, [wishes, ok] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->objectName(), QStringLiteral(u"多个标签"));
      for (const auto& [tag, wish] : wishes) {
        auto* want = dialog->findChild<QComboBox*>(QStringLiteral(u"条件_") + QString::fromStdString(tag));
        ASSERT_NE(want, nullptr) << tag;
        want->setCurrentText(QString::fromStdString(wish));
      }
      if (ok)
        dialog->accept();
      else
        dialog->reject();
    });
    const int ask = tags->count() - 1;  // "多个标签…" stays last
    ASSERT_EQ(tags->itemText(ask).toStdString(), "多个标签…");
    tags->setCurrentIndex(ask);
    emit tags->activated(ask);
  };
  choose({{"星标组", "都要有"}, {"老客户", "不要有"}}, true);
  EXPECT_EQ(Shown(), std::vector<std::string>{kOpenids[0]});
  EXPECT_EQ(tags->currentText().toStdString(), "星标组，不含老客户");

  choose({{"星标组", "有其一"}, {"老客户", "有其一"}}, true);
  EXPECT_EQ(Shown(), (std::vector<std::string>{kOpenids[0], kOpenids[1], kOpenids[2]}));
  EXPECT_EQ(tags->currentText().toStdString(), "星标组或老客户");

  choose({{"星标组", "不要有"}}, false);  // cancelled
  EXPECT_EQ(Shown(), (std::vector<std::string>{kOpenids[0], kOpenids[1], kOpenids[2]}));
  EXPECT_EQ(tags->currentText().toStdString(), "星标组或老客户");

  // A tag alone again, and back to the choice made, which the chooser keeps.
  tags->setCurrentIndex(1);
  emit tags->activated(1);
  EXPECT_EQ(Shown(), (std::vector<std::string>{kOpenids[0], kOpenids[1]}));
  const int several = tags->findText(QStringLiteral(u"星标组或老客户"));
  ASSERT_GT(several, 0);
  tags->setCurrentIndex(several);
  emit tags->activated(several);
  EXPECT_EQ(Shown().size(), 3u);

  // Nothing wished for is every follower.
  choose({{"星标组", "—"}, {"老客户", "—"}}, true);
  EXPECT_EQ(Shown().size(), 4u);
  EXPECT_EQ(tags->currentIndex(), 0);
}

// 选择框_全选 follows the ticks whatever changes them: ticked when every row
// shown is (and one is shown), partly ticked when some are, unticked when
// none is; the push button shown goes with it. Only a click on the box ticks
// or unticks rows through it: the rows shown, all ticked from an unticked
// box, all unticked from any other.
TEST_F(RecipientsWindow, TheTickAllBoxFollowsTheTicksWhateverChangesThem) {
  app::MainWindowPort port(*w_);
  app::WriteEdit(w_->编辑框_模板ID, "TPL-ONE");
  const auto clickRow = [this](int row) {
    QTest::mouseClick(w_->超级列表框1->viewport(), Qt::LeftButton, {},
                      w_->超级列表框1->checkBoxRect(row).center());
  };
  const auto clickBox = [this] { QTest::mouseClick(w_->选择框_全选, Qt::LeftButton); };
  const auto chooseTag = [this](int item) {
    w_->组合框_标签->setCurrentIndex(item);
    emit w_->组合框_标签->activated(item);
  };
  const auto search = [this](const char* text) {  // typed over what the box holds
    QTest::keyClick(w_->编辑框_搜索, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w_->编辑框_搜索, Qt::Key_Delete);
    QTest::keyClicks(w_->编辑框_搜索, QString::fromUtf8(text));
  };
  const auto a = kOpenids[0], b = kOpenids[1], c = kOpenids[2], d = kOpenids[3];
  const std::string imported = "oEEEE5555555555555555555555e";
  const struct {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> ticked;
    Qt::CheckState box;
  } steps[] = {
      {"the list loaded", [&] { Load(); }, {}, Qt::Unchecked},
      {"全部推送 clicked", clickBox, {a, b, c, d}, Qt::Checked},
      {"a row unticked by hand", [&] { clickRow(2); }, {a, b, d}, Qt::PartiallyChecked},
      {"ticked again", [&] { clickRow(2); }, {a, b, c, d}, Qt::Checked},
      {"the list loaded again", [&] { Load(); }, {}, Qt::Unchecked},
      {"two rows ticked by hand",
       [&] {
         clickRow(0);
         clickRow(1);
       },
       {a, b},
       Qt::PartiallyChecked},
      {"a tag whose followers are the two", [&] { chooseTag(1); }, {a, b}, Qt::Checked},
      {"a tag with one of them", [&] { chooseTag(2); }, {a, b}, Qt::PartiallyChecked},
      {"全部推送 clicked while partly ticked: the rows shown unticked", clickBox, {a}, Qt::Unchecked},
      {"全部推送 clicked again: the rows shown ticked", clickBox, {a, b, c}, Qt::Checked},
      {"a tag without followers", [&] { chooseTag(3); }, {a, b, c}, Qt::Unchecked},
      {"全部推送 clicked with no row shown", clickBox, {a, b, c}, Qt::Unchecked},
      {"every follower shown", [&] { chooseTag(0); }, {a, b, c}, Qt::PartiallyChecked},
      {"the program ticks the last",
       [&] { app::ListSetCheck(w_->超级列表框1, 3, 1); },
       {a, b, c, d},
       Qt::Checked},
      {"the roster unticks one",
       [&] { w_->超级列表框1->roster().SetTicked(3, false); },
       {a, b, c},
       Qt::PartiallyChecked},
      {"a push to all, every message accepted",
       [&] { QTest::mouseClick(w_->按钮_全部推送, Qt::LeftButton); },
       {},
       Qt::Unchecked},
      {"a file imported",
       [&] {
         account::ImportFollowers(
             port, account::Session{},
             dir_->File("ticks.csv", "openid\n" + std::string(b) + "\n" + imported + "\n"));
       },
       {b, imported},
       Qt::Checked},
      {"the account's list loaded", [&] { Load(); }, {}, Qt::Unchecked},
      {"the followers a push did not reach ticked",
       [&] {
         account::PushRecord record = account::PushRecord::ForPush(
             account::PushRecordFolder(SettingsFile::Path()), std::time(nullptr) + 86400, "", "TPL-ONE", 4);
         ASSERT_TRUE(record.ok());
         for (const auto& [openid, outcome] :
              {std::pair(a, "成功"), std::pair(b, "被拒绝"), std::pair(c, "成功"), std::pair(d, "未发送")})
           ASSERT_TRUE(record.Append({.time = account::RecordTimeNow(),
                                      .openid = openid,
                                      .templateId = "TPL-ONE",
                                      .outcome = text::Utf8ToGbk(outcome)}));
         w_->选择夹1->setCurrentIndex(4);
         QTest::mouseClick(w_->按钮_勾选未成功, Qt::LeftButton);
         w_->选择夹1->setCurrentIndex(0);
       },
       {b, d},
       Qt::PartiallyChecked},
      {"a search that shows one of them", [&] { search("vip"); }, {b, d}, Qt::Checked},
      {"the search cleared", [&] { search(""); }, {b, d}, Qt::PartiallyChecked},
      {"全部推送 clicked while partly ticked", clickBox, {}, Qt::Unchecked},
      {"全部推送 clicked", clickBox, {a, b, c, d}, Qt::Checked},
      {"the list emptied", [&] { app::ListClear(w_->超级列表框1); }, {}, Qt::Unchecked},
      {"全部推送 clicked on an empty list", clickBox, {}, Qt::Unchecked},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(Ticked(), step.ticked);
    EXPECT_EQ(w_->选择框_全选->checkState(), step.box);
    // The buttons as a click on the box would show them.
    EXPECT_EQ(w_->选择框_全选->isChecked(), step.box != Qt::Unchecked);
    EXPECT_EQ(w_->按钮_全部推送->isHidden(), step.box == Qt::Unchecked);
    EXPECT_EQ(w_->按钮_推送单条模板消息->isHidden(), step.box != Qt::Unchecked);
  }
}

// The report dialog an import opens: its text, read and the dialog closed
// as soon as it shows.
class ReportReader : public QObject {
 public:
  void Arm() {
    QTimer::singleShot(0, this, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return Arm();
      text = box->text().toStdString();
      saveAll = box->findChild<QPushButton*>(QStringLiteral(u"按钮_保存全部问题")) != nullptr;
      scrolls = box->findChild<QScrollArea*>(QStringLiteral(u"滚动_报告")) != nullptr;
      fitsScreen = box->height() <= box->screen()->availableGeometry().height();
      if (const QByteArray shot = qgetenv("TPLPUSH_REPORT_SHOT"); !shot.isEmpty()) box->grab().save(shot);
      box->accept();
    });
  }
  std::string text;
  bool saveAll = false;
  bool scrolls = false;     // the text in a scrolling area
  bool fitsScreen = false;  // the box, buttons and all, as tall as the screen at most
};

// A file of many bad rows: the report lists the first twenty and says how
// many more there are, and offers to write them all to a file.
TEST_F(RecipientsWindow, ManyBadRowsAreListedTwentyAtMost) {
  std::string csv = "openid,单号\r\n";
  for (int row = 0; row < 25; ++row) csv += "bad-" + std::to_string(row) + ",A\r\n";
  csv += "oEEEE5555555555555555555555e,B\r\n";
  app::MainWindowPort port(*w_);
  ReportReader report;
  report.Arm();
  account::ImportFollowers(port, account::Session{}, dir_->File("many.csv", csv));
  EXPECT_NE(report.text.find("以下25行未导入"), std::string::npos) << report.text;
  EXPECT_NE(report.text.find("第21行：openid 格式不对（bad-19）"), std::string::npos) << report.text;
  EXPECT_EQ(report.text.find("bad-20"), std::string::npos) << report.text;
  EXPECT_NE(report.text.find("……另有5行"), std::string::npos) << report.text;
  EXPECT_TRUE(report.saveAll);
  EXPECT_TRUE(report.scrolls);
  EXPECT_TRUE(report.fitsScreen);
  EXPECT_EQ(app::ListRowCount(w_->超级列表框1), 1);
}

TEST_F(RecipientsWindow, AnImportedFileBecomesTheListAndItsBadRowsAreReported) {
  Load();
  const std::string csv =
      "姓名,OpenID,单号\r\n"
      "赵一,oEEEE5555555555555555555555e,A-1\r\n"
      "\"钱二, 北京\",oFFFF6666666666666666666666f,\"A-2\"\r\n"
      "孙三,,A-3\r\n"
      "李四,not an openid,A-4\r\n"
      "周五,oEEEE5555555555555555555555e,A-5\r\n";
  const std::string path = dir_->File("名单.csv", csv);
  app::MainWindowPort port(*w_);
  ReportReader report;
  report.Arm();
  account::ImportFollowers(port, account::Session{}, path);

  EXPECT_EQ(Shown(),
            (std::vector<std::string>{"oEEEE5555555555555555555555e", "oFFFF6666666666666666666666f"}));
  EXPECT_EQ(Ticked(), Shown());
  const account::Roster& roster = w_->超级列表框1->roster();
  ASSERT_EQ(roster.ValueNames().size(), 2u);
  EXPECT_EQ(Utf8(roster.ValueNames()[0]), "姓名");
  EXPECT_EQ(Utf8(roster.ValueNames()[1]), "单号");
  EXPECT_EQ(Utf8(roster.at(1).values[0]), "钱二, 北京");
  EXPECT_EQ(Utf8(roster.at(1).values[1]), "A-2");
  // The values, then the tags the account's list named.
  EXPECT_EQ(w_->超级列表框1->columnCount(), app::ReportListView::kColumnCount + 3);
  EXPECT_EQ(w_->标签_粉丝总数->text().toStdString(), "2");

  for (const char* line : {"以下3行未导入", "第4行：没有 openid", "第5行：openid 格式不对（not an openid）",
                           "第6行：openid 与第2行重复（oEEEE5555555555555555555555e）"})
    EXPECT_NE(report.text.find(line), std::string::npos) << report.text;
  EXPECT_FALSE(report.saveAll) << "every problem is listed: nothing more to save";

  // The account's followers come back with the list.
  Load();
  EXPECT_TRUE(roster.ValueNames().empty());
  EXPECT_EQ(w_->超级列表框1->columnCount(), app::ReportListView::kColumnCount + 1);
}

// "导出…" writes the followers the list shows, with their remarks, tag
// names and values, every cell as text; read back with the tool's own reader.
TEST_F(RecipientsWindow, AnExportHoldsTheFollowersShownWithTheirRemarksTagsAndValues) {
  Load();
  account::Session session;
  session.tagNames = {{2, text::Utf8ToGbk("星标组")}, {100, text::Utf8ToGbk("老客户")}};
  app::MainWindowPort port(*w_);
  app::WriteEdit(w_->编辑框_搜索, text::Utf8ToGbk("老客户"));
  account::OnFollowerFilterChanged(port, session);
  ReportReader said;
  said.Arm();
  account::ExportFollowers(port, session, dir_->Path("shown.xlsx"));
  EXPECT_EQ(said.text, "已导出2个粉丝到 " + dir_->Path("shown.xlsx"));
  account::FollowerFile shown = account::ImportFollowerFile(dir_->Path("shown.xlsx"));
  ASSERT_FALSE(shown.error) << Utf8(*shown.error);
  ASSERT_EQ(shown.valueColumns.size(), 2u);
  EXPECT_EQ(Utf8(shown.valueColumns[0]), "备注");
  EXPECT_EQ(Utf8(shown.valueColumns[1]), "标签");
  ASSERT_EQ(shown.followers.size(), 2u);
  EXPECT_EQ(shown.followers[0].openid, kOpenids[1]);
  EXPECT_EQ(Utf8(shown.followers[0].values[0]), "李四 VIP");
  EXPECT_EQ(Utf8(shown.followers[0].values[1]), "星标组、老客户");
  EXPECT_EQ(shown.followers[1].openid, kOpenids[2]);
  EXPECT_EQ(Utf8(shown.followers[1].values[0]), "");
  EXPECT_EQ(Utf8(shown.followers[1].values[1]), "老客户");

  // An imported file's values go out as they came in, in either kind of file.
  app::WriteEdit(w_->编辑框_搜索, "");
  ReportReader none;
  none.Arm();
  account::ImportFollowers(port, session,
                           dir_->File("values.csv",
                                      "openid,单号,说明\r\n"
                                      "oAAAA1111111111111111111111a,007,\"张三, \"\"老\"\"客户\"\r\n"
                                      "oBBBB2222222222222222222222b,=1+1,12345678901234567890\r\n"));
  for (const char* name : {"values.xlsx", "values.csv"}) {
    SCOPED_TRACE(name);
    ReportReader done;
    done.Arm();
    account::ExportFollowers(port, session, dir_->Path(name));
    const account::FollowerFile back = account::ImportFollowerFile(dir_->Path(name));
    ASSERT_FALSE(back.error) << Utf8(*back.error);
    ASSERT_EQ(back.valueColumns.size(), 4u);
    EXPECT_EQ(Utf8(back.valueColumns[2]), "单号");
    ASSERT_EQ(back.followers.size(), 2u);
    EXPECT_EQ(Utf8(back.followers[0].values[2]), "007");
    EXPECT_EQ(Utf8(back.followers[0].values[3]), "张三, \"老\"客户");
    // A CSV keeps spreadsheets from running a value as a formula.
    EXPECT_EQ(Utf8(back.followers[1].values[2]), name[7] == 'x' ? "=1+1" : "'=1+1");
    EXPECT_EQ(Utf8(back.followers[1].values[3]), "12345678901234567890");
  }
}

// Without a column named openid the window lists the first row's columns to
// choose from, and the file is read with the one chosen; a row that cannot
// be read is reported with its line and joins no other.
TEST_F(RecipientsWindow, TheOpenidColumnCanBeChosenWhenNoneIsNamedSo) {
  const std::string csv =
      "微信号,姓名,单号\r\n"
      "oEEEE5555555555555555555555e,赵一,A-1\r\n"
      "oFFFF6666666666666666666666f,\"钱二\"x,A-2\r\n"
      "oGGGG7777777777777777777777g,孙三,A-3\r\n";
  const std::string path = dir_->File("无openid.csv", csv);
  app::MainWindowPort port(*w_);
  std::vector<std::string> listed;
  ReportReader report;
  QTimer::singleShot(0, w_.get(), [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral(u"列表_列"));
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->count(); ++i) listed.push_back(list->item(i)->text().toStdString());
    list->setCurrentRow(0);
    report.Arm();
    dialog->accept();
  });
  account::ImportFollowers(port, account::Session{}, path);
  EXPECT_EQ(listed, (std::vector<std::string>{"A 列：微信号", "B 列：姓名", "C 列：单号"}));
  EXPECT_EQ(Shown(),
            (std::vector<std::string>{"oEEEE5555555555555555555555e", "oGGGG7777777777777777777777g"}));
  EXPECT_NE(report.text.find("第3行（oFFFF6666666666666666666666f）：B 列（第2列）“姓名”的引号不成对"),
            std::string::npos)
      << report.text;
}

TEST_F(RecipientsWindow, AFileThatCannotBeReadChangesNothing) {
  Load();
  ReportReader report;
  report.Arm();
  app::MainWindowPort port(*w_);
  account::ImportFollowers(port, account::Session{}, dir_->Path("no such file.csv"));
  EXPECT_FALSE(report.text.empty());
  EXPECT_EQ(app::ListRowCount(w_->超级列表框1), 4);
}

// The boxes of page 功能 with placeholders, and a push to every follower of
// an imported file: each message carries its follower's own values.
class PersonalPush : public RecipientsWindow {
 protected:
  void Import(const std::string& csv) {
    app::MainWindowPort port(*w_);
    account::ImportFollowers(port, account::Session{}, dir_->File("values.csv", csv));
    ASSERT_GT(app::ListRowCount(w_->超级列表框1), 0);
  }
  void WriteBoxes() {
    app::WriteEdit(w_->编辑框_模板ID, "TPL-ONE");
    app::WriteEdit(w_->编辑框_跳转URL, text::Utf8ToGbk("https://example.org/o/${单号}"));
    app::WriteEdit(w_->编辑框_主题, text::Utf8ToGbk("${姓名}您好"));
    app::WriteEdit(w_->编辑框_变量1, text::Utf8ToGbk("${单号}"));
    app::WriteEdit(w_->编辑框_变量2, text::Utf8ToGbk("第${序号}个 $${x}"));
    app::WriteEdit(w_->编辑框_变量3, "");
    app::WriteEdit(w_->编辑框_变量4, "");
    app::WriteEdit(w_->编辑框_备注, text::Utf8ToGbk("${openid}"));
  }
  void PushToAll() {
    sandbox_->Reset();
    if (!w_->选择框_全选->isChecked()) QTest::mouseClick(w_->选择框_全选, Qt::LeftButton);
    QTest::mouseClick(w_->按钮_全部推送, Qt::LeftButton);
  }
};

TEST_F(PersonalPush, EachMessageCarriesItsFollowersValues) {
  Import(
      "openid,姓名,单号\n"
      "oAAAA1111111111111111111111a,张三,SF001\n"
      "oBBBB2222222222222222222222b,\"李, 四\",SF002\n");
  WriteBoxes();
  PushToAll();
  std::vector<std::string> messages = sandbox_->Messages();
  ASSERT_EQ(messages.size(), 2u) << Status();
  // With several connections they may arrive in either order; the openids sort as the rows.
  std::sort(messages.begin(), messages.end());
  struct Expected {
    const char* openid;
    const char* first;
    const char* number;
    const char* second;
  } expected[] = {{kOpenids[0], "张三您好", "SF001", "第1个 ${x}"},
                  {kOpenids[1], "李, 四您好", "SF002", "第2个 ${x}"}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto body = nlohmann::json::parse(messages[i]);
    EXPECT_EQ(body["touser"], expected[i].openid);
    EXPECT_EQ(body["url"], std::string("https://example.org/o/") + expected[i].number);
    EXPECT_EQ(body["data"]["first"]["value"], expected[i].first);
    EXPECT_EQ(body["data"]["keyword1"]["value"], expected[i].number);
    EXPECT_EQ(body["data"]["keyword2"]["value"], expected[i].second);
    EXPECT_EQ(body["data"]["remark"]["value"], expected[i].openid);
  }

  // A single send fills them from the follower's row.
  sandbox_->Reset();
  app::WriteEdit(w_->编辑框_OPENID, kOpenids[1]);
  account::SendTemplateMessage(*std::make_unique<app::MainWindowPort>(*w_),
                               *std::make_unique<account::Session>(), kOpenids[1]);
  ASSERT_EQ(sandbox_->Messages().size(), 1u) << Status();
  const auto single = nlohmann::json::parse(sandbox_->Messages()[0]);
  EXPECT_EQ(single["data"]["first"]["value"], "李, 四您好");
  EXPECT_EQ(single["data"]["keyword2"]["value"], "第2个 ${x}");
}

// A value missing, or a name that is no column, stops the push before
// anything is sent, and says which follower and which name.
TEST_F(PersonalPush, AMissingValueOrAnUnknownNameStopsThePushBeforeAnythingIsSent) {
  Import(
      "openid,姓名,单号\n"
      "oAAAA1111111111111111111111a,张三,SF001\n"
      "oBBBB2222222222222222222222b,李四,\n");
  WriteBoxes();
  PushToAll();
  EXPECT_TRUE(sandbox_->Messages().empty());
  EXPECT_NE(Status().find("未推送"), std::string::npos) << Status();
  EXPECT_NE(Status().find("单号"), std::string::npos) << Status();
  EXPECT_NE(w_->标签_状态->toolTip().toStdString().find(kOpenids[1]), std::string::npos)
      << w_->标签_状态->toolTip().toStdString();
  EXPECT_EQ(Ticked().size(), 2u);  // nothing sent, every tick stays

  app::WriteEdit(w_->编辑框_变量1, text::Utf8ToGbk("${快递}"));
  app::WriteEdit(w_->编辑框_跳转URL, "");
  PushToAll();
  EXPECT_TRUE(sandbox_->Messages().empty());
  EXPECT_NE(Status().find("快递"), std::string::npos) << Status();
}

// A value the template's field would refuse is listed before the push, and
// nothing is sent; once every value fits, each follower gets its message.
TEST_F(PersonalPush, AValueTooLongForItsFieldStopsThePushBeforeAnythingIsSent) {
  Import(
      "openid,商品,单号\n"
      "oAAAA1111111111111111111111a,雨伞,SF001\n"
      "oBBBB2222222222222222222222b,一把二十一个字的长柄自动折叠晴雨两用大号雨伞,SF002\n");
  app::MainWindowPort port(*w_);
  account::Session session;
  account::RefreshTemplateList(port, session);
  ASSERT_EQ(session.templateFields.count("TPL-THING"), 1u);
  app::WriteEdit(w_->编辑框_模板ID, "TPL-THING");
  // The template's fields take 变量1 and 变量2 in turn.
  app::WriteEdit(w_->编辑框_变量1, text::Utf8ToGbk("${商品}"));
  app::WriteEdit(w_->编辑框_变量2, text::Utf8ToGbk("${单号}"));
  sandbox_->Reset();
  // The import ticked every row, and the box with them.
  ASSERT_TRUE(w_->选择框_全选->isChecked());
  account::OnPushAllClicked(port, session);
  EXPECT_TRUE(sandbox_->Messages().empty());
  EXPECT_NE(Status().find(std::string("第2个粉丝（") + kOpenids[1] + "）thing1"), std::string::npos)
      << Status();

  w_->超级列表框1->roster().SetValue(1, 0, text::Utf8ToGbk("大号雨伞"));
  account::OnPushAllClicked(port, session);
  ASSERT_EQ(sandbox_->Messages().size(), 2u) << Status();
}

// Followers whose messages have a problem are listed with the field; the
// others may go without them, each with its own values, and those held back
// stay ticked. Without that choice nothing is sent.
class HeldBack : public PersonalPush {
 protected:
  void SetUp() override {
    PersonalPush::SetUp();
    Import(
        "openid,姓名,单号\n"
        "oAAAA1111111111111111111111a,张三,SF001\n"
        "oBBBB2222222222222222222222b,,SF002\n"
        "oCCCC3333333333333333333333c,王五,\n"
        "oDDDD4444444444444444444444d,赵六,SF004\n");
    app::WriteEdit(w_->编辑框_模板ID, "TPL-ONE");
    app::WriteEdit(w_->编辑框_跳转URL, "");
    app::WriteEdit(w_->编辑框_主题, text::Utf8ToGbk("${姓名|同学}您好"));
    app::WriteEdit(w_->编辑框_变量1, text::Utf8ToGbk("${单号}"));
    app::WriteEdit(w_->编辑框_变量2, text::Utf8ToGbk("${openid}"));
    app::WriteEdit(w_->编辑框_变量3, text::Utf8ToGbk("x"));
    app::WriteEdit(w_->编辑框_变量4, text::Utf8ToGbk("x"));
    app::WriteEdit(w_->编辑框_备注, text::Utf8ToGbk("x"));
  }
  static QString LabelText(QDialog& dialog, const char* name) {
    const auto* label = dialog.findChild<QLabel*>(QString::fromUtf8(name));
    return label ? label->text() : QString();
  }
};

TEST_F(HeldBack, TheConfirmationListsThemAndItsPushSendsNothing) {
  QString followerProblems, skipText;
  bool pushEnabled = true;
  const test::PushConfirmer look([&](QDialog& dialog) {
    followerProblems = LabelText(dialog, "标签_粉丝问题");
    pushEnabled = dialog.findChild<QPushButton*>(QStringLiteral(u"按钮_推送"))->isEnabled();
    if (auto* skip = dialog.findChild<QPushButton*>(QStringLiteral(u"按钮_推送其余")))
      skipText = skip->text();
    test::PushConfirmer::Push(dialog);  // "推送(&Y)" is off: 取消
  });
  PushToAll();
  EXPECT_EQ(look.asked(), 1);
  EXPECT_TRUE(sandbox_->Messages().empty());
  EXPECT_FALSE(pushEnabled);
  EXPECT_EQ(skipText, QStringLiteral(u"跳过这 1 位，推送其余 3 位"));
  EXPECT_TRUE(followerProblems.contains(QString::fromUtf8("第3个粉丝（") + kOpenids[2] +
                                        QString::fromUtf8("）keyword1：没有“单号”的值")))
      << followerProblems.toStdString();
  EXPECT_EQ(Ticked().size(), 4u);
}

TEST_F(HeldBack, PushingToTheOthersSendsEachItsOwnValuesAndLeavesTheRestTicked) {
  const test::PushConfirmer skip(
      [&](QDialog& dialog) { dialog.findChild<QPushButton*>(QStringLiteral(u"按钮_推送其余"))->click(); });
  PushToAll();
  std::vector<std::string> messages = sandbox_->Messages();
  ASSERT_EQ(messages.size(), 3u) << Status();
  std::sort(messages.begin(), messages.end());
  const struct {
    const char* openid;
    const char* first;
    const char* number;
  } expected[] = {{kOpenids[0], "张三您好", "SF001"},
                  {kOpenids[1], "同学您好", "SF002"},
                  {kOpenids[3], "赵六您好", "SF004"}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto body = nlohmann::json::parse(messages[i]);
    EXPECT_EQ(body["touser"], expected[i].openid);
    EXPECT_EQ(body["data"]["first"]["value"], expected[i].first);
    EXPECT_EQ(body["data"]["keyword1"]["value"], expected[i].number);
    // No follower's message holds another's openid.
    EXPECT_EQ(body["data"]["keyword2"]["value"], expected[i].openid);
  }
  EXPECT_EQ(Ticked(), std::vector<std::string>{kOpenids[2]});
}

// "查看全部…": a row per follower, a column per field, the problem marked.
TEST_F(HeldBack, EveryMessageCanBeSeenInATable) {
  int rows = 0;
  QString heldCell, heldTip, defaultCell, counted;
  bool heldMarked = false, othersMarked = true;
  const test::PushConfirmer look([&](QDialog& dialog) {
    QTimer::singleShot(0, [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() != QStringLiteral(u"全部消息") || !top->isVisible()) continue;
        auto* view = top->findChild<QTableView*>(QStringLiteral(u"列表_消息"));
        ASSERT_NE(view, nullptr);
        QAbstractItemModel* model = view->model();
        rows = model->rowCount();
        counted = top->findChild<QLabel*>(QStringLiteral(u"标签_消息数"))->text();
        // 序号, openid, then the fields: first, keyword1 ...
        heldCell = model->index(2, 3).data().toString();
        heldTip = model->index(2, 3).data(Qt::ToolTipRole).toString();
        heldMarked = model->index(2, 3).data(Qt::BackgroundRole).isValid();
        othersMarked = model->index(0, 3).data(Qt::BackgroundRole).isValid() ||
                       model->index(3, 3).data(Qt::BackgroundRole).isValid();
        defaultCell = model->index(1, 2).data().toString();
        top->close();
      }
    });
    dialog.findChild<QPushButton*>(QStringLiteral(u"按钮_查看全部"))->click();
    dialog.reject();
  });
  PushToAll();
  EXPECT_TRUE(sandbox_->Messages().empty());
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(counted, QStringLiteral(u"共 4 条消息，其中 1 条有问题（标红）"));
  EXPECT_EQ(heldCell, "");
  EXPECT_EQ(heldTip, QStringLiteral(u"keyword1：没有“单号”的值"));
  EXPECT_TRUE(heldMarked);
  EXPECT_FALSE(othersMarked);
  EXPECT_EQ(defaultCell, QStringLiteral(u"同学您好"));
}

}  // namespace
}  // namespace tplpush
