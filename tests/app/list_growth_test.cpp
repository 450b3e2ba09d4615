// The follower list with many rows, its push result column, the outcome's
// colour and mark, and cell tooltips, and the controls that follow the list's contents: the count label and
// the value boxes' hints.
#include <QApplication>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <filesystem>
#include <memory>

#include "app/main_window.h"
#include "app/outcome_look.h"
#include "app/qt_text.h"
#include "app/roster_model.h"
#include "app/window_ops.h"
#include "store/settings_file.h"
#include "tests/support/list_rows.h"

namespace tplpush::app {

class ListGrowthTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // Each test starts without a saved settings file, so the window opens with its designed column
    // widths and label geometry.
    std::filesystem::remove(store::SettingsFile::Path());
    window_ = std::make_unique<MainWindow>();
    window_->show();
    // Geometry, visual rects and the viewport grab used below are only meaningful once the window
    // is exposed.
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
    // An empty list is measured as if it held row "1"; with 100000 rows the text measured is
    // "100000".
    const QString last = QString::number(std::max(rows, 1));
    const int needed = list->checkBoxRect(0).width() + list->fontMetrics().horizontalAdvance(last);
    // Column 0 must fit the check box plus the last row's number, and never drops below its
    // designed 50.
    QVERIFY2(list->columnWidth(0) >= std::max(50, needed), qPrintable(QString::number(list->columnWidth(0))));
    // The other columns keep their designed widths; an emptied list its first.
    QCOMPARE(list->columnWidth(1), 200);
    QCOMPARE(list->columnWidth(3), 80);
    ListClear(list);
    // Emptying the list returns column 0 to its designed 50, however wide many rows had made it.
    QCOMPARE(list->columnWidth(0), 50);
  }

  void pushResultsAndCellTips() {
    ReportListView* list = window_->超级列表框1;
    Fill(3);
    ListSetCell(list, 1, 3, "ok");
    ListSetCell(list, 2, 3, "43004");
    ListSetCellTip(list, 2, 3, "tip of row 2");
    // A tip for a row past the three filled, or for column 4 beyond the four columns, must be
    // dropped without failing or landing on another cell.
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
    // QTRY_COMPARE polls, because the tooltip is shown after the event is handled, not during
    // sendEvent.
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("tip of row 2"));
    QToolTip::hideText();

    // An empty tip removes the tip instead of storing an empty one.
    ListSetCellTip(list, 2, 3, "");
    QCOMPARE(TipAt(2, 3), QString());
    ListSetCellTip(list, 2, 3, "again");
    // Clearing drops both cell texts and tips, so the refilled row 2 starts with neither.
    ListClear(list);
    Fill(3);
    QCOMPARE(TipAt(2, 3), QString());
    QCOMPARE(ListCell(list, 2, 3), Text());
  }

  // The result column's text gives the row its colour and column 0 its
  // mark; no cell's text changes.
  void outcomesColourTheRowAndMarkItsNumber_data() {
    QTest::addColumn<QString>("result");
    // The kind travels as an int and is cast back in the test body.
    QTest::addColumn<int>("kindNumber");
    QTest::addColumn<QString>("mark");
    QTest::newRow("none") << QString() << int(OutcomeKind::kNone) << QString();
    QTest::newRow("accepted") << QStringLiteral("ok") << int(OutcomeKind::kAccepted) << QStringLiteral(u"✔");
    QTest::newRow("refused") << QStringLiteral(u"已取消关注(43004)") << int(OutcomeKind::kRefused)
                             << QStringLiteral(u"✘");
    QTest::newRow("refused, unknown errcode")
        << QStringLiteral(u"错误(40001)") << int(OutcomeKind::kRefused) << QStringLiteral(u"✘");
    QTest::newRow("not sent") << QStringLiteral(u"未发送") << int(OutcomeKind::kNotSent)
                              << QStringLiteral(u"◯");
    QTest::newRow("no reply") << QStringLiteral(u"无应答，可能已送达") << int(OutcomeKind::kNoReply)
                              << QStringLiteral("?");
  }
  void outcomesColourTheRowAndMarkItsNumber() {
    QFETCH(QString, result);
    QFETCH(int, kindNumber);
    const auto kind = static_cast<OutcomeKind>(kindNumber);
    QFETCH(QString, mark);
    ReportListView* list = window_->超级列表框1;
    Fill(3);
    QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);
    ListSetCell(list, 1, 3, ToText(result));
    // The whole row changes with its result, so the view repaints the mark and the colour.
    QCOMPARE(changed.size(), result.isEmpty() ? 0 : 1);
    if (!changed.isEmpty()) {
      QCOMPARE(changed[0][0].toModelIndex(), list->model()->index(1, 0));
      QCOMPARE(changed[0][1].toModelIndex(), list->model()->index(1, 3));
    }

    // The mark is drawn, not written: column 0's text stays the number "2".
    QCOMPARE(ListCell(list, 1, 0), Text("2"));
    QCOMPARE(ListCell(list, 1, 3), ToText(result));
    QCOMPARE(list->model()->index(1, 0).data().toString(), QStringLiteral("2"));
    QVERIFY(OutcomeKindOf(result) == kind);
    QCOMPARE(OutcomeMark(kind), mark);
    const QColor background = OutcomeBackground(kind);
    // kNone has no background colour, so untouched rows keep the view's default.
    QCOMPARE(background.isValid(), kind != OutcomeKind::kNone);
    for (int c = 0; c < 4; ++c) {
      QCOMPARE(list->model()->index(1, c).data(Qt::BackgroundRole).value<QColor>(), background);
      // Row 0 never got a result, so it must return no background at all.
      QVERIFY(!list->model()->index(0, c).data(Qt::BackgroundRole).isValid());
    }
    QCOMPARE(list->model()->index(1, 0).data(RosterModel::kOutcomeKindRole).toInt(), int(kind));
    QCOMPARE(list->model()->index(2, 0).data(RosterModel::kOutcomeKindRole).toInt(), int(OutcomeKind::kNone));

    // As drawn, at the designed size, the result column out of sight: the
    // row in its colour (selected too, while the list lacks the focus) and
    // the mark at the right of column 0, clear of the number.
    list->selectRow(1);
    // Without focus, the selected row shows its outcome colour rather than the selection colour.
    QVERIFY(!list->hasFocus());
    const QImage shown = list->viewport()->grab().toImage();
    const QRect number = list->visualRect(list->model()->index(1, 0));
    const QRect openid = list->visualRect(list->model()->index(1, 1));
    const QColor plain = background.isValid() ? background : QColor(Qt::white);
    // Ten pixels inside the openid column's right edge must show the outcome colour, or white for
    // none, so the colour covers the row.
    QCOMPARE(shown.pixelColor(openid.right() - 10, openid.center().y()), plain);
    // Only the right half of the number cell, inset by one pixel, is searched for the mark's
    // colour.
    const int markPixels =
        CountNear(shown, number.adjusted(number.width() / 2, 1, -1, -1), OutcomeMarkColour(kind));
    QCOMPARE(markPixels > 0, kind != OutcomeKind::kNone);
    QCOMPARE(shown.pixelColor(number.right() - 1, number.top() + 2), plain);
    // The number ends 4 pixels after the check box plus the width of "2"; nothing left of that
    // point may carry the mark's colour.
    const int numberRight = list->checkBoxRect(1).right() + 4 + list->fontMetrics().horizontalAdvance("2");
    const QRect beforeMark(number.left(), number.top(), numberRight - number.left(), number.height());
    QCOMPARE(CountNear(shown, beforeMark, OutcomeMarkColour(kind)), 0);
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
    // SetCaptionFitting widens the count label to fit its text and moves the unit label 标签13 to
    // follow it.
    SetCaptionFitting(count, window_->标签13, caption.toStdString());
    QCOMPARE(count->text(), caption);
    QCOMPARE(count->pos(), QPoint(67, 179));
    QCOMPARE(count->height(), 16);
    QVERIFY(count->width() >= 24);
    QVERIFY(count->contentsRect().width() >= count->fontMetrics().horizontalAdvance(caption));
    // The unit sits 4 pixels right of the count; at the designed width 24 that is 67 + 24 + 4 =
    // 95.
    QCOMPARE(window_->标签13->geometry(), QRect(count->x() + count->width() + 4, 178, 11, 16));
    // Back to a short count: the designed geometry again.
    SetCaptionFitting(count, window_->标签13, "7");
    QCOMPARE(count->geometry(), QRect(67, 179, 24, 16));
    QCOMPARE(window_->标签13->geometry(), QRect(95, 178, 11, 16));
  }

  void editHintsAndDisabledBoxes() {
    QLineEdit* box = window_->编辑框_变量1;
    // A hint sets both the placeholder and the tooltip and leaves the box's text alone; an empty
    // hint clears both.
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
  // Clearing first makes the numbers start at 1 and the openids at "o0"; with 36 rows the last
  // reads "36" and "o35".
  void Fill(int rows) {
    ListClear(window_->超级列表框1);
    test::AppendFollowerRows(window_->超级列表框1, rows, "o");
  }
  // Pixels of `image` within `area` close to `colour`; 0 for an invalid colour.
  static int CountNear(const QImage& image, const QRect& area, const QColor& colour) {
    if (!colour.isValid()) return 0;
    int near = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        const int d = std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                      std::abs(c.blue() - colour.blue());
        // Closeness is the summed per-channel distance; (230,20,10) against (255,0,0) gives 25 +
        // 20 + 10 = 55, which counts.
        if (d < 60) ++near;
      }
    }
    return near;
  }
  QString TipAt(int row, int column) const {
    const ReportListView* list = window_->超级列表框1;
    // An index outside the model gives an invalid variant, which converts to an empty QString.
    return list->model()->index(row, column).data(Qt::ToolTipRole).toString();
  }

  std::unique_ptr<MainWindow> window_;
};

}  // namespace tplpush::app

QTEST_MAIN(tplpush::app::ListGrowthTest)
#include "list_growth_test.moc"
