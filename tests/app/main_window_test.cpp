// The window as it opens: every control's kind, place in the client area,
// text, visibility and tab stop, and the details the handlers rely on.
#include "app/main_window.h"

#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QStringList>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/created_handler.h"
#include "app/help_text.h"
#include "app/theme.h"
#include "app/window_ops.h"
#include "store/settings_file.h"
#include "tests/support/file_bytes.h"
#include "text/encoding.h"

namespace tplpush::app {

namespace {

// Checks the more specific kinds first and returns what the user sees: the title for a group box,
// the current item for a combo box, and the text for labels, edits and any QAbstractButton, which
// covers check boxes. Any other kind, such as the tab widget, list view or tree widget, yields an
// empty string, which is why those rows in controls_data expect "".
QString TextOf(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return plain->toPlainText();
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
  if (auto* box = qobject_cast<const QGroupBox*>(w)) return box->title();
  if (auto* combo = qobject_cast<const QComboBox*>(w)) return combo->currentText();
  return {};
}

// Edit boxes, buttons, the check box, the combo box and the list view.
bool IsTabStop(const QString& kind) {
  // Compared with the full class name from the meta-object, so a subclass such as
  // tplpush::app::ReportListView counts as a tab stop because its name is not one of these three.
  return kind != "QLabel" && kind != "QGroupBox" && kind != "QTabWidget";
}

}  // namespace

// All slots share one window, built once in initTestCase. QtTest runs the slots in the order they
// are declared, so nothingWrittenAtStart checks the file only after every earlier slot has run,
// and accountBoxesStartFromSetIni, which writes the file, comes after it.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Removing set.ini first makes the window open with its defaults (size, position, empty account
  // boxes) that windowFrame and controls expect. Waiting for exposure is needed before mapTo, grab
  // and the tab rectangles give real on-screen geometry.
  void initTestCase() {
    std::filesystem::remove(store::SettingsFile::Path());
    window_ = std::make_unique<MainWindow>();
    OnMainWindowCreated(*window_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  // The window is destroyed before set.ini is removed, so the next run starts with no file,
  // whatever was left during this one.
  void cleanupTestCase() {
    window_.reset();
    std::filesystem::remove(store::SettingsFile::Path());
  }

  // One row per named control: its member pointer, full class name, rectangle in window
  // coordinates, visible text and whether it starts explicitly hidden.
  void controls_data() {
    QTest::addColumn<QWidget*>("member");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("place");  // in the window's client area
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hidden");

    MainWindow& w = *window_;
    // Each boxN is the tab widget's origin plus its group box's offset, which matches that box's
    // own row, so child rectangles are given relative to their group box. Example: 标签14 at (32,
    // 24) in box2, where box2 = (9, 8) + (4, 20) = (13, 28), is expected at (45, 52, 39, 16).
    const QPoint tab(9, 8);
    const QPoint box2 = tab + QPoint(4, 20);
    const QPoint box3 = tab + QPoint(4, 156);
    const QPoint box1 = tab + QPoint(7, 20);
    const QPoint box4 = tab + QPoint(7, 22);
    // The row's name must equal the control's objectName, because controls() finds the widget by
    // the data tag and compares it with the member pointer.
    auto row = [](const char* name, QWidget* member, const char* kind, QPoint origin, QRect r,
                  const QString& text, bool hidden = false) {
      QTest::newRow(name) << member << QString::fromLatin1(kind) << r.translated(origin) << text << hidden;
    };
    // The tab widget itself sits directly in client coordinates, so its origin is (0, 0).
    const QPoint client(0, 0);
    row("选择夹1", w.选择夹1, "QTabWidget", client, {9, 8, 512, 392}, "");
    // Page 0.
    row("分组框2", w.分组框2, "QGroupBox", tab, {4, 20, 503, 136}, "");
    row("标签14", w.标签14, "QLabel", box2, {32, 24, 39, 16}, "AppId：");
    row("编辑框_appid", w.编辑框_appid, "QLineEdit", box2, {82, 19, 304, 30}, "");
    row("标签15", w.标签15, "QLabel", box2, {8, 54, 64, 16}, "AppSecret：");
    row("编辑框_AppSecret", w.编辑框_AppSecret, "QLineEdit", box2, {83, 50, 303, 30}, "");
    row("标签1", w.标签1, "QLabel", box2, {33, 97, 39, 16}, "token：");
    row("编辑框_token", w.编辑框_token, "QPlainTextEdit", box2, {83, 93, 304, 30}, "");
    row("按钮_获取token", w.按钮_获取token, "QPushButton", box2, {392, 96, 78, 24}, "更新token");
    // Beside the AppId box, in room the design leaves free.
    row("按钮_设置", w.按钮_设置, "QPushButton", box2, {392, 22, 78, 24}, "设置");
    row("分组框3", w.分组框3, "QGroupBox", tab, {4, 156, 503, 227}, "");
    row("按钮_获取openid列表", w.按钮_获取openid列表, "QPushButton", box3, {8, 8, 109, 24}, "获取openid列表");
    // The kind is the namespaced class name, because that is what metaObject()->className()
    // reports for the project's own view.
    row("超级列表框1", w.超级列表框1, "tplpush::app::ReportListView", box3, {8, 41, 456, 128}, "");
    row("标签12", w.标签12, "QLabel", box3, {8, 178, 56, 16}, "粉丝总数：");
    row("标签_粉丝总数", w.标签_粉丝总数, "QLabel", box3, {67, 179, 24, 16}, "0");
    row("标签13", w.标签13, "QLabel", box3, {95, 178, 11, 16}, "个");
    row("选择框_全选", w.选择框_全选, "QCheckBox", box3, {381, 176, 80, 14}, "全部推送");
    // Page 1.
    row("分组框1", w.分组框1, "QGroupBox", tab, {7, 20, 500, 366}, "");
    row("标签2", w.标签2, "QLabel", box1, {61, 31, 48, 16}, "OPENID：");
    row("编辑框_OPENID", w.编辑框_OPENID, "QLineEdit", box1, {117, 27, 189, 24}, "");
    row("按钮_推送单条模板消息", w.按钮_推送单条模板消息, "QPushButton", box1, {317, 25, 109, 27},
        "推送单条消息");
    row("标签3", w.标签3, "QLabel", box1, {61, 59, 48, 16}, "模板ID：");
    row("编辑框_模板ID", w.编辑框_模板ID, "QLineEdit", box1, {117, 56, 189, 24}, "");
    row("组合框_模板", w.组合框_模板, "QComboBox", box1, {311, 59, 112, 20}, "");
    row("标签4", w.标签4, "QLabel", box1, {61, 87, 48, 16}, "跳转URL：");
    row("编辑框_跳转URL", w.编辑框_跳转URL, "QLineEdit", box1, {117, 84, 187, 24},
        "https://weixin.qq.com/download");
    row("标签9", w.标签9, "QLabel", box1, {61, 114, 48, 16}, "主题：");
    row("编辑框_主题", w.编辑框_主题, "QLineEdit", box1, {117, 111, 187, 24}, "主题");
    row("标签5", w.标签5, "QLabel", box1, {69, 142, 48, 16}, "变量1：");
    row("编辑框_变量1", w.编辑框_变量1, "QLineEdit", box1, {117, 138, 187, 24}, "变量1");
    row("标签6", w.标签6, "QLabel", box1, {69, 168, 48, 16}, "变量2：");
    row("编辑框_变量2", w.编辑框_变量2, "QLineEdit", box1, {117, 165, 187, 24}, "变量2");
    row("标签7", w.标签7, "QLabel", box1, {69, 195, 48, 16}, "变量3：");
    row("编辑框_变量3", w.编辑框_变量3, "QLineEdit", box1, {117, 192, 187, 24}, "变量3");
    row("标签8", w.标签8, "QLabel", box1, {69, 224, 48, 16}, "变量4：");
    row("编辑框_变量4", w.编辑框_变量4, "QLineEdit", box1, {117, 219, 187, 24}, "变量4");
    row("标签10", w.标签10, "QLabel", box1, {68, 264, 41, 16}, "备注：");
    row("编辑框_备注", w.编辑框_备注, "QLineEdit", box1, {117, 248, 187, 47}, "备注");
    row("标签11", w.标签11, "QLabel", box1, {64, 301, 56, 16}, "推送结果：");
    row("标签_状态", w.标签_状态, "QLabel", box1, {124, 302, 177, 16}, "0");
    // This is the only control expected to start explicitly hidden.
    row("按钮_全部推送", w.按钮_全部推送, "QPushButton", box1, {320, 100, 112, 176}, "全部推送", true);
    // Page 2.
    row("分组框4", w.分组框4, "QGroupBox", tab, {7, 22, 500, 363}, "");
    // The expected text is whatever HelpText() returns. Its line-by-line content is checked in
    // helpText.
    row("标签16", w.标签16, "QLabel", box4, {56, 72, 384, 210}, HelpText());
    // Page 3: which followers the list shows, and a file of followers.
    const QPoint box5 = tab + QPoint(7, 20);
    row("分组框5", w.分组框5, "QGroupBox", tab, {7, 20, 500, 366}, "");
    row("标签_标签", w.标签_标签, "QLabel", box5, {40, 33, 64, 16}, "粉丝标签：");
    // Unlike 组合框_模板, this combo box has a current item when the window opens.
    row("组合框_标签", w.组合框_标签, "QComboBox", box5, {112, 30, 220, 22}, "全部粉丝");
    row("标签_搜索", w.标签_搜索, "QLabel", box5, {40, 65, 64, 16}, "搜索：");
    row("编辑框_搜索", w.编辑框_搜索, "QLineEdit", box5, {112, 61, 220, 24}, "");
    row("按钮_导入名单", w.按钮_导入名单, "QPushButton", box5, {112, 100, 109, 27}, "导入名单…");
    // Page 4: past pushes, and the followers of one ticked again.
    const QPoint box6 = tab + QPoint(7, 20);
    row("分组框6", w.分组框6, "QGroupBox", tab, {7, 20, 500, 366}, "");
    row("列表_推送记录", w.列表_推送记录, "QTreeWidget", box6, {8, 14, 484, 192}, "");
    row("按钮_导出推送", w.按钮_导出推送, "QPushButton", box6, {8, 212, 88, 27}, "导出…");
    row("按钮_打开记录文件夹", w.按钮_打开记录文件夹, "QPushButton", box6, {104, 212, 96, 27}, "打开文件夹");
    row("选择框_被拒绝", w.选择框_被拒绝, "QCheckBox", box6, {8, 250, 64, 18}, "被拒绝");
    row("选择框_未发送", w.选择框_未发送, "QCheckBox", box6, {80, 250, 64, 18}, "未发送");
    row("选择框_无应答", w.选择框_无应答, "QCheckBox", box6, {152, 250, 64, 18}, "无应答");
    row("按钮_勾选未成功", w.按钮_勾选未成功, "QPushButton", box6, {352, 246, 140, 27}, "勾选未成功的粉丝");
    row("标签_记录结果", w.标签_记录结果, "QLabel", box6, {8, 280, 484, 16}, "");
  }

  // Runs once per row of controls_data.
  void controls() {
    QFETCH(QWidget*, member);
    QFETCH(QString, kind);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    QFETCH(bool, hidden);
    const QString name = QString::fromUtf8(QTest::currentDataTag());
    // Finding the child by the row's name also checks the control's objectName, which the later
    // loops print on failure.
    QWidget* found = window_->findChild<QWidget*>(name);
    QVERIFY(found != nullptr);
    QCOMPARE(found, member);
    QCOMPARE(QString::fromLatin1(member->metaObject()->className()), kind);
    // mapTo the window gives client-area coordinates, without the frame, which is what the
    // expected rectangles use.
    QCOMPARE(QRect(member->mapTo(window_.get(), QPoint(0, 0)), member->size()), place);
    QCOMPARE(TextOf(member), text);
    // isHidden is false for controls on pages that are not shown, so only an explicit hide counts.
    // isVisible would fail for every page but the first.
    QCOMPARE(member->isHidden(), hidden);
    QVERIFY(member->isEnabled());
    QCOMPARE(bool(member->focusPolicy() & Qt::TabFocus), IsTabStop(kind));
  }

  // Relies on initTestCase having removed set.ini, so the size and position are the defaults.
  void windowFrame() {
    MainWindow& w = *window_;
    QCOMPARE(w.windowTitle(), QStringLiteral(u"模板消息【Vorlanth】1.3"));
    // Without a size in set.ini it opens at the designed size, which is also its smallest.
    QCOMPARE(w.size(), QSize(535, 412));
    QCOMPARE(w.minimumSize(), QSize(535, 412));
    // The maximum is larger than the minimum, so the window can be enlarged or maximised.
    QVERIFY(w.maximumWidth() > 535 && w.maximumHeight() > 412);
    QCOMPARE(w.pos(), QPoint(50, 50));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    const QList<QSize> sizes = w.windowIcon().availableSizes();
    // The icon must offer all three square sizes.
    for (const int side : {16, 32, 48}) QVERIFY(sizes.contains(QSize(side, side)));
  }

  // Checks the five page titles and that switching pages shows only the current page's group box.
  void pages() {
    QTabWidget* tabs = window_->选择夹1;
    QCOMPARE(tabs->count(), 5);
    QCOMPARE(tabs->tabText(0), QStringLiteral(u"配置"));
    QCOMPARE(tabs->tabText(1), QStringLiteral(u"功能"));
    QCOMPARE(tabs->tabText(2), QStringLiteral(u"说明"));
    QCOMPARE(tabs->tabText(3), QStringLiteral(u"名单"));
    QCOMPARE(tabs->tabText(4), QStringLiteral(u"推送记录"));
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(window_->分组框2->isVisible());
    QVERIFY(!window_->分组框1->isVisible());

    SetCurrentPage(tabs, 1);
    QVERIFY(window_->分组框1->isVisible());
    QVERIFY(!window_->分组框2->isVisible());
    // Returns to page 0 so that later slots find the window as it opened.
    SetCurrentPage(tabs, 0);
  }

  // The page titles must leave the group boxes whole: none reaches outside its page.
  void groupBoxesLieInsideTheirPages() {
    for (QGroupBox* box : {window_->分组框1, window_->分组框2, window_->分组框3, window_->分组框4,
                           window_->分组框5, window_->分组框6}) {
      // geometry() is relative to the page, which is the box's parent, so the box must fit inside
      // the page's own rectangle.
      QVERIFY2(box->parentWidget()->rect().contains(box->geometry()), qPrintable(box->objectName()));
    }
  }

  void captionsAreWhole() {
    for (QLabel* label : window_->findChildren<QLabel*>()) {
      const QFontMetrics metrics = label->fontMetrics();
      const QRect box = label->contentsRect();
      // A wrapping label is measured against its own width with a height of 10000, far taller than
      // any label, so only the wrapped height counts. Any other label needs one line's advance and
      // line height.
      const QRect need = label->wordWrap()
                             ? metrics.boundingRect(QRect(0, 0, box.width(), 10000),
                                                    Qt::TextWordWrap | int(label->alignment()), label->text())
                             : QRect(0, 0, metrics.horizontalAdvance(label->text()), metrics.height());
      QVERIFY2(need.width() <= box.width() && need.height() <= box.height(), qPrintable(label->objectName()));
      // A font smaller than 9 pixels is rejected even when the text fits.
      QVERIFY2(QFontInfo(label->font()).pixelSize() >= 9, qPrintable(label->objectName()));
    }
    MainWindow& w = *window_;
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             w.按钮_获取token, w.按钮_设置, w.按钮_获取openid列表, w.按钮_推送单条模板消息, w.按钮_全部推送,
             w.选择框_全选, w.按钮_导入名单, w.选择框_被拒绝, w.选择框_未发送, w.选择框_无应答,
             w.按钮_勾选未成功}) {
      // Each button and check box must be at least as wide as the size it asks for.
      QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->objectName()));
    }
    for (int i = 0; i < window_->选择夹1->count(); ++i) {
      const QTabBar* bar = window_->选择夹1->tabBar();
      // Each tab is checked separately: its title must be narrower than the tab itself.
      QVERIFY(bar->fontMetrics().horizontalAdvance(bar->tabText(i)) < bar->tabRect(i).width());
    }
    // Every page title in the bar, none scrolled out of sight.
    const QTabBar* bar = window_->选择夹1->tabBar();
    // If the last tab ended past the bar's width, the bar would have to scroll to show it.
    QVERIFY(bar->tabRect(bar->count() - 1).right() < bar->width());
  }

  // Two labels are red and 标签14 is black. The alignments and word wrap are checked on one label of
  // each kind.
  void labelLook() {
    const QColor red(255, 0, 0);
    QCOMPARE(window_->标签_粉丝总数->palette().color(QPalette::WindowText), red);
    QCOMPARE(window_->标签_状态->palette().color(QPalette::WindowText), red);
    QCOMPARE(window_->标签14->palette().color(QPalette::WindowText), QColor(Qt::black));
    QCOMPARE(window_->标签_粉丝总数->alignment(), Qt::AlignCenter);
    QCOMPARE(window_->标签9->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(window_->标签14->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    QVERIFY(window_->标签16->wordWrap());
    QVERIFY(!window_->标签14->wordWrap());

    // The large font of 按钮_全部推送 is 21 pixels at normal weight, read back through QFontInfo so the
    // pixel size is the one actually in use.
    const QFont large = window_->按钮_全部推送->font();
    QCOMPARE(QFontInfo(large).pixelSize(), 21);
    QCOMPARE(large.weight(), QFont::Normal);
  }

  void helpText() {
    // Splitting on '\n' keeps the empty lines, so the blank lines at indices 0, 4, 5, 12 and 13
    // are counted in the 15.
    const QStringList lines = window_->标签16->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 15);
    QVERIFY(lines[0].isEmpty());
    QCOMPARE(lines[1], QStringLiteral(u"使用要求："));
    QCOMPARE(lines[3], QStringLiteral(u"2、服务器ip地址必须在公众号后台提前加入“ip白名单”。"));
    QVERIFY(lines[4].isEmpty() && lines[5].isEmpty());
    QCOMPARE(lines[6], QStringLiteral(u"使用步骤："));
    QCOMPARE(lines[11],
             QStringLiteral(u"5、单击“推送消息”按钮推送消息（如果需要发送给所有用户，请选择“全部推送”）"));
    QVERIFY(lines[12].isEmpty() && lines[13].isEmpty());
    // Only the ending is compared, against the shared constant rather than a literal.
    QVERIFY(lines[14].endsWith(QLatin1String(kFeedbackAddress)));
  }

  void editBoxes() {
    MainWindow& w = *window_;
    // The secret is masked. The token box wraps at its width with no horizontal scroll bar, and
    // typing into it leaves it empty.
    QCOMPARE(w.编辑框_AppSecret->echoMode(), QLineEdit::Password);
    QVERIFY(w.编辑框_token->isReadOnly());
    QCOMPARE(w.编辑框_token->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(w.编辑框_token->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    w.编辑框_token->setFocus();
    QTest::keyClicks(w.编辑框_token, "typed");
    QCOMPARE(w.编辑框_token->toPlainText(), QString());
    // Every named QLineEdit must be editable. The only read-only box is the token box, which is a
    // QPlainTextEdit.
    for (QLineEdit* edit : w.findChildren<QLineEdit*>()) {
      if (edit->objectName().isEmpty()) continue;  // inside other controls
      QVERIFY2(!edit->isReadOnly(), qPrintable(edit->objectName()));
    }
  }

  // The template combo box starts with no items and no selection (-1). The follower list starts
  // empty with four columns.
  void comboAndList() {
    QComboBox* combo = window_->组合框_模板;
    QVERIFY(!combo->isEditable());
    QCOMPARE(combo->count(), 0);
    QCOMPARE(combo->currentIndex(), -1);

    ReportListView* list = window_->超级列表框1;
    QCOMPARE(list->rowCount(), 0);
    QCOMPARE(list->columnCount(), 4);
    const struct {
      const char16_t* title;
      int width;
      Qt::Alignment alignment;
    } columns[] = {{u"序号", 50, Qt::AlignLeft | Qt::AlignVCenter},
                   {u"openid", 200, Qt::AlignLeft | Qt::AlignVCenter},
                   {u"备注", 150, Qt::AlignCenter},
                   {u"推送结果", 80, Qt::AlignCenter}};
    // Titles and alignments are read from the model's header data, and widths from the view.
    const QAbstractItemModel* header = list->model();
    for (int c = 0; c < 4; ++c) {
      QCOMPARE(header->headerData(c, Qt::Horizontal).toString(), QString::fromUtf16(columns[c].title));
      QCOMPARE(list->columnWidth(c), columns[c].width);
      QCOMPARE(Qt::Alignment(header->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt()),
               columns[c].alignment);
    }
    QVERIFY(list->horizontalHeader()->isVisible());
    QVERIFY(!list->verticalHeader()->isVisible());
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(list->showGrid());
    QVERIFY(!list->isSortingEnabled());
    // Rows are selected whole, one at a time, and cells cannot be edited from the view.
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
  }

  // The look is on for the window and for every widget made afterwards.
  void themingFramesControls() {
    // The application-wide style sheet must contain this colour string, so a widget created after
    // the window is styled as well.
    QVERIFY(qApp->styleSheet().contains(QLatin1String("rgb(123, 158, 189)")));
    QWidget later;
    auto* edit = new QLineEdit(&later);
    edit->setGeometry(0, 0, 120, 24);
    later.resize(120, 24);
    later.show();
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    const QImage image = edit->grab().toImage();
    // The pixel at x = 0 halfway down is on the edit's left frame, so it must be the theme's frame
    // colour, both for the later widget and for a box of the main window.
    QCOMPARE(image.pixelColor(0, 12), FrameColour());

    const QImage appid = window_->编辑框_appid->grab().toImage();
    QCOMPARE(appid.pixelColor(0, appid.height() / 2), FrameColour());
  }

  // Runs after every earlier slot, so opening, showing, typing and switching pages must not have
  // created set.ini.
  void nothingWrittenAtStart() { QVERIFY(!std::filesystem::exists(store::SettingsFile::Path())); }

  // The AppId and AppSecret boxes start with what the last token refresh stored.
  void accountBoxesStartFromSetIni() {
    // CRLF lines with an [Appid] and a [Secret] section, read by a new window when it is
    // constructed.
    test::WriteBytes(store::SettingsFile::Path(),
                     "[Appid]\r\nappid=wx0123456789abcdef\r\n[Secret]\r\nsecret=s3cr3t\r\n");
    MainWindow filled;
    QCOMPARE(ReadEdit(filled.编辑框_appid), Text("wx0123456789abcdef"));
    QCOMPARE(ReadEdit(filled.编辑框_AppSecret), Text("s3cr3t"));
    // Once the file is removed, a second window finds nothing to read, and both boxes are empty.
    std::filesystem::remove(store::SettingsFile::Path());

    MainWindow empty;
    QCOMPARE(ReadEdit(empty.编辑框_appid), Text());
    QCOMPARE(ReadEdit(empty.编辑框_AppSecret), Text());
  }

 private:
  // The window shared by all slots, built in initTestCase and destroyed in cleanupTestCase.
  std::unique_ptr<MainWindow> window_;
};

}  // namespace tplpush::app

// Creates the QApplication and runs the slots in declaration order.
QTEST_MAIN(tplpush::app::MainWindowTest)
#include "main_window_test.moc"
