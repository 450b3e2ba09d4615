/*
 * Carries the handlers' requests to the main window's controls: each override reads or writes the
 * control it stands for through the window operations, opens a modal dialog parented to the window
 * and hands back its answer, or passes the call on to the follower list or the tag chooser.
 * Answers from dialogs come back as std::optional, empty when the user cancels. During a push the
 * window's input is held by a GateHold, whose progress panel appears with the first progress
 * report and goes when the hold is destroyed. A long import report is moved into a scrolling area
 * before its message box opens.
 */
#include "app/main_window_port.h"

#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <array>
#include <string>

#include "app/main_window.h"
#include "app/openid_column_dialog.h"
#include "app/push_confirm_dialog.h"
#include "app/push_input_gate.h"
#include "app/push_progress_panel.h"
#include "app/qt_text.h"
#include "app/restore_token.h"
#include "app/sheet_choice_dialog.h"
#include "app/tag_chooser.h"
#include "app/window_ops.h"
#include "text/literal.h"

namespace tplpush::app {
namespace {

// Lives for one push, as HoldInputForPush returns it; Pump and stop requests go to the gate it
// owns, and window_ must outlive it.
class GateHold : public account::PushInputHold {
 public:
  explicit GateHold(QWidget* window) : window_(window), gate_(window) {}
  bool Pump() override { return gate_.Pump(); }
  // The panel comes with the first progress, and goes with the hold.
  void ShowProgress(std::size_t done, std::size_t total, const Text& line) override {
    if (!panel_) {
      // Created on the first call only; the stop callback reaches gate_, which outlives the panel
      // because members are destroyed in reverse order of declaration, panel_ before gate_.
      panel_ = std::make_unique<PushProgressPanel>(window_, [this] { gate_.RequestStop(); });
      // The panel is registered with the gate as a target that still takes input while the
      // window's input is held, so its stop callback can fire during the push.
      gate_.AllowInputTo(panel_.get());
    }
    panel_->Show(done, total, line);
  }

 private:
  QWidget* window_;
  PushInputGate gate_;
  // Empty until the first ShowProgress.
  std::unique_ptr<PushProgressPanel> panel_;
};

}  // namespace

Text MainWindowPort::AppId() const { return ReadEdit(w_.编辑框_appid); }
Text MainWindowPort::AppSecret() const { return ReadEdit(w_.编辑框_AppSecret); }
Text MainWindowPort::Token() const { return ReadEdit(w_.编辑框_token); }
void MainWindowPort::SetToken(const Text& token) { WriteEdit(w_.编辑框_token, token); }
void MainWindowPort::SetTokenHint(const Text& hint) { SetPlaceholder(w_.编辑框_token, hint); }

void MainWindowPort::SetCredentials(const Text& appId, const Text& appSecret) {
  WriteEdit(w_.编辑框_appid, appId);
  WriteEdit(w_.编辑框_AppSecret, appSecret);
}

// The token box and its hint are emptied before the saved token is restored, so a token or hint
// left from the account shown before does not remain if the restore writes nothing.
void MainWindowPort::RestoreSavedToken() {
  WriteEdit(w_.编辑框_token, "");
  SetPlaceholder(w_.编辑框_token, "");
  app::RestoreSavedToken(w_);
}

void MainWindowPort::ShowAccounts(const std::vector<Text>& names, int chosen) {
  // The combo's signals are blocked while it is cleared, refilled and selected, so none of these
  // steps reports a change of account to the handlers; chosen is an index into names.
  const QSignalBlocker quiet(w_.组合框_账号);
  ComboClear(w_.组合框_账号);
  for (const Text& name : names) ComboAppend(w_.组合框_账号, name);
  ComboSelect(w_.组合框_账号, chosen);
}

Text MainWindowPort::ChosenAccount() const {
  return ComboItemText(w_.组合框_账号, ComboCurrent(w_.组合框_账号));
}

// nullopt when the dialog is cancelled or closed; an accepted empty name comes back as empty Text
// for the caller to judge.
std::optional<Text> MainWindowPort::AskAccountName(const Text& title, const Text& initial) {
  QInputDialog dialog(&w_);
  dialog.setObjectName(QStringLiteral("账号名"));
  dialog.setWindowTitle(ToQString(title));
  dialog.setLabelText(QStringLiteral(u"账号名："));
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setTextValue(ToQString(initial));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return ToText(dialog.textValue());
}

// The failure shows as a balloon at the control the call started from: the token button, the
// follower button or the follower list.
void MainWindowPort::ShowFailure(account::CallPlace place, const Text& text) {
  switch (place) {
    case account::CallPlace::kTokenButton:
      return ShowBalloon(w_.按钮_获取token, text);
    case account::CallPlace::kFollowerButton:
      return ShowBalloon(w_.按钮_获取openid列表, text);
    case account::CallPlace::kFollowerList:
      return ShowBalloon(w_.超级列表框1, text);
  }
}

// Titles are listed in the order given, so index i in ChosenTemplate, TemplateTitle and
// ChooseTemplate stands for titles[i].
void MainWindowPort::SetTemplateTitles(const std::vector<Text>& titles) {
  ComboClear(w_.组合框_模板);
  for (const Text& title : titles) ComboAppend(w_.组合框_模板, title);
}
int MainWindowPort::ChosenTemplate() const { return ComboCurrent(w_.组合框_模板); }
Text MainWindowPort::TemplateTitle(int index) const { return ComboItemText(w_.组合框_模板, index); }
void MainWindowPort::ChooseTemplate(int index) { ComboSelect(w_.组合框_模板, index); }
Text MainWindowPort::TemplateId() const { return ReadEdit(w_.编辑框_模板ID); }
void MainWindowPort::SetTemplateId(const Text& id) { WriteEdit(w_.编辑框_模板ID, id); }

// Designated initializers must follow the declaration order of account::MessageFields, so
// reordering that struct means reordering this list.
account::MessageFields MainWindowPort::MessageBoxes() const {
  return {
      .template_id = ReadEdit(w_.编辑框_模板ID),
      .url = ReadEdit(w_.编辑框_跳转URL),
      .first = ReadEdit(w_.编辑框_主题),
      .keyword1 = ReadEdit(w_.编辑框_变量1),
      .keyword2 = ReadEdit(w_.编辑框_变量2),
      .keyword3 = ReadEdit(w_.编辑框_变量3),
      .keyword4 = ReadEdit(w_.编辑框_变量4),
      .remark = ReadEdit(w_.编辑框_备注),
  };
}

void MainWindowPort::ShowValueBoxes(const account::ValueBoxLook& look) {
  // look.hints[b] and look.enabled[b] belong to the b-th box in this order: 主题, 变量1 to 变量4, 备注.
  const std::array<QLineEdit*, account::kValueBoxCount> boxes = {
      w_.编辑框_主题, w_.编辑框_变量1, w_.编辑框_变量2, w_.编辑框_变量3, w_.编辑框_变量4, w_.编辑框_备注};
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    SetEditHint(boxes[b], look.hints[b]);
    SetEnabled(boxes[b], look.enabled[b]);
  }
}

// Writes all eight boxes, the template ID and URL included, as the counterpart of MessageBoxes.
void MainWindowPort::SetMessageBoxes(const account::MessageFields& fields) {
  WriteEdit(w_.编辑框_模板ID, fields.template_id);
  WriteEdit(w_.编辑框_跳转URL, fields.url);
  WriteEdit(w_.编辑框_主题, fields.first);
  WriteEdit(w_.编辑框_变量1, fields.keyword1);
  WriteEdit(w_.编辑框_变量2, fields.keyword2);
  WriteEdit(w_.编辑框_变量3, fields.keyword3);
  WriteEdit(w_.编辑框_变量4, fields.keyword4);
  WriteEdit(w_.编辑框_备注, fields.remark);
}

// With no saved messages the rename and delete buttons are disabled, since there is nothing for
// them to act on; chosen is an index into names.
void MainWindowPort::ShowSavedMessages(const std::vector<Text>& names, int chosen) {
  ComboClear(w_.组合框_消息);
  for (const Text& name : names) ComboAppend(w_.组合框_消息, name);
  ComboSelect(w_.组合框_消息, chosen);
  SetEnabled(w_.按钮_消息改名, !names.empty());
  SetEnabled(w_.按钮_删除消息, !names.empty());
}
int MainWindowPort::ChosenSavedMessage() const { return ComboCurrent(w_.组合框_消息); }
Text MainWindowPort::SavedMessageName(int index) const { return ComboItemText(w_.组合框_消息, index); }

// The same dialog as AskAccountName but with the caller's label; nullopt when cancelled.
std::optional<Text> MainWindowPort::AskName(const Text& title, const Text& label, const Text& suggested) {
  QInputDialog dialog(&w_);
  dialog.setObjectName(QStringLiteral("名称"));
  dialog.setWindowTitle(ToQString(title));
  dialog.setLabelText(ToQString(label));
  dialog.setTextValue(ToQString(suggested));
  dialog.setInputMode(QInputDialog::TextInput);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return ToText(dialog.textValue());
}

Text MainWindowPort::Recipient() const { return ReadEdit(w_.编辑框_OPENID); }
void MainWindowPort::SetRecipient(const Text& openid) { WriteEdit(w_.编辑框_OPENID, openid); }
// Switches 选择夹1 to page 1, "功能".
void MainWindowPort::ShowMessagePage() { SetCurrentPage(w_.选择夹1, 1); }

void MainWindowPort::SetStatus(const Text& caption, const Text& tip) {
  SetCaption(w_.标签_状态, caption);
  SetToolTip(w_.标签_状态, tip);
}

void MainWindowPort::SetStatusWide(const Text& caption, const Text& tip) {
  SetCaptionWidening(w_.标签_状态, caption);
  SetToolTip(w_.标签_状态, tip);
}

// The roster belongs to the follower list; the reference holds as long as the window does.
account::Roster& MainWindowPort::Followers() { return w_.超级列表框1->roster(); }

std::optional<std::size_t> MainWindowPort::CurrentFollower() const {
  return FollowerAtRow(ListCurrentRow(w_.超级列表框1));
}

// A negative result from followerAt means the row has no follower and becomes nullopt; otherwise
// it is the follower's index in the roster.
std::optional<std::size_t> MainWindowPort::FollowerAtRow(int row) const {
  const int follower = w_.超级列表框1->followerAt(row);
  if (follower < 0) return std::nullopt;
  return static_cast<std::size_t>(follower);
}

// The count is written in plain decimal with no grouping, e.g. 12345 as "12345".
void MainWindowPort::ShowFollowerCount(std::size_t count) {
  SetCaptionFitting(w_.标签_粉丝总数, w_.标签13, std::to_string(count));
}

// E.g. done 3 of total 10 shows "备注和标签 3/10"; the tooltip is emptied so none from an earlier
// status remains.
void MainWindowPort::ShowRemarkProgress(std::size_t done, std::size_t total) {
  SetCaptionWidening(w_.标签_状态,
                     text::Literal("备注和标签 ") + std::to_string(done) + "/" + std::to_string(total));
  SetToolTip(w_.标签_状态, {});
}

// The chooser gets the tags as its items, and the list gets a map from tag id to name built from
// the same vector; a repeated id keeps the last name, since QHash::insert replaces.
void MainWindowPort::ShowTags(const std::vector<account::FollowerTag>& tags) {
  w_.tagChooser->showTags(tags);
  QHash<long, QString> names;
  for (const account::FollowerTag& tag : tags) names.insert(tag.id, ToQString(tag.name));
  w_.超级列表框1->setTagNames(std::move(names));
}

account::TagFilter MainWindowPort::ChosenTags() const { return w_.tagChooser->chosen(); }

Text MainWindowPort::SearchText() const { return ReadEdit(w_.编辑框_搜索); }

void MainWindowPort::ShowOnly(std::function<bool(std::size_t follower)> shows) {
  w_.超级列表框1->showOnly(std::move(shows));
}

// In this order: resets the chooser's choice, gives the chooser and the list an empty tag set,
// empties the search box and passes ShowOnly an empty function.
void MainWindowPort::ClearFollowerFilter() {
  w_.tagChooser->reset();
  ShowTags({});
  WriteEdit(w_.编辑框_搜索, "");
  ShowOnly({});
}

// The box follows the ticks also when the click changed none (no row shown).
void MainWindowPort::TickShown(bool ticked) {
  w_.超级列表框1->tickShown(ticked);
  w_.followTicks();
}

// The path goes through QFile::encodeName, the local 8-bit file name encoding, so it can be used
// by std::string-based file code; nullopt when cancelled.
std::optional<std::string> MainWindowPort::AskFollowerFile() {
  const QString path = QFileDialog::getOpenFileName(
      &w_, QStringLiteral(u"导入名单"), QString(),
      QStringLiteral(
          u"粉丝名单 (*.csv *.txt *.xlsx *.xls);;CSV (*.csv *.txt);;Excel (*.xlsx *.xls);;所有文件 (*)"));
  if (path.isEmpty()) return std::nullopt;
  return QFile::encodeName(path).toStdString();
}

std::optional<Text> MainWindowPort::ChooseSheet(const std::vector<Text>& sheets) {
  std::vector<QString> names;
  for (const Text& sheet : sheets) names.push_back(ToQString(sheet));
  SheetChoiceDialog dialog(names, &w_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // sheets.at throws std::out_of_range if Chosen gives an index outside the list.
  return sheets.at(static_cast<std::size_t>(dialog.Chosen()));
}

// Empty both on 取消 and when the dialog's Chosen finds no valid row.
std::optional<Text> MainWindowPort::AskOpenidColumn(const std::vector<Text>& columns) {
  OpenidColumnDialog dialog(columns, &w_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Chosen();
}

namespace {

// A message box whose text is taller than a third of the screen shows it in
// a scrolling area, so that a long report never pushes its buttons off the
// screen.
void ScrollLongText(QMessageBox& box) {
  // The box's message label, found by the object name Qt gives it; without it or a grid layout the
  // box is left unchanged.
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (label == nullptr || grid == nullptr) return;
  const QScreen* screen = box.screen();
  // A third of the available screen height, or 300 pixels when the box has no screen; e.g. 1040
  // available gives 346, so a label 400 high is scrolled and one 300 high is not.
  const int room = screen != nullptr ? screen->availableGeometry().height() / 3 : 300;
  if (label->sizeHint().height() <= room) return;
  // The label's cell and spans are read before it is removed, so the scroll area takes exactly its
  // place.
  const int at = grid->indexOf(label);
  int row = 0, column = 0, rows = 0, columns = 0;
  grid->getItemPosition(at, &row, &column, &rows, &columns);
  grid->removeWidget(label);
  auto* scroll = new QScrollArea(&box);
  scroll->setObjectName(QStringLiteral(u"滚动_报告"));
  scroll->setFrameShape(QFrame::NoFrame);
  // The label keeps the size its text needs; the area scrolls over it.
  scroll->setWidgetResizable(false);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The label is sized to its hint before it goes into the area, since with
  // setWidgetResizable(false) the area keeps the widget's own size.
  label->adjustSize();
  scroll->setWidget(label);
  const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // At most 560 pixels of label width count, plus the bar and a margin of 4, e.g. a label 800 wide
  // with a 16-pixel bar gives 580; the height is the whole room.
  scroll->setMinimumSize(std::min(label->width(), 560) + bar + 4, room);
  grid->addWidget(scroll, row, column, rows, columns);
}

}  // namespace

std::optional<std::string> MainWindowPort::AskExportFile(const Text& suggestedName) {
  const QString csv = QStringLiteral(u"CSV (*.csv)");
  QString chosenFilter;
  // Excel is listed first and so offered first; chosenFilter reports the filter the user left
  // chosen.
  QString path = QFileDialog::getSaveFileName(&w_, QStringLiteral(u"导出"), ToQString(suggestedName),
                                              QStringLiteral(u"Excel (*.xlsx);;") + csv, &chosenFilter);
  if (path.isEmpty()) return std::nullopt;
  // A name typed without its ending gets the one of the kind chosen.
  if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) &&
      !path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
    path += chosenFilter == csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
  return QFile::encodeName(path).toStdString();
}

void MainWindowPort::ShowExportResult(const Text& result) {
  QMessageBox box(QMessageBox::Information, QStringLiteral(u"导出"), ToQString(result), QMessageBox::Ok, &w_);
  box.setObjectName(QStringLiteral("导出结果"));
  box.exec();
}

// When saveAll is given, an extra button writes the full problem list to a chosen file while the
// report stays open.
void MainWindowPort::ShowImportReport(const Text& report,
                                      const std::function<bool(const std::string& path)>& saveAll) {
  QMessageBox box(QMessageBox::Information, QStringLiteral(u"导入名单"), ToQString(report), QMessageBox::Ok,
                  &w_);
  box.setObjectName(QStringLiteral("导入报告"));
  ScrollLongText(box);
  QPushButton* save = nullptr;
  if (saveAll) {
    save = box.addButton(QStringLiteral(u"保存全部问题…"), QMessageBox::ActionRole);
    save->setObjectName(QStringLiteral(u"按钮_保存全部问题"));
    // The report stays open while the list is saved.
    save->disconnect();
    // box and saveAll are captured by reference; the lambda can run only inside box.exec(), while
    // both still exist.
    QObject::connect(save, &QPushButton::clicked, &box, [this, &box, &saveAll] {
      const QString path =
          QFileDialog::getSaveFileName(&box, QStringLiteral(u"保存全部问题"), QStringLiteral(u"导入问题.txt"),
                                       QStringLiteral(u"文本文件 (*.txt);;所有文件 (*)"));
      if (path.isEmpty()) return;
      // A false result from saveAll shows a warning naming the path; the report stays open for
      // another try.
      if (!saveAll(QFile::encodeName(path).toStdString()))
        QMessageBox::warning(&box, QStringLiteral(u"保存全部问题"), QStringLiteral(u"无法写入 ") + path);
    });
  }
  box.exec();
}

void MainWindowPort::ShowWarning(const Text& title, const Text& text) {
  QMessageBox box(QMessageBox::Warning, ToQString(title), ToQString(text), QMessageBox::Ok, &w_);
  box.setObjectName(QStringLiteral("警告"));
  box.exec();
}

bool MainWindowPort::Ask(const Text& title, const Text& question) {
  QMessageBox box(QMessageBox::Question, ToQString(title), ToQString(question),
                  QMessageBox::Yes | QMessageBox::No, &w_);
  box.setObjectName(QStringLiteral("询问"));
  // No is the default, so Enter answers false; only Yes gives true.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

bool MainWindowPort::TickAll() const { return IsChecked(w_.选择框_全选); }

// The caller owns the hold for the length of the push; its progress panel is made on the first
// progress and destroyed with it.
std::unique_ptr<account::PushInputHold> MainWindowPort::HoldInputForPush() {
  return std::make_unique<GateHold>(&w_);
}

account::PushAnswer MainWindowPort::ConfirmPush(const account::PushConfirmation& confirmation,
                                                const std::function<std::vector<Text>()>& sendPreview) {
  PushConfirmDialog dialog(confirmation, sendPreview, &w_);
  // Any rejection, 取消 or closing the dialog, gives kCancel; otherwise the answer the dialog
  // recorded, kPush or kPushOthers.
  if (dialog.exec() != QDialog::Accepted) return account::PushAnswer::kCancel;
  return dialog.answer();
}

}  // namespace tplpush::app
