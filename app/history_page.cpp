// Page "推送记录" of the main window: the records of past pushes, and the
// followers of one of them whose messages were not accepted ticked again.
#include <QCheckBox>
#include <QHeaderView>
#include <QTreeWidget>

#include "app/control_parts.h"
#include "app/main_window.h"

namespace tplpush::app {
namespace {

// Places a check box at its designed rectangle with its starting state and tooltip. StrongFocus
// lets both Tab and a click give it focus.
QCheckBox* CheckBox(QWidget* parent, const char* name, QRect geometry, const QString& text, bool checked,
                    const QString& tip) {
  auto* box = Place(new QCheckBox(text, parent), name, geometry);
  box->setFocusPolicy(Qt::StrongFocus);
  box->setChecked(checked);
  box->setToolTip(tip);
  return box;
}

}  // namespace

// The list takes the room the window has beyond its designed size; what is
// below it moves down with its bottom edge.
void MainWindow::buildPage4(QWidget* page) {
  // kGrow lets this box take both the extra width and the extra height the tab control gets beyond
  // its designed size (placeGroupBoxes).
  分组框6 = addGroupBox(page, "分组框6", {7, 20, 500, 366}, EdgeAnchors::kGrow);
  QGroupBox* box = 分组框6;

  列表_推送记录 = Place(new QTreeWidget(box), "列表_推送记录", {8, 14, 484, 192});
  // Eight columns: the time, the template, then six counts. ShowPushRecords fills them in this
  // order and right-aligns from column 2 on.
  列表_推送记录->setColumnCount(8);
  列表_推送记录->setHeaderLabels({QStringLiteral(u"时间"), QStringLiteral(u"模板"), QStringLiteral(u"已发"),
                                  QStringLiteral(u"成功"), QStringLiteral(u"被拒绝"),
                                  QStringLiteral(u"未发送"), QStringLiteral(u"无应答"),
                                  QStringLiteral(u"未完成")});
  // A flat list that selects one whole row at a time and cannot be edited in place, so the current
  // row maps straight to a top-level index for ChosenPushRecord.
  列表_推送记录->setRootIsDecorated(false);
  列表_推送记录->setUniformRowHeights(true);
  列表_推送记录->setAllColumnsShowFocus(true);
  列表_推送记录->setSelectionMode(QAbstractItemView::SingleSelection);
  列表_推送记录->setEditTriggers(QAbstractItemView::NoEditTriggers);
  列表_推送记录->setFocusPolicy(Qt::StrongFocus);
  QHeaderView* header = 列表_推送记录->header();
  // Because the last section does not stretch, the template column alone takes the spare width.
  header->setStretchLastSection(false);
  header->setSectionsMovable(false);
  header->setDefaultAlignment(Qt::AlignCenter);
  // The time and the counts as wide as they need, the template the rest
  // (whole in the row's tooltip).
  for (int column = 0; column < 8; ++column)
    header->setSectionResizeMode(column, column == 1 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);

  按钮_导出推送 = Button(box, "按钮_导出推送", {8, 212, 88, 27}, QStringLiteral(u"导出…"));
  按钮_导出推送->setToolTip(QStringLiteral(
      u"把所选推送写成 Excel 或 CSV 文件：每个粉丝发出的各项内容、结果、errcode、msgid 和时间"));
  按钮_打开记录文件夹 = Button(box, "按钮_打开记录文件夹", {104, 212, 96, 27}, QStringLiteral(u"打开文件夹"));
  按钮_打开记录文件夹->setToolTip(QStringLiteral(u"在文件管理器里打开存放推送记录的文件夹"));
  // 被拒绝 and 未发送 start ticked and 无应答 does not, so by default followers who may already have the
  // message are not ticked again. WantedOutcomes reads these three boxes.
  选择框_被拒绝 = CheckBox(box, "选择框_被拒绝", {8, 250, 64, 18}, QStringLiteral(u"被拒绝"), true,
                           QStringLiteral(u"平台回了错误码，消息没有送出"));
  选择框_未发送 = CheckBox(box, "选择框_未发送", {80, 250, 64, 18}, QStringLiteral(u"未发送"), true,
                           QStringLiteral(u"消息没有到达平台（连不上、证书不对……）"));
  选择框_无应答 =
      CheckBox(box, "选择框_无应答", {152, 250, 64, 18}, QStringLiteral(u"无应答"), false,
               QStringLiteral(u"消息发出了却没有回音：可能已经送达。勾选时“继续推送”也会再发给他们"));
  // The two buttons sit at the right end of the row of check boxes and follow the box's right
  // edge, while the check boxes stay at the left.
  按钮_勾选未成功 = Button(box, "按钮_勾选未成功", {352, 246, 140, 27}, QStringLiteral(u"勾选未成功的粉丝"));
  按钮_继续推送 = Button(box, "按钮_继续推送", {256, 246, 88, 27}, QStringLiteral(u"继续推送"));
  按钮_继续推送->setToolTip(
      QStringLiteral(u"把所选推送原来的消息发给其中还没有结果或未发送的粉丝，结果接着记在同一份记录里；"
                     u"勾选“无应答”时也发给无应答的粉丝（他们可能已经收到过）。成功和被拒绝的不再发送。"));
  // An empty red line that ShowHistoryNote fills with the outcome of the last action on this page.
  标签_记录结果 = Label(box, "标签_记录结果", {8, 280, 484, 16}, QString());
  MakeRed(标签_记录结果);
  标签_记录说明 =
      WrappedLabel(box, "标签_记录说明", {8, 302, 484, 58},
                   QStringLiteral(u"每次推送的结果都记在 set.ini 旁的文件夹“推送记录”里。"
                                  u"选一次推送和要找的结果，点“勾选未成功的粉丝”：页面“配置”的列表只勾选"
                                  u"这些粉丝（按 openid 找），再推送就只发给他们。"));

  // Only the list grows in height. Everything below it only moves down, so the extra height all
  // goes to the list's rows.
  anchors_.follow(列表_推送记录, EdgeAnchors::kGrow);
  for (QWidget* below : std::initializer_list<QWidget*>{选择框_被拒绝, 选择框_未发送, 选择框_无应答})
    anchors_.follow(below, EdgeAnchors::kMoveDown);
  for (QWidget* below : std::initializer_list<QWidget*>{按钮_导出推送, 按钮_打开记录文件夹})
    anchors_.follow(below, EdgeAnchors::kMoveDown);
  // Moving right keeps these buttons the same distance from the box's right edge as the window
  // widens.
  anchors_.follow(按钮_勾选未成功, EdgeAnchors::kMoveRight | EdgeAnchors::kMoveDown);
  anchors_.follow(按钮_继续推送, EdgeAnchors::kMoveRight | EdgeAnchors::kMoveDown);
  // Both labels span the box and widen with it, so their text keeps wrapping at the box's edge.
  for (QWidget* below : std::initializer_list<QWidget*>{标签_记录结果, 标签_记录说明})
    anchors_.follow(below, EdgeAnchors::kMoveDown | EdgeAnchors::kGrowWidth);
}

}  // namespace tplpush::app
