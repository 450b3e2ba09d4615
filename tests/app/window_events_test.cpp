// Which user actions raise which of the window's events, which program
// actions raise none, and the edge rules of the window operations.
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QStringList>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <memory>

#include "app/created_handler.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "app/window_ops.h"
#include "store/settings_file.h"
#include "tests/support/list_rows.h"
#include "text/encoding.h"

namespace tplpush::app {

// Qt Test fixture: each test gets a fresh window whose handlers only append a tag to log_, so a
// test checks which events fired, and in which order, by comparing log_ with an expected list.
class WindowEventsTest : public QObject {
  Q_OBJECT

 private slots:
  // Removes the settings file once before all tests, so that every window starts without saved
  // settings.
  void initTestCase() { std::filesystem::remove(store::SettingsFile::Path()); }

  void init() {
    log_.clear();
    window_ = std::make_unique<MainWindow>();
    OnMainWindowCreated(*window_);
    MainWindow& w = *window_;
    ReportListView* list = w.超级列表框1;
    // note("x") builds a handler that does nothing but append x to log_.
    auto note = [this](const char* what) { return [this, what] { log_ << QString::fromLatin1(what); }; };
    account::Handlers h;
    h.getTokenClicked = note("token");
    h.getFollowersClicked = note("followers");
    h.pushOneClicked = note("pushOne");
    h.pushAllClicked = note("pushAll");
    // These handlers also log widget state at call time (box 1 or 0, current combo index), which
    // shows that the widget had already changed when the handler ran.
    h.selectAllClicked = [this, &w] { log_ << QStringLiteral("selectAll:%1").arg(IsChecked(w.选择框_全选)); };
    h.templatePicked = [this, &w] { log_ << QStringLiteral("picked:%1").arg(ComboCurrent(w.组合框_模板)); };
    h.listDoubleClicked = note("double");
    // What the handlers see when they run: the list has handled the input.
    h.listCurrentRowChanged = [this, list] { log_ << QStringLiteral("row:%1").arg(ListCurrentRow(list)); };
    // Logs the row, the state passed in and the check read back from the list; "check:2=1/1" means
    // the argument and the list agree.
    h.rowCheckToggled = [this, list](int row, int state) {
      log_ << QStringLiteral("check:%1=%2/%3").arg(row).arg(state).arg(ListCheck(list, row));
    };
    WireHandlers(w, h);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  void cleanup() { window_.reset(); }

  void buttonsAndCheckBox() {
    MainWindow& w = *window_;
    QTest::mouseClick(w.按钮_获取token, Qt::LeftButton);
    QTest::mouseClick(w.按钮_获取openid列表, Qt::LeftButton);
    QTest::mouseClick(w.选择框_全选, Qt::LeftButton);
    // isVisible is true only once the buttons' page is shown, hence the switch to page 1 before
    // the checks.
    SetButtonVisible(w.按钮_全部推送, true);
    SetButtonVisible(w.按钮_推送单条模板消息, false);
    SetCurrentPage(w.选择夹1, 1);
    QVERIFY(w.按钮_全部推送->isVisible());
    QVERIFY(!w.按钮_推送单条模板消息->isVisible());
    QTest::mouseClick(w.按钮_全部推送, Qt::LeftButton);
    SetButtonVisible(w.按钮_全部推送, false);
    SetButtonVisible(w.按钮_推送单条模板消息, true);
    QTest::mouseClick(w.按钮_推送单条模板消息, Qt::LeftButton);
    SetCurrentPage(w.选择夹1, 0);
    QTest::mouseClick(w.选择框_全选, Qt::LeftButton);
    // Each click is logged once and in order; selectAll logs 1 after the first click and 0 after
    // the second.
    QCOMPARE(log_, QStringList({"token", "followers", "selectAll:1", "pushAll", "pushOne", "selectAll:0"}));
    // Set by the program: no click.
    w.选择框_全选->setChecked(true);
    QVERIFY(IsChecked(w.选择框_全选));
    // Still six entries: setChecked called from code must not reach the selectAll handler.
    QCOMPARE(log_.size(), 6);
  }

  void comboPicks() {
    MainWindow& w = *window_;
    QComboBox* combo = w.组合框_模板;
    SetCurrentPage(w.选择夹1, 1);
    ComboSelect(combo, 0);  // no items: nothing
    QCOMPARE(ComboCurrent(combo), -1);
    ComboAppend(combo, text::Utf8ToGbk("订单通知"));
    ComboAppend(combo, "second");
    QCOMPARE(ComboCurrent(combo), -1);  // appending selects nothing
    QCOMPARE(ComboItemText(combo, 0), text::Utf8ToGbk("订单通知"));
    // Index 2 is past the two items and -1 is before them; both read as empty Text.
    QCOMPARE(ComboItemText(combo, 2), Text());
    QCOMPARE(ComboItemText(combo, -1), Text());
    ComboSelect(combo, 0);
    QCOMPARE(ComboCurrent(combo), 0);
    QCOMPARE(combo->currentText(), QStringLiteral(u"订单通知"));
    ComboSelect(combo, 7);  // past the end: the last
    QCOMPARE(ComboCurrent(combo), 1);
    ComboSelect(combo, -1);
    QCOMPARE(ComboCurrent(combo), -1);
    ComboSelect(combo, 1);
    // None of the ComboSelect calls above reached templatePicked.
    QVERIFY(log_.isEmpty());

    // The user picks the item already shown, then the other one.
    pickFromPopup(combo, 1);
    pickFromPopup(combo, 0);
    QCOMPARE(log_, QStringList({"picked:1", "picked:0"}));
  }

  void listProgramChangesRaiseNothing() {
    ReportListView* list = window_->超级列表框1;
    fillRows(3);
    QCOMPARE(ListRowCount(list), 3);
    // fillRows puts the prefix plus the row number in column 1, leaves column 2 empty and the box
    // unchecked.
    QCOMPARE(ListCell(list, 1, 1), Text("openid-1"));
    QCOMPARE(ListCell(list, 1, 2), Text());
    QCOMPARE(ListCheck(list, 1), 0);
    QCOMPARE(ListCurrentRow(list), -1);
    ListSetCheck(list, 1, 1);
    QCOMPARE(ListCheck(list, 1), 1);
    ListSetCheck(list, 1, 0);
    // selectRow from code moves the current row but, like ListSetCheck and ListClear, logs
    // nothing.
    list->selectRow(2);
    QCOMPARE(ListCurrentRow(list), 2);
    ListClear(list);
    QCOMPARE(ListRowCount(list), 0);
    QCOMPARE(ListCurrentRow(list), -1);
    QVERIFY(log_.isEmpty());
  }

  void listCellEdges() {
    ReportListView* list = window_->超级列表框1;
    // ListAppendRow returns the new row's index, counting from 0.
    QCOMPARE(ListAppendRow(list), 0);
    QCOMPARE(ListAppendRow(list), 1);
    // Rows or columns out of range read as empty Text and check 0; writes to them are ignored and
    // add no rows, as the count of 2 below shows.
    QCOMPARE(ListCell(list, -1, 1), Text());
    QCOMPARE(ListCell(list, 0, 3), Text());
    QCOMPARE(ListCell(list, 5, 0), Text());
    QCOMPARE(ListCheck(list, 5), 0);
    QCOMPARE(ListCheck(list, -1), 0);
    ListSetCell(list, 5, 0, "x");  // no such row: nothing
    ListSetCell(list, -1, 0, "x");
    ListSetCheck(list, 9, 1);
    QCOMPARE(ListRowCount(list), 2);
    const Text wide = text::Utf8ToGbk("备注：😀");  // four-byte GB18030 survives
    ListSetCell(list, 1, 2, wide);
    QCOMPARE(ListCell(list, 1, 2), wide);
    // cellText gives the displayed string, which must equal the UTF-8 original.
    QCOMPARE(list->cellText(1, 2), QStringLiteral(u"备注：😀"));
  }

  void mouseOnRows() {
    ReportListView* list = window_->超级列表框1;
    fillRows(3);
    QWidget* viewport = list->viewport();
    // Clicks in columns 1 and 2 of row 1 log one row change between them; the third click moves to
    // row 2.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(1, 1));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(1, 2));  // same row: no change
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(2, 0) + QPoint(10, 0));
    QCOMPARE(log_, QStringList({"row:1", "row:2"}));
    QCOMPARE(ListCurrentRow(list), 2);

    log_.clear();
    // The Up key from row 2 raises the same row event as a click does.
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(log_, QStringList({"row:1"}));
  }

  void checkBoxes() {
    ReportListView* list = window_->超级列表框1;
    fillRows(3);
    QWidget* viewport = list->viewport();
    // checkBoxRect gives where each row's box is drawn; row 3 does not exist, so its rect is
    // empty.
    const QPoint box0 = list->checkBoxRect(0).center();
    const QPoint box2 = list->checkBoxRect(2).center();
    QVERIFY(!list->checkBoxRect(0).isEmpty());
    QVERIFY(list->checkBoxRect(3).isEmpty());

    // Two left clicks check and then uncheck row 2's box without logging row:2, so a click on a
    // box does not move the current row; the right click on row 0's box moves to the row and
    // reports state 0, leaving the box unchecked.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, box2);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, box2);
    QTest::mouseClick(viewport, Qt::RightButton, {}, box0);
    QCOMPARE(ListCheck(list, 0), 0);
    QCOMPARE(ListCheck(list, 2), 0);
    // A right click also moves to the row.
    QCOMPARE(log_, QStringList({"check:2=1/1", "check:2=0/0", "row:0", "check:0=0/0"}));

    // The space bar toggles the focused row's box.
    log_.clear();
    list->setFocus();
    // Row 0 is current after the right click, so the space bar toggles row 0.
    QTest::keyClick(list, Qt::Key_Space);
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(log_, QStringList({"check:0=1/1", "check:0=0/0"}));

    // Clicking the row beside the box does not toggle it.
    log_.clear();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(2, 1));
    QCOMPARE(log_, QStringList({"row:2"}));
    QCOMPARE(ListCheck(list, 2), 0);

    // Program changes raise nothing.
    log_.clear();
    ListSetCheck(list, 0, 1);
    ListSetCheck(list, 0, 0);
    QVERIFY(log_.isEmpty());
  }

  // A wheel turned while the pointer passes the combo box or the page titles
  // changes neither unless the combo box has the focus.
  void wheelChangesOnlyTheFocusedComboBox() {
    MainWindow& w = *window_;
    QComboBox* combo = w.组合框_模板;
    SetCurrentPage(w.选择夹1, 1);
    // Page 1 holds the combo box; three items with item 0 selected leave room for the wheel to
    // move either way.
    for (const char* title : {"one", "two", "three"}) ComboAppend(combo, title);
    ComboSelect(combo, 0);
    // Focus goes to another edit, so the combo box and the page titles are only under the pointer
    // and not focused.
    w.编辑框_备注->setFocus();
    QTRY_VERIFY(w.编辑框_备注->hasFocus());

    // 120 is one wheel notch; a negative angle moves to the next item, as 0 to 1 below shows.
    for (int notch : {-120, 120, -120}) turnWheel(combo, notch);
    QTabBar* titles = w.选择夹1->tabBar();
    for (int notch : {-120, 120}) turnWheel(titles, notch);
    QCOMPARE(ComboCurrent(combo), 0);
    // The page and the focus are unchanged: the wheel neither switched pages nor took the focus.
    QCOMPARE(w.选择夹1->currentIndex(), 1);
    QVERIFY(w.编辑框_备注->hasFocus());
    QVERIFY(log_.isEmpty());

    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    turnWheel(combo, -120);
    QCOMPARE(ComboCurrent(combo), 1);
    QCOMPARE(log_, QStringList({"picked:1"}));
    // Even with the focus on the combo box, a wheel over the page titles leaves the page alone.
    turnWheel(titles, -120);
    QCOMPARE(w.选择夹1->currentIndex(), 1);
  }

  void doubleClicks() {
    ReportListView* list = window_->超级列表框1;
    fillRows(2);
    QWidget* viewport = list->viewport();
    const QPoint box1 = list->checkBoxRect(1).center();
    // The press checks row 1's box and the double-click event reports it checked again instead of
    // toggling it off, so the box stays checked; the double-click handler runs last, and no row:1
    // is logged.
    doubleClick(viewport, box1);
    QCOMPARE(ListCheck(list, 1), 1);
    QCOMPARE(log_, QStringList({"check:1=1/1", "check:1=1/1", "double"}));

    log_.clear();
    // A point 5 px above the bottom of the viewport lies below both rows, as indexAt confirms; a
    // double click there still raises the double-click event.
    const QPoint below(viewport->width() / 2, viewport->height() - 5);
    QVERIFY(!list->indexAt(below).isValid());
    doubleClick(viewport, below);
    QCOMPARE(log_, QStringList({"double"}));

    log_.clear();
    doubleClick(viewport, cellCentre(0, 1));
    // On a cell, the row change is logged before the double click.
    QCOMPARE(log_, QStringList({"row:0", "double"}));
  }

  // The selected row is drawn only while the list has the focus.
  void selectionShowsOnlyWithFocus() {
    MainWindow& w = *window_;
    ReportListView* list = w.超级列表框1;
    fillRows(2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cellCentre(1, 1));
    QTRY_VERIFY(list->hasFocus());
    const QRect cell = list->visualRect(list->model()->index(1, 2));
    // A spot 3 px in from the cell's left edge and halfway down, which the centred text does not
    // cover, so its colour is the row background.
    const QPoint blank = cell.topLeft() + QPoint(3, cell.height() / 2);  // left of the centred text
    const QColor focused = list->viewport()->grab().toImage().pixelColor(blank);
    w.编辑框_appid->setFocus();
    QTRY_VERIFY(!list->hasFocus());
    const QColor unfocused = list->viewport()->grab().toImage().pixelColor(blank);
    QCOMPARE(ListCurrentRow(list), 1);
    // Without focus, the selected row is painted plain white, unlike the focused one.
    QCOMPARE(unfocused, QColor(Qt::white));
    QVERIFY(focused != unfocused);
  }

  void headerClicksDoNothing() {
    ReportListView* list = window_->超级列表框1;
    fillRows(3);
    ListSetCell(list, 0, 1, "zzz");
    QHeaderView* header = list->horizontalHeader();
    // Clicks the centre of each of the first three header sections; "zzz" still in row 0 and no
    // current row show that nothing was sorted or selected.
    for (int c = 0; c < 3; ++c) {
      const QPoint centre(header->sectionViewportPosition(c) + header->sectionSize(c) / 2,
                          header->height() / 2);
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
    }
    QCOMPARE(ListCell(list, 0, 1), Text("zzz"));
    QCOMPARE(ListCurrentRow(list), -1);
    QVERIFY(log_.isEmpty());
  }

  void editsCaptionsAndPages() {
    MainWindow& w = *window_;
    const Text chinese = text::Utf8ToGbk("主题：𠀀 ok");
    WriteEdit(w.编辑框_主题, chinese);
    QCOMPARE(ReadEdit(w.编辑框_主题), chinese);
    WriteEdit(w.编辑框_token, "line one\r\nline two");
    // A written CR LF reads back as LF alone.
    QCOMPARE(ReadEdit(w.编辑框_token), Text("line one\nline two"));
    WriteEdit(w.编辑框_token, "");
    QCOMPARE(ReadEdit(w.编辑框_token), Text());
    SetCaption(w.标签_状态, text::Utf8ToGbk("ok 成功"));
    QCOMPARE(w.标签_状态->text(), QStringLiteral(u"ok 成功"));
    RepaintNow(w.标签_状态);

    // Pairs of the page asked for and the page shown: values past 4 clamp to 4 and negatives to 0.
    const int pages[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {99, 4}, {0, 0}, {-1, 0}, {-50, 0}};
    for (const auto& [asked, shown] : pages) {
      SetCurrentPage(w.选择夹1, asked);
      QCOMPARE(w.选择夹1->currentIndex(), shown);
    }
    QVERIFY(log_.isEmpty());
  }

  // A handler may change the list while it runs; that raises nothing more.
  void handlersChangingTheListRaiseNothing() {
    MainWindow& w = *window_;
    ReportListView* list = w.超级列表框1;
    fillRows(3);
    account::Handlers h;
    h.listCurrentRowChanged = [this, list] {
      log_ << QStringLiteral("reload");
      ListClear(list);
      for (int i = 0; i < 3; ++i) ListAppendRow(list);
      ListSetCheck(list, 1, 1);
    };
    // Wires a second set of handlers; the log holds row:1 from the fixture's handler and then
    // reload, so the earlier handler still runs, and runs first.
    WireHandlers(w, h);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cellCentre(1, 1));
    QCOMPARE(log_, QStringList({"row:1", "reload"}));
    // The reload cleared the list, so no row is current, and rebuilding the rows and setting a
    // check raised no further events.
    QCOMPARE(ListCurrentRow(list), -1);
  }

 private:
  // Every test fills the same list with rows whose openids are "openid-" and a number.
  void fillRows(int n) { test::AppendFollowerRows(window_->超级列表框1, n, "openid-"); }

  QPoint cellCentre(int row, int column) const {
    // Centre of a cell in viewport coordinates, which is where mouse events on the list are sent.
    return window_->超级列表框1->visualRect(window_->超级列表框1->model()->index(row, column)).center();
  }

  // Press, release, double click, release: what the window system delivers.
  static void doubleClick(QWidget* target, QPoint pos) {
    QTest::mousePress(target, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(target, Qt::LeftButton, {}, pos);
    // Built by hand so that the list receives exactly press, release, double click and release, in
    // that order.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, pos, target->mapToGlobal(pos), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dbl);
    QTest::mouseRelease(target, Qt::LeftButton, {}, pos);
  }

  // One notch of the wheel with the pointer at the centre of `target`.
  static void turnWheel(QWidget* target, int angle) {
    const QPointF centre = QRectF(target->rect()).center();
    // Only a vertical angle delta, with no pixel delta and no inverted direction.
    QWheelEvent wheel(centre, target->mapToGlobal(centre), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
  }

  static void pickFromPopup(QComboBox* combo, int index) {
    // Goes through the real popup as a user would: waits until it is shown, clicks the item, then
    // waits for the popup to close so the pick has been applied.
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    const QRect item = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    QTRY_VERIFY(!view->isVisible());
  }

  // Created in init and destroyed in cleanup, so each test starts with a new window.
  std::unique_ptr<MainWindow> window_;
  // The tags the handlers append, in the order they ran; init clears it.
  QStringList log_;
};

}  // namespace tplpush::app

// Creates the QApplication that the widgets need and runs each private slot as a test, with init
// and cleanup around each one.
QTEST_MAIN(tplpush::app::WindowEventsTest)
#include "window_events_test.moc"
