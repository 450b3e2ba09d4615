// The follower list with many rows, its push result column and cell tooltips,
// and the controls that follow the list's contents: the count label and the
// value boxes' hints.
#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <filesystem>
#include <memory>

#include "app/main_window.h"
#include "app/window_ops.h"
#include "store/settings_file.h"

namespace tplpush::app {

class ListGrowthTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    std::filesystem::remove(store::SettingsFile::Path());
    window_ = std::make_unique<MainWindow>();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }
  void cleanup() { window_.reset(); }

  void numberColumnFitsTheLastRowsNumber_data() {
    QTest::addColumn<int>("rows");
    QTest::newRow("none") << 0;
    QTest::newRow("two digits") << 36;
    QTest::newRow("five digits") << 10001;
    QTest::newRow("six digits") << 100000;
  }
  void numberColumnFitsTheLastRowsNumber() {
    QFETCH(int, rows);
    ReportListView* list = window_->超级列表框1;
    Fill(rows);
    QCOMPARE(ListRowCount(list), rows);
    if (rows > 0) {
      QCOMPARE(ListCell(list, rows - 1, 0), Text(std::to_string(rows)));
      QCOMPARE(ListCell(list, rows - 1, 1), Text("o" + std::to_string(rows - 1)));
    }
    const QString last = QString::number(std::max(rows, 1));
    const int needed = list->checkBoxRect(0).width() + list->fontMetrics().horizontalAdvance(last);
    QVERIFY2(list->columnWidth(0) >= std::max(50, needed), qPrintable(QString::number(list->columnWidth(0))));
    // The other columns keep their designed widths; an emptied list its first.
    QCOMPARE(list->columnWidth(1), 200);
    QCOMPARE(list->columnWidth(3), 80);
    ListClear(list);
    QCOMPARE(list->columnWidth(0), 50);
  }

  void pushResultsAndCellTips() {
    ReportListView* list = window_->超级列表框1;
    Fill(3);
    ListSetCell(list, 1, 3, "ok");
    ListSetCell(list, 2, 3, "43004");
    ListSetCellTip(list, 2, 3, "tip of row 2");
    ListSetCellTip(list, 7, 3, "no such row");
    ListSetCellTip(list, 0, 4, "no such column");
    QCOMPARE(ListCell(list, 1, 3), Text("ok"));
    QCOMPARE(ListCell(list, 2, 3), Text("43004"));
    QCOMPARE(TipAt(2, 3), QStringLiteral("tip of row 2"));
    QCOMPARE(TipAt(1, 3), QString());
    QCOMPARE(TipAt(2, 2), QString());

    // Hovering the cell shows its tip.
    list->scrollTo(list->model()->index(2, 3));
    const QPoint at = list->visualRect(list->model()->index(2, 3)).center();
    QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &hover);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("tip of row 2"));
    QToolTip::hideText();

    ListSetCellTip(list, 2, 3, "");
    QCOMPARE(TipAt(2, 3), QString());
    ListSetCellTip(list, 2, 3, "again");
    ListClear(list);
    Fill(3);
    QCOMPARE(TipAt(2, 3), QString());
    QCOMPARE(ListCell(list, 2, 3), Text());
  }

  void countLabelGrowsAndTheUnitFollows_data() {
    QTest::addColumn<QString>("caption");
    QTest::newRow("one digit") << QStringLiteral("0");
    QTest::newRow("five digits") << QStringLiteral("25000");
    QTest::newRow("six digits") << QStringLiteral("100000");
    QTest::newRow("seven digits") << QStringLiteral("1000000");
  }
  void countLabelGrowsAndTheUnitFollows() {
    QFETCH(QString, caption);
    QLabel* count = window_->标签_粉丝总数;
    SetCaptionFitting(count, window_->标签13, caption.toStdString());
    QCOMPARE(count->text(), caption);
    QCOMPARE(count->pos(), QPoint(67, 179));
    QCOMPARE(count->height(), 16);
    QVERIFY(count->width() >= 24);
    QVERIFY(count->contentsRect().width() >= count->fontMetrics().horizontalAdvance(caption));
    QCOMPARE(window_->标签13->geometry(), QRect(count->x() + count->width() + 4, 178, 11, 16));
    // Back to a short count: the designed geometry again.
    SetCaptionFitting(count, window_->标签13, "7");
    QCOMPARE(count->geometry(), QRect(67, 179, 24, 16));
    QCOMPARE(window_->标签13->geometry(), QRect(95, 178, 11, 16));
  }

  void editHintsAndDisabledBoxes() {
    QLineEdit* box = window_->编辑框_变量1;
    SetEditHint(box, "label key");
    SetEnabled(window_->编辑框_变量2, false);
    QCOMPARE(box->placeholderText(), QStringLiteral("label key"));
    QCOMPARE(box->toolTip(), QStringLiteral("label key"));
    QCOMPARE(box->text(), QStringLiteral(u"变量1"));  // the text stays
    QVERIFY(!window_->编辑框_变量2->isEnabled());
    SetEditHint(box, "");
    SetEnabled(window_->编辑框_变量2, true);
    QCOMPARE(box->placeholderText(), QString());
    QVERIFY(window_->编辑框_变量2->isEnabled());
  }

 private:
  void Fill(int rows) {
    ReportListView* list = window_->超级列表框1;
    ListClear(list);
    for (int i = 0; i < rows; ++i) {
      const int row = ListAppendRow(list);
      ListSetCell(list, row, 0, std::to_string(i + 1));
      ListSetCell(list, row, 1, "o" + std::to_string(i));
    }
  }
  QString TipAt(int row, int column) const {
    const ReportListView* list = window_->超级列表框1;
    return list->model()->index(row, column).data(Qt::ToolTipRole).toString();
  }

  std::unique_ptr<MainWindow> window_;
};

}  // namespace tplpush::app

QTEST_MAIN(tplpush::app::ListGrowthTest)
#include "list_growth_test.moc"
