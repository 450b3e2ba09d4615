// The window at a size beyond its designed one: what grows, what moves with
// the follower list, what stays put, and a click on a row that only the
// larger list shows, with the program's own handlers wired.
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "account/push_record.h"
#include "account/wiring.h"
#include "app/created_handler.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "app/main_window_port.h"
#include "app/window_ops.h"
#include "store/settings_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/list_rows.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace tplpush::app {

namespace {

constexpr QSize kDesigned(535, 412);
constexpr QSize kLarge(1000, 700);
constexpr QSize kExtra = kLarge - kDesigned;

QRect InWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

}  // namespace

class WindowGrowthTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // Nothing here reaches outside: a remark lookup would go to a closed port.
    test::WriteBytes(store::SettingsFile::Path(),
                     "[Server]\r\napi=http://127.0.0.1:1\r\nrelay=http://127.0.0.1:1\r\n");
    window_ = std::make_unique<MainWindow>();
    WireHandlers(*window_, account::MakeHandlers(std::make_shared<MainWindowPort>(*window_)));
    OnMainWindowCreated(*window_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  void cleanup() {
    window_.reset();
    std::filesystem::remove(store::SettingsFile::Path());
  }

  void theDesignedSizeIsTheSmallest() {
    MainWindow& w = *window_;
    QCOMPARE(w.size(), kDesigned);
    for (const QSize asked : {QSize(300, 200), QSize(534, 700), QSize(1000, 411), QSize(0, 0)}) {
      w.resize(asked);
      QCOMPARE(w.size(), asked.expandedTo(kDesigned));
    }
  }

  // Every control of pages "功能" and "说明" and of the account box on page
  // "配置" keeps its place and size; group boxes only grow.
  void growingMovesOnlyTheFollowerListAndWhatGoesWithIt() {
    MainWindow& w = *window_;
    std::map<QWidget*, QRect> before;
    for (QGroupBox* box : {w.分组框1, w.分组框2, w.分组框4})
      for (QWidget* child : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        before[child] = InWindow(child);
    const QRect list = InWindow(w.超级列表框1);
    const QRect box3 = InWindow(w.分组框3);
    const QRect count = InWindow(w.标签_粉丝总数);
    const QRect unit = InWindow(w.标签13);
    const QRect caption = InWindow(w.标签12);
    const QRect all = InWindow(w.选择框_全选);
    const QRect button = InWindow(w.按钮_获取openid列表);

    w.resize(kLarge);
    QCOMPARE(w.size(), kLarge);
    QCOMPARE(InWindow(w.选择夹1), QRect(9, 8, 512 + kExtra.width(), 392 + kExtra.height()));
    QCOMPARE(InWindow(w.超级列表框1), list.adjusted(0, 0, kExtra.width(), kExtra.height()));
    QCOMPARE(InWindow(w.分组框3), box3.adjusted(0, 0, kExtra.width(), kExtra.height()));
    QCOMPARE(InWindow(w.分组框2).size(), QSize(503 + kExtra.width(), 136));
    QCOMPARE(InWindow(w.按钮_获取openid列表), button);
    for (const auto& [below, was] :
         {std::pair(w.标签12, caption), {w.标签_粉丝总数, count}, {w.标签13, unit}})
      QCOMPARE(InWindow(below), was.translated(0, kExtra.height()));
    QCOMPARE(InWindow(w.选择框_全选), all.translated(kExtra.width(), kExtra.height()));
    // The list still ends where it did within its box, the check box below its right end.
    QCOMPARE(w.分组框3->height() - w.超级列表框1->geometry().bottom(), 227 - (41 + 128 - 1));
    QCOMPARE(w.选择框_全选->x() - w.超级列表框1->geometry().right(), 381 - (8 + 456 - 1));

    for (int page : {1, 2, 0}) {
      SetCurrentPage(w.选择夹1, page);
      for (const auto& [control, was] : before)
        QVERIFY2(InWindow(control) == was, qPrintable(control->objectName()));
      for (QGroupBox* box : {w.分组框1, w.分组框2, w.分组框3, w.分组框4}) {
        if (!box->isVisible()) continue;  // a hidden page gets its size when it shows
        QVERIFY2(box->parentWidget()->rect().contains(box->geometry()), qPrintable(box->objectName()));
      }
    }
    QCOMPARE(w.分组框1->size(), QSize(500, 366) + kExtra);
    QCOMPARE(w.分组框4->size(), QSize(500, 363) + kExtra);

    // Back to the designed size: every control where it was.
    w.resize(kDesigned);
    QCOMPARE(InWindow(w.超级列表框1), list);
    QCOMPARE(InWindow(w.选择框_全选), all);
    QCOMPARE(InWindow(w.标签13), unit);
    QCOMPARE(InWindow(w.分组框3), box3);
    for (const auto& [control, was] : before)
      QVERIFY2(InWindow(control) == was, qPrintable(control->objectName()));
  }

  // On page "推送记录" the list of pushes takes the extra room; the kinds and
  // the button stay below it, the button at its right end, and the two
  // lines below widen with it. Pictures of the page at both sizes go into
  // the test's folder ("推送记录_535x412.png", "推送记录_1000x700.png").
  void thePushListGrowsAndWhatIsBelowFollows() {
    MainWindow& w = *window_;
    const std::string folder = account::PushRecordFolder(store::SettingsFile::Path());
    for (const auto& [start, title] : {std::pair(std::time_t{1767000000}, "购买成功提醒（会员专用模板）"),
                                       std::pair(std::time_t{1767100000}, "发货通知")}) {
      account::PushRecord record =
          account::PushRecord::ForPush(folder, start, text::Utf8ToGbk(title), "TPL-1", 100000);
      for (const char* outcome : {"成功", "被拒绝", "未发送", "无应答"})
        QVERIFY(record.Append(
            {.time = account::RecordTime(start), .openid = "oA", .outcome = text::Utf8ToGbk(outcome)}));
    }
    SetCurrentPage(w.选择夹1, 4);  // the handler fills the list
    QTreeWidget* pushes = w.列表_推送记录;
    QCOMPARE(pushes->topLevelItemCount(), 2);
    // The time and the counts whole in the look of the program; the
    // template's title takes what is left.
    for (int c = 0; c < pushes->columnCount(); ++c) {
      if (c == 1) continue;
      for (int row = 0; row < pushes->topLevelItemCount(); ++row)
        QVERIFY2(pushes->header()->sectionSize(c) >=
                     pushes->sizeHintForIndex(pushes->model()->index(row, c)).width(),
                 qPrintable(QString::number(c)));
      QVERIFY2(pushes->header()->sectionSize(c) >= pushes->header()->sectionSizeHint(c),
               qPrintable(QString::number(c)));
    }
    QVERIFY(pushes->header()->sectionSize(1) >= 40);
    SetCaption(w.标签_记录结果, text::Utf8ToGbk("已勾选12345个粉丝，678个不在当前列表里"));
    QVERIFY(w.grab().save(QStringLiteral(u"推送记录_535x412.png"), "PNG"));
    const std::vector<QWidget*> kinds = {w.选择框_被拒绝, w.选择框_未发送, w.选择框_无应答};
    const std::vector<QWidget*> lines = {w.标签_记录结果, w.标签_记录说明};
    std::map<QWidget*, QRect> before;
    for (QWidget* control :
         std::initializer_list<QWidget*>{w.分组框6, w.列表_推送记录, w.按钮_勾选未成功, w.标签_记录结果,
                                         w.标签_记录说明, w.选择框_被拒绝, w.选择框_未发送, w.选择框_无应答})
      before[control] = InWindow(control);

    w.resize(kLarge);
    QCOMPARE(InWindow(w.分组框6), before[w.分组框6].adjusted(0, 0, kExtra.width(), kExtra.height()));
    QCOMPARE(InWindow(w.列表_推送记录),
             before[w.列表_推送记录].adjusted(0, 0, kExtra.width(), kExtra.height()));
    for (QWidget* kind : kinds) QCOMPARE(InWindow(kind), before[kind].translated(0, kExtra.height()));
    QCOMPARE(InWindow(w.按钮_勾选未成功),
             before[w.按钮_勾选未成功].translated(kExtra.width(), kExtra.height()));
    for (QWidget* line : lines)
      QCOMPARE(InWindow(line), before[line].translated(0, kExtra.height()).adjusted(0, 0, kExtra.width(), 0));
    QVERIFY(w.grab().save(QStringLiteral(u"推送记录_1000x700.png"), "PNG"));

    w.resize(kDesigned);
    for (const auto& [control, was] : before)
      QVERIFY2(InWindow(control) == was, qPrintable(control->objectName()));
    SetCurrentPage(w.选择夹1, 0);
    test::RemoveTree(folder);
  }

  // The status on page "功能" widens into a larger box and narrows with it.
  void theStatusStaysInsideItsBox() {
    MainWindow& w = *window_;
    QLabel* status = w.标签_状态;
    w.resize(kLarge);
    SetCaptionWidening(status, std::string(200, 'x'));
    QCOMPARE(status->geometry().right(), w.分组框1->width() - 3);
    QCOMPARE(status->pos(), QPoint(124, 302));
    w.resize(kDesigned);
    QCOMPARE(status->geometry(), QRect(124, 302, 500 - 124 - 2, 16));
    SetCaptionWidening(status, "0");
    QCOMPARE(status->width(), 500 - 124 - 2);  // it never narrows for a shorter text
  }

  // At the designed size the result column is cut off; a wider list shows
  // every column whole, the last one reaching the list's right edge.
  void aWiderListShowsEveryColumnWhole() {
    MainWindow& w = *window_;
    ReportListView* list = w.超级列表框1;
    Fill(40);
    QCOMPARE(list->columnWidth(3), 80);
    QVERIFY(list->horizontalHeader()->length() > list->viewport()->width());

    w.resize(kLarge);
    QCOMPARE(list->horizontalHeader()->length(), list->viewport()->width());
    QVERIFY(list->columnWidth(3) > 80);
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    for (int c = 0; c < 4; ++c) {
      const int needed = list->horizontalHeader()->sectionSizeHint(c);
      QVERIFY2(list->columnWidth(c) >= needed, qPrintable(QString::number(c)));
    }
    // A column widened by hand takes its room from the last one, down to its designed width.
    list->setColumnWidth(1, 300);
    QCOMPARE(list->horizontalHeader()->length(), list->viewport()->width());
    list->setColumnWidth(1, 800);
    QCOMPARE(list->columnWidth(3), 80);
    w.resize(kDesigned);
    QCOMPARE(list->columnWidth(3), 80);
  }

  // Row 12 of 40 lies below what the designed list shows; in the larger
  // list a click on it makes it current and puts its openid in the box of
  // page "功能", as the handlers do for any row.
  void aRowOnlyTheLargerListShowsTakesAClick() {
    MainWindow& w = *window_;
    ReportListView* list = w.超级列表框1;
    Fill(40);
    const int row = 11;
    const QModelIndex cell = list->model()->index(row, 1);
    QVERIFY(!list->viewport()->rect().intersects(list->visualRect(cell)));

    w.resize(kLarge);
    QVERIFY(list->viewport()->rect().contains(list->visualRect(cell)));
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
    QCOMPARE(ListCurrentRow(list), row);
    QCOMPARE(ReadEdit(w.编辑框_OPENID), Text("o11"));
    QCOMPARE(ListCell(list, row, 2), Text("remark 12"));
  }

 private:
  // Rows with their remarks known already, so a click fetches nothing.
  void Fill(int rows) { test::AppendFollowerRows(window_->超级列表框1, rows, "o", "remark "); }

  std::unique_ptr<MainWindow> window_;
};

}  // namespace tplpush::app

QTEST_MAIN(tplpush::app::WindowGrowthTest)
#include "window_growth_test.moc"
