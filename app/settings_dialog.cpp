/*
 * Builds the settings dialog's boxes from the values read from set.ini at construction, and keeps
 * those values in stored_ as the baseline for the next write. Values() gathers the boxes into one
 * normalized set, which accept() and testConnection() both run through CheckSettingsValues first.
 * accept() writes and closes only when the check and the write succeed; otherwise it shows the
 * reason in the red error note and stays open. testConnection() hands the unsaved values to the
 * given handler synchronously, and the CA picker is one non-blocking file dialog that clears its
 * pointer when destroyed.
 */
#include "app/settings_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/qt_text.h"
#include "store/settings_file.h"

namespace tplpush::app {

namespace {

constexpr char kDefaultRelay[] = "http://127.0.0.1:8765";
constexpr char kDefaultApi[] = "https://api.weixin.qq.com";

// Sets the object name and hands the widget back, so a widget can be made, named and stored in one
// expression.
template <class Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromUtf8(name));
  return widget;
}

// `hint` greys the empty box; `tip`, when given, says more over it.
QLineEdit* Edit(QWidget* parent, const char* name, const QString& hint, const QString& tip = {}) {
  auto* edit = Named(new QLineEdit(parent), name);
  edit->setPlaceholderText(hint);
  // Without a separate tip the tooltip repeats the hint, so every box has one.
  edit->setToolTip(tip.isEmpty() ? hint : tip);
  edit->setMinimumWidth(300);
  return edit;
}

// The width of the notes under the boxes: they wrap within it and grow down.
constexpr int kNoteWidth = 500;

// Sets a note's text and makes it exactly as tall as its wrapped lines, so
// that the dialog (which takes its contents' size) shows all of it.
void SetNote(QLabel* label, const QString& text) {
  label->setText(text);
  // An empty note gets height 0 and takes no room; otherwise heightForWidth gives the wrapped
  // text's height at the fixed 500-pixel width.
  label->setFixedHeight(text.isEmpty() ? 0 : label->heightForWidth(kNoteWidth));
}

QLabel* Note(QWidget* parent, const char* name, const QString& text = {}) {
  auto* label = Named(new QLabel(parent), name);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setFixedWidth(kNoteWidth);
  SetNote(label, text);
  return label;
}

}  // namespace

// set.ini is read once here; stored_ then stands for what the file holds until a successful save
// replaces it.
SettingsDialog::SettingsDialog(QWidget* parent, TestConnection testConnection)
    : QDialog(parent), stored_(store::ReadSettingsValues()), testConnection_(std::move(testConnection)) {
  setObjectName(QStringLiteral(u"设置"));
  setWindowTitle(QStringLiteral(u"设置"));

  编辑框_中转服务器 = Edit(
      this, "编辑框_中转服务器",
      QStringLiteral(u"默认 %1（tplpush-relay）").arg(QLatin1String(kDefaultRelay)),
      QStringLiteral(
          u"留空即用默认的 %1：本机的 tplpush-relay。它怎样运行、怎样设置，见 README 或 man tplpush-relay")
          .arg(QLatin1String(kDefaultRelay)));
  编辑框_平台接口 = Edit(this, "编辑框_平台接口", QStringLiteral(u"默认 %1").arg(QLatin1String(kDefaultApi)));
  编辑框_CA证书 = Edit(this, "编辑框_CA证书", QStringLiteral(u"可选：PEM 格式，在系统证书之外另行信任的CA"));
  按钮_选择CA证书 = Named(new QPushButton(QStringLiteral(u"选择…"), this), "按钮_选择CA证书");
  // Not auto-default, so focusing this button does not make it the one Enter presses; Enter stays
  // with the dialog's OK.
  按钮_选择CA证书->setAutoDefault(false);
  数值框_连接数 = Named(new QSpinBox(this), "数值框_连接数");
  // The box keeps the count within the store's limits.
  数值框_连接数->setRange(store::kMinConnections, store::kMaxConnections);
  标签_连接数说明 =
      Note(this, "标签_连接数说明",
           QStringLiteral(u"全部推送时同时在途的消息数，每条各用一条保持的HTTPS连接（1至32，默认1）。"
                          u"网络慢时调大可以推送得更快；但平台每天的额度不变："
                          u"一个公众号默认每天最多发送 100,000 条模板消息。"));
  编辑框_预览 =
      Edit(this, "编辑框_预览", QStringLiteral(u"openid，多个用逗号分隔；推送前的“发送预览”发给它们"));
  按钮_测试连接 = Named(new QPushButton(QStringLiteral(u"测试连接"), this), "按钮_测试连接");
  按钮_测试连接->setAutoDefault(false);
  // Greyed when no handler was given; testConnection() also returns early then.
  按钮_测试连接->setEnabled(static_cast<bool>(testConnection_));
  按钮_测试连接->setToolTip(
      QStringLiteral(u"用上面的地址和“配置”页的AppId、AppSecret向中转服务器取token，"
                     u"再向平台读取模板列表；不保存任何东西"));
  标签_测试结果 = Note(this, "标签_测试结果");
  标签_错误 = Note(this, "标签_错误");
  QPalette red = 标签_错误->palette();
  red.setColor(QPalette::WindowText, QColor(255, 0, 0));
  标签_错误->setPalette(red);
  // Hidden until accept() has a problem to show; testConnection() hides it again.
  标签_错误->hide();
  按钮组 = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "按钮组");
  按钮组->button(QDialogButtonBox::Ok)->setText(QStringLiteral(u"确定"));
  按钮组->button(QDialogButtonBox::Cancel)->setText(QStringLiteral(u"取消"));

  auto* caRow = new QHBoxLayout;
  caRow->addWidget(编辑框_CA证书, 1);
  caRow->addWidget(按钮_选择CA证书);
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
  form->addRow(QStringLiteral(u"中转服务器："), 编辑框_中转服务器);
  form->addRow(QStringLiteral(u"平台接口："), 编辑框_平台接口);
  form->addRow(QStringLiteral(u"额外CA证书："), caRow);
  form->addRow(QStringLiteral(u"推送连接数："), 数值框_连接数);
  form->addRow(标签_连接数说明);
  form->addRow(QStringLiteral(u"预览openid："), 编辑框_预览);
  auto* testRow = new QHBoxLayout;
  testRow->addWidget(按钮_测试连接);
  testRow->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(testRow);
  layout->addWidget(标签_测试结果);
  layout->addWidget(标签_错误);
  layout->addWidget(按钮组);
  // The dialog takes its contents' size, and grows with a longer report.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The boxes start from what set.ini held when the dialog was built.
  编辑框_中转服务器->setText(ToQString(stored_.relay));
  编辑框_平台接口->setText(ToQString(stored_.api));
  编辑框_CA证书->setText(ToQString(stored_.ca));
  数值框_连接数->setValue(stored_.connections);
  编辑框_预览->setText(ToQString(stored_.preview));

  connect(按钮_选择CA证书, &QPushButton::clicked, this, &SettingsDialog::pickCaFile);
  connect(按钮_测试连接, &QPushButton::clicked, this, &SettingsDialog::testConnection);
  connect(按钮组, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
  connect(按钮组, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
}

store::SettingsValues SettingsDialog::Values() const {
  store::SettingsValues values;
  values.relay = ToText(编辑框_中转服务器->text());
  values.api = ToText(编辑框_平台接口->text());
  values.ca = ToText(编辑框_CA证书->text());
  values.connections = 数值框_连接数->value();
  values.preview = ToText(编辑框_预览->text());
  return store::Normalized(values);
}

void SettingsDialog::accept() {
  const store::SettingsValues values = Values();
  // An empty problem text means the values pass.
  Text problem = store::CheckSettingsValues(values);
  // The write runs only when the check passes, and it is given the old values as well as the new.
  if (problem.empty() && !store::WriteSettingsValues(stored_, values)) {
    problem = ToText(QStringLiteral(u"无法保存设置：%1 不能写入。")
                         .arg(QFile::decodeName(QByteArray::fromStdString(store::SettingsFile::Path()))));
  }
  if (!problem.empty()) {
    SetNote(标签_错误, ToQString(problem));
    标签_错误->show();
    return;
  }
  // Only a successful write moves the baseline; after a refusal stored_ still matches the file.
  stored_ = values;
  QDialog::accept();
}

void SettingsDialog::pickCaFile() {
  // Only one picker at a time: a second click raises the open one.
  if (caPicker_ != nullptr) {
    caPicker_->raise();
    return;
  }
  caPicker_ = new QFileDialog(this, QStringLiteral(u"选择CA证书"));
  caPicker_->setObjectName(QStringLiteral(u"选择CA证书"));
  // Deleted on close; the destroyed connection below then clears caPicker_, so the next click
  // builds a new picker.
  caPicker_->setAttribute(Qt::WA_DeleteOnClose);
  caPicker_->setFileMode(QFileDialog::ExistingFile);
  caPicker_->setNameFilters(
      {QStringLiteral(u"PEM 证书 (*.pem *.crt *.cer)"), QStringLiteral(u"所有文件 (*)")});
  const QString current = 编辑框_CA证书->text().trimmed();
  // Starts in the folder of the path already typed, e.g. /etc/ssl/extra.pem opens /etc/ssl; an
  // empty box leaves the picker's default folder.
  if (!current.isEmpty()) caPicker_->setDirectory(QFileInfo(current).absolutePath());
  connect(caPicker_, &QFileDialog::fileSelected, this,
          [this](const QString& file) { 编辑框_CA证书->setText(file); });
  connect(caPicker_, &QObject::destroyed, this, [this] { caPicker_ = nullptr; });
  // open() is window-modal and returns at once; the choice arrives later through fileSelected.
  caPicker_->open();
}

void SettingsDialog::testConnection() {
  if (!testConnection_) return;
  标签_错误->hide();
  const store::SettingsValues values = Values();
  // A problem is shown in the test's own note, not the red error note, and the handler is not
  // called.
  if (const Text problem = store::CheckSettingsValues(values); !problem.empty()) {
    SetNote(标签_测试结果, ToQString(problem));
    return;
  }
  按钮_测试连接->setEnabled(false);
  SetNote(标签_测试结果, QStringLiteral(u"正在测试……"));
  // The handler runs on this thread and blocks it, so the waiting text is painted now, before the
  // call.
  标签_测试结果->repaint();
  const Text report = testConnection_(values);
  SetNote(标签_测试结果, ToQString(report));
  按钮_测试连接->setEnabled(true);
}

void OpenSettingsDialog(QWidget* window, const SettingsDialog::TestConnection& testConnection) {
  // Only a visible dialog is reused; otherwise a new one is made.
  if (auto* open = window->findChild<SettingsDialog*>(); open != nullptr && open->isVisible()) {
    open->raise();
    open->activateWindow();
    return;
  }
  auto* dialog = new SettingsDialog(window, testConnection);
  // Deleted when closed, so each opening reads set.ini again.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace tplpush::app
