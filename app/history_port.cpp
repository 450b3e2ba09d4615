// MainWindowPort on page "推送记录", and the "tick all" box it ticks.
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSignalBlocker>
#include <QTreeWidgetItem>
#include <QUrl>

#include "app/main_window.h"
#include "app/main_window_port.h"
#include "app/qt_text.h"
#include "app/window_ops.h"

namespace tplpush::app {

void MainWindowPort::ShowPushRecords(const std::vector<account::PushRecordRow>& rows, int chosen) {
  QTreeWidget* list = w_.列表_推送记录;
  // The list's signals stay blocked while it is cleared and refilled, so the rebuild does not
  // report a changed choice to the handlers.
  const QSignalBlocker quiet(list);
  list->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const account::PushRecordRow& row : rows) {
    auto* item = new QTreeWidgetItem();
    const QString tip = ToQString(row.tip);
    // A row sets only as many cells as it carries; any column past those stays empty.
    for (int column = 0; column < static_cast<int>(row.cells.size()); ++column) {
      item->setText(column, ToQString(row.cells[static_cast<std::size_t>(column)]));
      item->setToolTip(column, tip);
      // The counts line up on the right, under one another.
      if (column >= 2) item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    items.append(item);
  }
  list->addTopLevelItems(items);
  // A chosen index out of range, such as -1, leaves no current item.
  if (chosen >= 0 && chosen < list->topLevelItemCount()) list->setCurrentItem(list->topLevelItem(chosen));
}

int MainWindowPort::ChosenPushRecord() const {
  QTreeWidget* list = w_.列表_推送记录;
  QTreeWidgetItem* item = list->currentItem();
  // A current item that is not selected counts as no choice and gives -1, as an empty list does.
  return item == nullptr || !item->isSelected() ? -1 : list->indexOfTopLevelItem(item);
}

// The kinds follow the check boxes' order; with none ticked the list is empty.
std::vector<account::PushOutcomeKind> MainWindowPort::WantedOutcomes() const {
  std::vector<account::PushOutcomeKind> kinds;
  if (IsChecked(w_.选择框_被拒绝)) kinds.push_back(account::PushOutcomeKind::kRefused);
  if (IsChecked(w_.选择框_未发送)) kinds.push_back(account::PushOutcomeKind::kNotSent);
  if (IsChecked(w_.选择框_无应答)) kinds.push_back(account::PushOutcomeKind::kNoReply);
  return kinds;
}

void MainWindowPort::ShowHistoryNote(const Text& note) {
  SetCaption(w_.标签_记录结果, note);
  SetToolTip(w_.标签_记录结果, note);
}

bool MainWindowPort::OpenFolder(const std::string& folder) {
  // decodeName turns the stored bytes into a path the way the file system names it. A missing
  // folder gives false without asking the desktop to open anything.
  const QString path = QFile::decodeName(QByteArray::fromStdString(folder));
  if (!QDir(path).exists()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace tplpush::app
