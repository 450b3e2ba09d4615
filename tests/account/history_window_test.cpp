// Page "推送记录" of the real window: the records PushRecord wrote beside
// set.ini listed when the page shows, and the followers of the chosen one
// whose messages were not accepted, by the kinds ticked, becoming exactly
// the list's ticks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <ctime>
#include <string>
#include <vector>

#include "account/push_record.h"
#include "app/main_window.h"
#include "app/report_list_view.h"
#include "store/settings_file.h"
#include "tests/support/gbk.h"
#include "tests/support/local_time.h"
#include "tests/support/window_fixture.h"

namespace tplpush {
namespace {

using store::SettingsFile;
using test::G;

std::time_t At(int day, int hour, int minute, int second) {
  return test::LocalTime(2026, 3, day, hour, minute, second);
}

// A push's record with one line per (openid, outcome word).
void WritePush(std::time_t start, const char* titleUtf8, std::size_t count,
               const std::vector<std::pair<const char*, const char*>>& lines) {
  account::PushRecord record = account::PushRecord::ForPush(account::PushRecordFolder(SettingsFile::Path()),
                                                            start, G(titleUtf8), "TPL-1", count);
  ASSERT_TRUE(record.ok());
  int row = 0;
  for (const auto& [openid, outcome] : lines)
    ASSERT_TRUE(record.Append({.time = account::RecordTime(start + 1),
                               .row = std::to_string(++row),
                               .openid = openid,
                               .templateId = "TPL-1",
                               .outcome = G(outcome),
                               .errmsg = "msg"}));
}

// Takes the URLs the window asks the desktop to open instead of opening them.
class OpenedUrls : public QObject {
  Q_OBJECT

 public:
  OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  std::vector<QUrl> urls;

 public slots:
  void open(const QUrl& url) { urls.push_back(url); }
};

class HistoryWindow : public test::WindowTest {
 protected:
  static void SetUpTestSuite() { StartPlatform(test::PlatformSetup().NoRelay()); }

  void SetUp() override {
    FreshSettings(sandbox_->BaseUrl(), "");
    test::RemoveTree(account::PushRecordFolder(SettingsFile::Path()));
    OpenWindow();
  }

  void ShowPage(int page) {
    QTabBar* bar = w_->选择夹1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    ASSERT_EQ(w_->选择夹1->currentIndex(), page);
  }

  void ChooseRecord(int row) {
    QTreeWidget* list = w_->列表_推送记录;
    const QRect cell = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(list->indexOfTopLevelItem(list->currentItem()), row);
  }

  void SetKinds(bool refused, bool notSent, bool noReply) {
    for (const auto& [box, ticked] :
         {std::pair(w_->选择框_被拒绝, refused), std::pair(w_->选择框_未发送, notSent),
          std::pair(w_->选择框_无应答, noReply)})
      if (box->isChecked() != ticked) QTest::mouseClick(box, Qt::LeftButton);
  }

  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    const QTreeWidget* list = w_->列表_推送记录;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QStringList cells;
      for (int c = 0; c < list->columnCount(); ++c) cells << list->topLevelItem(i)->text(c);
      rows.push_back(cells.join(QLatin1Char('|')).toStdString());
    }
    return rows;
  }

  std::vector<std::string> Ticked() const {
    std::vector<std::string> ticked;
    const account::Roster& roster = w_->超级列表框1->roster();
    for (const std::size_t i : roster.Ticked()) ticked.push_back(roster.at(i).openid);
    return ticked;
  }

  std::string Note() const { return w_->标签_记录结果->text().toStdString(); }
};

TEST_F(HistoryWindow, ListsThePushesAndTicksTheFollowersNotAcceptedByKind) {
  WritePush(At(1, 9, 30, 5), "购买成功", 6,
            {{"oA", "成功"}, {"oB", "被拒绝"}, {"oC", "未发送"}, {"oD", "无应答"}, {"oGone", "被拒绝"}});
  WritePush(At(2, 8, 0, 0), "", 2, {{"oA", "被拒绝"}, {"oB", "成功"}});
  // Today's list: oGone has left; oE was in neither push.
  w_->超级列表框1->roster().Replace(std::vector<Text>{"oA", "oB", "oC", "oD", "oE"});
  w_->超级列表框1->roster().SetTicked(4, true);

  // Page 推送记录 comes after the four pages, which stay where they were.
  const QStringList titles = {"配置", "功能", "说明", "名单", "推送记录"};
  ASSERT_EQ(w_->选择夹1->count(), titles.size());
  for (int i = 0; i < titles.size(); ++i) EXPECT_EQ(w_->选择夹1->tabText(i), titles[i]);
  EXPECT_TRUE(w_->列表_推送记录->topLevelItemCount() == 0);  // filled when the page shows

  ShowPage(4);
  // Records without a plan (as earlier versions wrote them): nothing is
  // said of what is still open.
  const std::vector<std::string> newestFirst = {"2026-03-02 08:00:00|TPL-1|2/2|1|1|0|0|",
                                                "2026-03-01 09:30:05|购买成功|5/6|1|2|1|1|"};
  EXPECT_EQ(Rows(), newestFirst);
  EXPECT_EQ(w_->列表_推送记录->currentItem(), w_->列表_推送记录->topLevelItem(0));
  EXPECT_TRUE(w_->选择框_被拒绝->isChecked());
  EXPECT_TRUE(w_->选择框_未发送->isChecked());
  EXPECT_FALSE(w_->选择框_无应答->isChecked());

  ChooseRecord(1);
  const struct {
    bool refused, notSent, noReply;
    std::vector<std::string> ticked;
    std::string note;
  } cases[] = {
      {true, true, false, {"oB", "oC"}, "已勾选2个粉丝，1个不在当前列表里"},
      {true, true, true, {"oB", "oC", "oD"}, "已勾选3个粉丝，1个不在当前列表里"},
      {false, false, true, {"oD"}, "已勾选1个粉丝"},
      {false, true, false, {"oC"}, "已勾选1个粉丝"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    SetKinds(c.refused, c.notSent, c.noReply);
    QTest::mouseClick(w_->按钮_勾选未成功, Qt::LeftButton);
    EXPECT_EQ(Ticked(), c.ticked);
    EXPECT_EQ(Note(), c.note);
    // Ready to push to them again.
    EXPECT_TRUE(w_->选择框_全选->isChecked());
    EXPECT_FALSE(w_->按钮_全部推送->isHidden());
  }

  // No kind: the ticks stay as they are.
  SetKinds(false, false, false);
  QTest::mouseClick(w_->按钮_勾选未成功, Qt::LeftButton);
  EXPECT_EQ(Ticked(), std::vector<std::string>{"oC"});
  EXPECT_EQ(Note(), "请至少勾选一种结果");

  // The newer push: its own followers only.
  SetKinds(true, true, false);
  ChooseRecord(0);
  QTest::mouseClick(w_->按钮_勾选未成功, Qt::LeftButton);
  EXPECT_EQ(Ticked(), std::vector<std::string>{"oA"});
  EXPECT_EQ(Note(), "已勾选1个粉丝");

  // Shown again after another push: the new one on top, the one chosen still chosen.
  ChooseRecord(1);
  ShowPage(0);
  WritePush(At(3, 7, 0, 0), "发货通知", 1, {{"oE", "被拒绝"}});
  ShowPage(4);
  ASSERT_EQ(Rows().size(), 3u);
  EXPECT_EQ(Rows()[0], "2026-03-03 07:00:00|发货通知|1/1|0|1|0|0|");
  EXPECT_EQ(w_->列表_推送记录->indexOfTopLevelItem(w_->列表_推送记录->currentItem()), 2);
}

// A send that ends while the page shows (pages can be switched during a
// push) lists what was written meanwhile. The click here sends nothing: with
// 选择框_全选 unticked the push button's handler returns at once.
TEST_F(HistoryWindow, ASendEndingWhileThePageShowsListsItsRecord) {
  ShowPage(4);
  ASSERT_EQ(w_->列表_推送记录->topLevelItemCount(), 0);
  WritePush(At(1, 9, 30, 5), "购买成功", 2, {{"oA", "被拒绝"}});
  ASSERT_FALSE(w_->选择框_全选->isChecked());
  emit w_->按钮_全部推送->clicked();
  EXPECT_EQ(Rows(), std::vector<std::string>{"2026-03-01 09:30:05|购买成功|1/2|0|1|0|0|"});

  // Not shown: the page is filled when it shows again, not before.
  ShowPage(1);
  WritePush(At(2, 9, 30, 5), "", 1, {{"oA", "成功"}});
  emit w_->按钮_全部推送->clicked();
  EXPECT_EQ(w_->列表_推送记录->topLevelItemCount(), 1);
  ShowPage(4);
  EXPECT_EQ(w_->列表_推送记录->topLevelItemCount(), 2);
}

TEST_F(HistoryWindow, SaysWhatItCannotDo) {
  ShowPage(4);
  EXPECT_EQ(w_->列表_推送记录->topLevelItemCount(), 0);
  EXPECT_EQ(Note().rfind("还没有推送记录：", 0), 0u) << Note();
  QTest::mouseClick(w_->按钮_勾选未成功, Qt::LeftButton);
  EXPECT_EQ(Note(), "请先在列表里选一次推送");
  QTest::mouseClick(w_->按钮_导出推送, Qt::LeftButton);
  EXPECT_EQ(Note(), "请先在列表里选一次推送");

  // A record whose followers the list does not hold (nothing loaded yet).
  WritePush(At(1, 9, 30, 5), "购买成功", 2, {{"oA", "被拒绝"}, {"oB", "未发送"}});
  ShowPage(0);
  ShowPage(4);
  EXPECT_EQ(Note(), "") << "the note said there were none while listing one";
  QTest::mouseClick(w_->按钮_勾选未成功, Qt::LeftButton);
  EXPECT_TRUE(Ticked().empty());
  EXPECT_EQ(Note(), "已勾选0个粉丝，2个不在当前列表里（列表是空的：先在页面“配置”点“获取openid列表”）");
  EXPECT_FALSE(w_->选择框_全选->isChecked());

  // A record an earlier version wrote has no messages to export.
  QTest::mouseClick(w_->按钮_导出推送, Qt::LeftButton);
  EXPECT_EQ(Note(), "较早的版本写下的记录没有每个粉丝的消息，不能导出");

  // The folder shown in the file manager, while it is there.
  OpenedUrls opened;
  QTest::mouseClick(w_->按钮_打开记录文件夹, Qt::LeftButton);
  ASSERT_EQ(opened.urls.size(), 1u);
  EXPECT_EQ(opened.urls[0].toLocalFile().toStdString(), account::PushRecordFolder(SettingsFile::Path()));

  // The file gone since the page showed.
  test::RemoveTree(account::PushRecordFolder(SettingsFile::Path()));
  QTest::mouseClick(w_->按钮_勾选未成功, Qt::LeftButton);
  EXPECT_EQ(Note().rfind("无法读取推送记录 ", 0), 0u) << Note();
  QTest::mouseClick(w_->按钮_打开记录文件夹, Qt::LeftButton);
  EXPECT_EQ(opened.urls.size(), 1u);
  EXPECT_EQ(Note().rfind("无法打开文件夹 ", 0), 0u) << Note();
}

// The page at the designed size and at 1000 × 700: five page titles in the
// bar, the list's columns and the controls below it whole. Pictures of both
// go into the test's folder ("推送记录_535x412.png", ...).
TEST_F(HistoryWindow, FitsAtTheDesignedSizeAndGrowsWithTheWindow) {
  WritePush(At(1, 9, 30, 5), "购买成功提醒（会员专用模板）", 100000,
            {{"oA", "成功"}, {"oB", "被拒绝"}, {"oC", "未发送"}, {"oD", "无应答"}});
  WritePush(At(2, 8, 0, 0), "", 2, {{"oA", "被拒绝"}, {"oB", "成功"}});
  w_->超级列表框1->roster().Replace(std::vector<Text>{"oB"});
  ShowPage(4);
  ChooseRecord(1);
  QTest::mouseClick(w_->按钮_勾选未成功, Qt::LeftButton);
  ASSERT_EQ(Note(), "已勾选1个粉丝，1个不在当前列表里");
  for (const QSize size : {QSize(535, 412), QSize(1000, 700)}) {
    SCOPED_TRACE(size.width());
    w_->resize(size);
    QApplication::processEvents();
    ASSERT_EQ(w_->size(), size);
    const QTabBar* bar = w_->选择夹1->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
      EXPECT_LE(bar->tabRect(i).right(), bar->width()) << i;
      EXPECT_LT(bar->fontMetrics().horizontalAdvance(bar->tabText(i)), bar->tabRect(i).width()) << i;
    }
    QTreeWidget* list = w_->列表_推送记录;
    const QHeaderView* header = list->header();
    for (int c = 0; c < list->columnCount(); ++c) {
      if (c == 1) continue;  // the template's title: elided when long, whole in its tooltip
      EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(list->headerItem()->text(c)))
          << c;
      EXPECT_GE(header->sectionSize(c), list->fontMetrics().horizontalAdvance(list->topLevelItem(1)->text(c)))
          << c;
    }
    QGroupBox* box = w_->分组框6;
    // Placed as page 名单's box is, and growing as it does.
    EXPECT_EQ(box->geometry(), w_->分组框5->geometry());
    EXPECT_EQ(box->size(), QSize(500, 366) + size - QSize(535, 412));
    for (QWidget* control : std::initializer_list<QWidget*>{
             list, w_->选择框_被拒绝, w_->选择框_未发送, w_->选择框_无应答, w_->按钮_勾选未成功,
             w_->按钮_继续推送, w_->标签_记录结果, w_->标签_记录说明}) {
      // Everything on the page lies inside its box, below the list.
      EXPECT_TRUE(box->rect().contains(control->geometry())) << control->objectName().toStdString();
      if (control != list) {
        EXPECT_GT(control->y(), list->geometry().bottom());
      }
    }
    EXPECT_LE(w_->按钮_勾选未成功->sizeHint().width(), w_->按钮_勾选未成功->width());
    EXPECT_LE(w_->按钮_继续推送->sizeHint().width(), w_->按钮_继续推送->width());
    // Beside the other button, clear of the ticks.
    EXPECT_LT(w_->按钮_继续推送->geometry().right(), w_->按钮_勾选未成功->x());
    EXPECT_GT(w_->按钮_继续推送->x(), w_->选择框_无应答->geometry().right());
    const QLabel* note = w_->标签_记录结果;
    EXPECT_LE(note->fontMetrics().horizontalAdvance(note->text()), note->contentsRect().width());
    const QString name = QStringLiteral(u"推送记录_%1x%2.png").arg(size.width()).arg(size.height());
    EXPECT_TRUE(w_->grab().save(name, "PNG"));
  }
}

}  // namespace
}  // namespace tplpush

#include "history_window_test.moc"
