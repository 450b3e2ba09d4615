/*
 * Builds the main window: a five-page tab control whose pages buildPage0 to buildPage4 fill, with
 * each control set at a designed pixel rectangle inside a group box. Resizing works on two layers.
 * anchors_ moves or grows single controls by how far the window exceeds kDesigned. placeGroupBoxes
 * sizes the group boxes by how far the tab control exceeds kTabControl. Group boxes are kept in
 * tab-control coordinates and shifted onto their page, so they are placed again on every window
 * resize and whenever a page moves, resizes or shows. The window's size is read at start and
 * written back when it closes.
 */
#include "app/main_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QScreen>
#include <QTabBar>
#include <algorithm>

#include "app/app_icon.h"
#include "app/control_parts.h"
#include "app/gui_font.h"
#include "app/help_text.h"
#include "app/tag_chooser.h"
#include "app/wheel_guard.h"
#include "app/window_ops.h"
#include "app/window_size.h"
#include "store/accounts.h"
#include "store/settings_file.h"

namespace tplpush::app {

namespace {

constexpr QRect kTabControl(9, 8, 512, 392);
constexpr QSize kDesigned(MainWindow::kClientWidth, MainWindow::kClientHeight);
constexpr QPoint kDesignedPlace(50, 50);

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral(u"模板消息【Vorlanth】1.3"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowIcon(MakeAppIcon());
  setFont(DefaultGuiFont());
  // The window never goes smaller than the size its controls were laid out for.
  setMinimumSize(kDesigned);
  resize(kDesigned);
  // An account removed since the last run (from the command line) leaves
  // the window on 默认, which the chooser then shows.
  const std::string base = store::SettingsFile::BasePath();
  // This runs before buildPage0 fills the account chooser, so the chooser finds the current
  // account among the listed ones.
  if (!store::AccountExists(base, store::CurrentAccount(base)))
    store::SetCurrentAccount(base, store::DefaultAccountName());

  选择夹1 = Place(new QTabWidget(this), "选择夹1", kTabControl);
  // Not a tab stop: the keyboard reaches the controls on the pages directly.
  选择夹1->setFocusPolicy(Qt::NoFocus);
  选择夹1->tabBar()->setFocusPolicy(Qt::NoFocus);
  // Pages change by a click on a title or by the program, never by the wheel.
  WheelGuard::IgnoreWheel(选择夹1->tabBar());
  const QString titles[] = {QStringLiteral(u"配置"), QStringLiteral(u"功能"), QStringLiteral(u"说明"),
                            QStringLiteral(u"名单"), QStringLiteral(u"推送记录")};
  // Each page's events pass through eventFilter, so the group boxes follow any change to where a
  // page sits inside the tab control.
  for (int i = 0; i < 5; ++i) {
    pages_[i] = new QWidget();
    pages_[i]->setObjectName(QStringLiteral("page%1").arg(i));
    选择夹1->addTab(pages_[i], titles[i]);
    pages_[i]->installEventFilter(this);
  }
  // The pages are built only after all five are in the tab control, so placeGroupBoxes can map
  // each page's origin into it.
  buildPage0(pages_[0]);
  buildPage1(pages_[1]);
  buildPage2(pages_[2]);
  buildPage3(pages_[3]);
  buildPage4(pages_[4]);
  选择夹1->setCurrentIndex(0);
  // The first placement; later ones come from resizes and page events.
  placeGroupBoxes();
  followEdges();
  // Built last among the controls, because it needs the follower list and tick-all box from page 0
  // and both push buttons from page 1.
  tickAllBox_ = new TickAllBox(超级列表框1, 选择框_全选, 按钮_全部推送, 按钮_推送单条模板消息);

  // Uses the available area of the screen the window is on while it is being built.
  const QRect available = screen()->availableGeometry();
  const QSize start = ReadWindowSize(kDesigned, available.size());
  resize(start);
  move(StartPlace(kDesignedPlace, start, available));
}

// Each box is recorded with its rectangle in tab-control coordinates and the sides that grow.
// placeGroupBoxes places it from that record, replacing the geometry set here.
QGroupBox* MainWindow::addGroupBox(QWidget* page, const char* name, QRect inTabControl, int grows) {
  auto* box = Place(new QGroupBox(page), name, inTabControl);
  box->setFocusPolicy(Qt::NoFocus);
  groupBoxes_.push_back({box, inTabControl, grows});
  return box;
}

// The group boxes take the tab control's room beyond its designed size.
void MainWindow::placeGroupBoxes() {
  // The difference is clamped at zero, so a tab control smaller than designed never shrinks a box.
  // Example: a 612×492 tab control against 512×392 gives 100×100 extra, and a kGrow box of 500×366
  // becomes 600×466.
  const QSize extra = (选择夹1->size() - kTabControl.size()).expandedTo(QSize(0, 0));
  for (const PlacedBox& placed : groupBoxes_) {
    QRect r = placed.inTabControl;
    if (placed.grows & EdgeAnchors::kGrowWidth) r.setWidth(r.width() + extra.width());
    if (placed.grows & EdgeAnchors::kGrowHeight) r.setHeight(r.height() + extra.height());
    // The box's parent is a page, so its tab-control rectangle is shifted by the page's origin. A
    // page at (2, 25) turns (7, 20) into (5, −5) on the page.
    const QPoint pageOrigin = placed.box->parentWidget()->mapTo(选择夹1, QPoint(0, 0));
    placed.box->setGeometry(r.translated(-pageOrigin));
  }
}

// What follows the window's edges: the tab control, and on page "配置" the
// follower list with the controls below and beside it.
void MainWindow::followEdges() {
  anchors_.follow(选择夹1, EdgeAnchors::kGrow);
  anchors_.follow(超级列表框1, EdgeAnchors::kGrow);
  for (QWidget* below : std::initializer_list<QWidget*>{标签12, 标签_粉丝总数, 标签13})
    anchors_.follow(below, EdgeAnchors::kMoveDown);
  // The tick-all box keeps its place at the list's bottom right corner.
  anchors_.follow(选择框_全选, EdgeAnchors::kMoveRight | EdgeAnchors::kMoveDown);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The window's excess over kDesigned, never negative, drives the anchors. The group boxes are
  // placed after that, because the anchors have just resized the tab control.
  anchors_.apply((size() - kDesigned).expandedTo(QSize(0, 0)));
  placeGroupBoxes();
  // The status widens as far as its box's right edge (SetCaptionWidening)
  // and narrows with the box, never below its designed width.
  const int room = 分组框1->width() - 标签_状态->x() - 2;
  if (标签_状态->width() > room)
    标签_状态->resize(std::max(标签_状态->minimumWidth(), room), 标签_状态->height());
}

void MainWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // A maximized or full-screen window saves its normal size, so the next start does not open at
  // the screen's full size.
  const QSize kept = isMaximized() || isFullScreen() ? normalGeometry().size() : size();
  WriteWindowSize(kept, kDesigned, screen()->availableGeometry().size());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // A page's move, resize or show can each change its origin inside the tab control, and
  // placeGroupBoxes depends on that origin.
  if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show) {
    for (QWidget* page : pages_) {
      if (watched == page) {
        placeGroupBoxes();
        break;
      }
    }
  }
  // The event is only watched here and passed on; it is never consumed.
  return QWidget::eventFilter(watched, event);
}

void MainWindow::buildPage0(QWidget* page) {
  // This box only widens. The lower box on the page, 分组框3, takes the extra height.
  分组框2 = addGroupBox(page, "分组框2", {4, 20, 503, 136}, EdgeAnchors::kGrowWidth);
  标签14 = Label(分组框2, "标签14", {32, 24, 39, 16}, QStringLiteral(u"AppId："));
  编辑框_appid = Edit(分组框2, "编辑框_appid", {82, 19, 304, 30});
  标签15 = Label(分组框2, "标签15", {8, 54, 64, 16}, QStringLiteral(u"AppSecret："));
  编辑框_AppSecret = Edit(分组框2, "编辑框_AppSecret", {83, 50, 303, 30});
  // The secret is masked on screen.
  编辑框_AppSecret->setEchoMode(QLineEdit::Password);
  标签1 = Label(分组框2, "标签1", {33, 97, 39, 16}, QStringLiteral(u"token："));
  // The token field is read-only and filled by the program. Wrapping anywhere lets a long token
  // with no spaces break across the field's two lines.
  编辑框_token = Place(new QPlainTextEdit(分组框2), "编辑框_token", {83, 93, 304, 30});
  编辑框_token->setReadOnly(true);
  编辑框_token->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  编辑框_token->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  编辑框_token->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  编辑框_token->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Tab moves focus away instead of typing a tab character.
  编辑框_token->setTabChangesFocus(true);
  编辑框_token->document()->setDocumentMargin(1);  // two whole lines in its 30 pixels
  编辑框_token->setFocusPolicy(Qt::StrongFocus);
  按钮_获取token = Button(分组框2, "按钮_获取token", {392, 96, 78, 24}, QStringLiteral(u"更新token"));
  按钮_设置 = Button(分组框2, "按钮_设置", {392, 22, 78, 24}, QStringLiteral(u"设置"));

  // Both fields start from the values in the settings file.
  WriteEdit(编辑框_appid, store::SettingsFile::Read("Appid", "appid"));
  WriteEdit(编辑框_AppSecret, store::SettingsFile::Read("Secret", "secret"));

  分组框3 = addGroupBox(page, "分组框3", {4, 156, 503, 227}, EdgeAnchors::kGrow);
  按钮_获取openid列表 =
      Button(分组框3, "按钮_获取openid列表", {8, 8, 109, 24}, QStringLiteral(u"获取openid列表"));
  超级列表框1 = Place(new ReportListView(分组框3), "超级列表框1", {8, 41, 456, 128});
  标签12 = Label(分组框3, "标签12", {8, 178, 56, 16}, QStringLiteral(u"粉丝总数："));
  标签_粉丝总数 = Label(分组框3, "标签_粉丝总数", {67, 179, 24, 16}, QStringLiteral("0"), Qt::AlignCenter);
  MakeRed(标签_粉丝总数);
  标签_粉丝总数->setMinimumWidth(标签_粉丝总数->width());  // grows with its count, never narrower
  标签13 = Label(分组框3, "标签13", {95, 178, 11, 16}, QStringLiteral(u"个"));
  // TickAllBox in the constructor drives this box together with the follower list and both push
  // buttons.
  选择框_全选 =
      Place(new TickAllCheckBox(QStringLiteral(u"全部推送"), 分组框3), "选择框_全选", {381, 176, 80, 14});
  选择框_全选->setFocusPolicy(Qt::StrongFocus);

  标签_账号 = Label(分组框3, "标签_账号", {124, 12, 36, 16}, QStringLiteral(u"账号："),
                    Qt::AlignRight | Qt::AlignVCenter);
  组合框_账号 = Place(new QComboBox(分组框3), "组合框_账号", {162, 9, 132, 22});
  组合框_账号->setEditable(false);
  组合框_账号->setFocusPolicy(Qt::StrongFocus);
  组合框_账号->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  WheelGuard::TakeWheelOnlyWithFocus(组合框_账号);
  按钮_添加账号 = Button(分组框3, "按钮_添加账号", {300, 8, 52, 24}, QStringLiteral(u"添加…"));
  按钮_账号改名 = Button(分组框3, "按钮_账号改名", {356, 8, 52, 24}, QStringLiteral(u"改名…"));
  按钮_删除账号 = Button(分组框3, "按钮_删除账号", {412, 8, 52, 24}, QStringLiteral(u"删除…"));
  按钮_添加账号->setToolTip(
      QStringLiteral(u"添加一个账号：它有自己的 AppId、AppSecret、token、设置、模板和推送记录"));
  按钮_账号改名->setToolTip(QStringLiteral(u"给列出的账号改名（“默认”不能改名）"));
  按钮_删除账号->setToolTip(
      QStringLiteral(u"删除列出的账号及其设置、推送记录和保存的消息（“默认”不能删除）"));
  // A long name shows whole in the tooltip.
  connect(组合框_账号, &QComboBox::currentTextChanged, 组合框_账号,
          [combo = 组合框_账号](const QString& name) { combo->setToolTip(name); });
  // Lists every account and selects the current one; count() − 1 is the entry just appended. When
  // no listed name matches, this loop selects nothing.
  const std::string base = store::SettingsFile::BasePath();
  const Text current = store::CurrentAccount(base);
  for (const Text& name : store::ListAccounts(base)) {
    ComboAppend(组合框_账号, name);
    if (name == current) ComboSelect(组合框_账号, 组合框_账号->count() - 1);
  }
}

void MainWindow::buildPage1(QWidget* page) {
  分组框1 = addGroupBox(page, "分组框1", {7, 20, 500, 366}, EdgeAnchors::kGrow);
  QGroupBox* box = 分组框1;
  标签2 = Label(box, "标签2", {61, 31, 48, 16}, QStringLiteral(u"OPENID："));
  编辑框_OPENID = Edit(box, "编辑框_OPENID", {117, 27, 189, 24});
  按钮_推送单条模板消息 =
      Button(box, "按钮_推送单条模板消息", {317, 25, 109, 27}, QStringLiteral(u"推送单条消息"));
  标签3 = Label(box, "标签3", {61, 59, 48, 16}, QStringLiteral(u"模板ID："));
  编辑框_模板ID = Edit(box, "编辑框_模板ID", {117, 56, 189, 24});
  组合框_模板 = Place(new QComboBox(box), "组合框_模板", {311, 59, 112, 20});
  组合框_模板->setEditable(false);
  组合框_模板->setInsertPolicy(QComboBox::InsertAtBottom);
  组合框_模板->setFocusPolicy(Qt::StrongFocus);
  WheelGuard::TakeWheelOnlyWithFocus(组合框_模板);
  标签4 = Label(box, "标签4", {61, 87, 48, 16}, QStringLiteral(u"跳转URL："));
  编辑框_跳转URL =
      Edit(box, "编辑框_跳转URL", {117, 84, 187, 24}, QStringLiteral("https://weixin.qq.com/download"));
  标签9 =
      Label(box, "标签9", {61, 114, 48, 16}, QStringLiteral(u"主题："), Qt::AlignRight | Qt::AlignVCenter);
  编辑框_主题 = Edit(box, "编辑框_主题", {117, 111, 187, 24}, QStringLiteral(u"主题"));
  标签5 = Label(box, "标签5", {69, 142, 48, 16}, QStringLiteral(u"变量1："));
  编辑框_变量1 = Edit(box, "编辑框_变量1", {117, 138, 187, 24}, QStringLiteral(u"变量1"));
  标签6 = Label(box, "标签6", {69, 168, 48, 16}, QStringLiteral(u"变量2："));
  编辑框_变量2 = Edit(box, "编辑框_变量2", {117, 165, 187, 24}, QStringLiteral(u"变量2"));
  标签7 = Label(box, "标签7", {69, 195, 48, 16}, QStringLiteral(u"变量3："));
  编辑框_变量3 = Edit(box, "编辑框_变量3", {117, 192, 187, 24}, QStringLiteral(u"变量3"));
  标签8 = Label(box, "标签8", {69, 224, 48, 16}, QStringLiteral(u"变量4："));
  编辑框_变量4 = Edit(box, "编辑框_变量4", {117, 219, 187, 24}, QStringLiteral(u"变量4"));
  标签10 = Label(box, "标签10", {68, 264, 41, 16}, QStringLiteral(u"备注："));
  编辑框_备注 = Edit(box, "编辑框_备注", {117, 248, 187, 47}, QStringLiteral(u"备注"));
  标签11 = Label(box, "标签11", {64, 301, 56, 16}, QStringLiteral(u"推送结果："));
  // The status starts as "0", and its designed width becomes its minimum, which resizeEvent never
  // goes below.
  标签_状态 = Label(box, "标签_状态", {124, 302, 177, 16}, QStringLiteral("0"));
  MakeRed(标签_状态);
  标签_状态->setMinimumWidth(标签_状态->width());
  // A tall button beside the variable fields, hidden at first; the 21-pixel font is set on a copy
  // of its font so that only this button changes.
  按钮_全部推送 = Button(box, "按钮_全部推送", {320, 100, 112, 176}, QStringLiteral(u"全部推送"));
  QFont large = 按钮_全部推送->font();
  large.setPixelSize(21);
  large.setWeight(QFont::Normal);
  按钮_全部推送->setFont(large);
  按钮_全部推送->setVisible(false);

  标签_消息 = Label(box, "标签_消息", {61, 333, 48, 16}, QStringLiteral(u"消息："));
  组合框_消息 = Place(new QComboBox(box), "组合框_消息", {117, 330, 187, 22});
  组合框_消息->setEditable(false);
  组合框_消息->setFocusPolicy(Qt::StrongFocus);
  组合框_消息->setPlaceholderText(QStringLiteral(u"选一条保存的消息"));
  组合框_消息->setToolTip(QStringLiteral(u"选中即取出：模板、跳转URL 和各输入框"));
  WheelGuard::TakeWheelOnlyWithFocus(组合框_消息);
  按钮_保存消息 = Button(box, "按钮_保存消息", {311, 328, 74, 26}, QStringLiteral(u"保存消息…"));
  按钮_保存消息->setToolTip(QStringLiteral(u"把模板、跳转URL 和各输入框存成一条消息"));
  按钮_消息改名 = Button(box, "按钮_消息改名", {389, 328, 50, 26}, QStringLiteral(u"改名…"));
  按钮_删除消息 = Button(box, "按钮_删除消息", {443, 328, 50, 26}, QStringLiteral(u"删除…"));
  // Rename and delete start disabled, and the placeholder shows while no saved message is chosen.
  按钮_消息改名->setEnabled(false);
  按钮_删除消息->setEnabled(false);
}

void MainWindow::buildPage2(QWidget* page) {
  分组框4 = addGroupBox(page, "分组框4", {7, 22, 500, 363}, EdgeAnchors::kGrow);
  // Plain text, so the help lines are never read as markup. The font fit comes after setText and
  // works on the final text.
  标签16 = Place(new QLabel(分组框4), "标签16", {56, 72, 384, 210});
  标签16->setTextFormat(Qt::PlainText);
  标签16->setWordWrap(true);
  标签16->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  标签16->setFocusPolicy(Qt::NoFocus);
  标签16->setText(HelpText());
  FitCaptionFont(标签16);
}

void MainWindow::buildPage3(QWidget* page) {
  分组框5 = addGroupBox(page, "分组框5", {7, 20, 500, 366}, EdgeAnchors::kGrow);
  QGroupBox* box = 分组框5;
  标签_标签 = Label(box, "标签_标签", {40, 33, 64, 16}, QStringLiteral(u"粉丝标签："),
                    Qt::AlignRight | Qt::AlignVCenter);
  组合框_标签 = Place(new QComboBox(box), "组合框_标签", {112, 30, 220, 22});
  组合框_标签->setEditable(false);
  组合框_标签->setFocusPolicy(Qt::StrongFocus);
  tagChooser = new TagChooser(组合框_标签);
  WheelGuard::TakeWheelOnlyWithFocus(组合框_标签);
  标签_搜索 =
      Label(box, "标签_搜索", {40, 65, 64, 16}, QStringLiteral(u"搜索："), Qt::AlignRight | Qt::AlignVCenter);
  编辑框_搜索 = Edit(box, "编辑框_搜索", {112, 61, 220, 24});
  编辑框_搜索->setPlaceholderText(QStringLiteral(u"openid、备注或标签名"));
  // The clear button empties the search with one click.
  编辑框_搜索->setClearButtonEnabled(true);
  按钮_导入名单 = Button(box, "按钮_导入名单", {112, 100, 109, 27}, QStringLiteral(u"导入名单…"));
  按钮_导出名单 = Button(box, "按钮_导出名单", {229, 100, 103, 27}, QStringLiteral(u"导出…"));
  按钮_导出名单->setToolTip(
      QStringLiteral(u"把列表显示的粉丝（含备注、标签和导入的值）存成 Excel 或 CSV 文件"));
  标签_名单说明 = Place(new QLabel(box), "标签_名单说明", {56, 144, 384, 150});
  标签_名单说明->setTextFormat(Qt::PlainText);
  标签_名单说明->setWordWrap(true);
  标签_名单说明->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  标签_名单说明->setFocusPolicy(Qt::NoFocus);
  标签_名单说明->setText(
      QStringLiteral(u"选一个标签或输入搜索内容，页面“配置”的列表只显示符合的粉丝；"
                     u"勾选“全部推送”只勾选列表显示的粉丝。\n\n"
                     u"导入名单：CSV（UTF-8 或 GB18030）或 Excel（.xlsx，第一个工作表）文件。"
                     u"第一行是列名，名为 openid 的列是粉丝，其余每列是一个值。\n"
                     u"消息里写 ${列名}，推送时换成每个粉丝自己的值。\n"
                     u"点“获取openid列表”恢复全部粉丝。"));
  // As with the help label, the fit runs after setText so it measures the whole text.
  FitCaptionFont(标签_名单说明);
}

}  // namespace tplpush::app
