/*
 * Builds the dialog a push waits on: a summary of count, template and estimated time, the message
 * the first follower would get, and the warnings and problems, each list cut to twelve lines. From
 * it a preview can be sent and every follower's message viewed in PushRowsDialog. Accepting
 * through 推送 or 推送其余 records kPush or kPushOthers in answer_, which ConfirmPush reads. 取消 is the
 * default and focused button, and no other button becomes default, so Enter never starts a push.
 */
#include "app/push_confirm_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/push_rows_dialog.h"
#include "app/qt_text.h"

namespace tplpush::app {
namespace {

// How many warnings or problems are listed; the rest are counted.
constexpr std::size_t kListed = 12;

// Plain text, so values from messages are never read as rich text; wrapping and mouse selection
// let long values be read and copied.
QLabel* TextLabel(const QString& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// At most kListed lines go under the heading; e.g. 15 lines give 12 bullets and "……共 15 处", while
// exactly 12 add no count.
QString Listed(const QString& heading, const std::vector<Text>& lines) {
  QString text = heading;
  for (std::size_t i = 0; i < lines.size() && i < kListed; ++i)
    text += QStringLiteral(u"\n· ") + ToQString(lines[i]);
  if (lines.size() > kListed) text += QStringLiteral(u"\n……共 %1 处").arg(lines.size());
  return text;
}

QString Summary(const account::PushConfirmation& c) {
  const QString title =
      c.templateTitle.empty() ? QStringLiteral(u"（模板列表里没有）") : ToQString(c.templateTitle);
  const QString duration = c.estimate ? QStringLiteral(u"约 ") + ToQString(account::DurationText(*c.estimate))
                                      : QStringLiteral(u"未知，还没有测过平台的应答时间");
  // Each arg fills the lowest markers still left: count takes %1, the three-argument call %2 to
  // %4, and connections %5.
  return QStringLiteral(u"向 %1 个粉丝推送模板“%2”\n模板ID：%3\n预计用时：%4（%5 个连接）")
      .arg(c.count)
      .arg(title, ToQString(c.templateId), duration)
      .arg(c.connections);
}

// The message as the first follower gets it, a field a row.
QFrame* MessageFrame(const account::PushConfirmation& c, QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral(u"框_消息"));
  frame->setFrameShape(QFrame::StyledPanel);
  auto* form = new QFormLayout(frame);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setRowWrapPolicy(QFormLayout::WrapLongRows);
  for (const account::PreviewField& field : c.fields) {
    // Each row is labelled "label（key）：" from the preview field, followed by the URL row.
    const QString label = QStringLiteral(u"%1（%2）：").arg(ToQString(field.label), ToQString(field.key));
    form->addRow(label, TextLabel(ToQString(field.value), "标签_字段值", frame));
  }
  form->addRow(QStringLiteral(u"跳转URL："), TextLabel(ToQString(c.url), "标签_字段值", frame));
  return frame;
}

}  // namespace

PushConfirmDialog::PushConfirmDialog(const account::PushConfirmation& c,
                                     std::function<std::vector<Text>()> sendPreview, QWidget* parent)
    : QDialog(parent), confirmation_(c), sendPreview_(std::move(sendPreview)) {
  setObjectName(QStringLiteral(u"确认推送"));
  setWindowTitle(QStringLiteral(u"确认推送"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TextLabel(Summary(c), "标签_概要", this));
  layout->addWidget(TextLabel(QStringLiteral(u"第一个粉丝（%1）收到的消息：").arg(ToQString(c.firstOpenid)),
                              "标签_消息", this));
  layout->addWidget(MessageFrame(c, this));
  if (!c.warnings.empty()) {
    QLabel* warnings = TextLabel(Listed(QStringLiteral(u"请留意："), c.warnings), "标签_提醒", this);
    warnings->setStyleSheet(QStringLiteral("color: #a05a00;"));
    layout->addWidget(warnings);
  }
  if (!c.problems.empty()) {
    QLabel* problems = TextLabel(Listed(QStringLiteral(u"无法推送："), c.problems), "标签_问题", this);
    problems->setStyleSheet(QStringLiteral("color: #d00000;"));
    layout->addWidget(problems);
  }
  if (!c.followerProblems.empty()) {
    const QString heading = QStringLiteral(u"%1 位粉丝的消息有问题，不能发给他们：")
                                .arg(ToQString(account::GroupedNumber(c.held)));
    QLabel* problems = TextLabel(Listed(heading, c.followerProblems), "标签_粉丝问题", this);
    problems->setStyleSheet(QStringLiteral("color: #d00000;"));
    layout->addWidget(problems);
  }

  // The preview row: 发送预览, its result text taking the spare width, and 查看全部.
  auto* preview = new QHBoxLayout;
  按钮_发送预览 = new QPushButton(QStringLiteral(u"发送预览(&P)"), this);
  按钮_发送预览->setObjectName(QStringLiteral(u"按钮_发送预览"));
  按钮_发送预览->setAutoDefault(false);
  QStringList previewOpenids;
  for (const Text& openid : c.previewOpenids) previewOpenids << ToQString(openid);
  // Without preview openids the button is disabled and its tooltip says where in set.ini to list
  // them.
  if (previewOpenids.isEmpty()) {
    按钮_发送预览->setEnabled(false);
    按钮_发送预览->setToolTip(
        QStringLiteral(u"在 set.ini 的 [Push] 一节写 preview=openid1,openid2，"
                       u"即可先发给这些 openid 看看"));
  } else {
    按钮_发送预览->setToolTip(QStringLiteral(u"先发给：") + previewOpenids.join(QStringLiteral(u"，")));
  }
  // Any problem also keeps a preview from being sent.
  if (!c.problems.empty()) 按钮_发送预览->setEnabled(false);
  标签_预览结果 = TextLabel(QString(), "标签_预览结果", this);
  按钮_查看全部 = new QPushButton(QStringLiteral(u"查看全部…"), this);
  按钮_查看全部->setObjectName(QStringLiteral(u"按钮_查看全部"));
  按钮_查看全部->setAutoDefault(false);
  按钮_查看全部->setToolTip(QStringLiteral(u"逐个查看每位粉丝将收到的消息，有问题的字段标红"));
  // Enabled only when the confirmation carries a rowAt function to fetch each follower's row.
  按钮_查看全部->setEnabled(static_cast<bool>(c.rowAt));
  preview->addWidget(按钮_发送预览, 0, Qt::AlignTop);
  preview->addWidget(标签_预览结果, 1);
  preview->addWidget(按钮_查看全部, 0, Qt::AlignTop);
  layout->addLayout(preview);

  auto* buttons = new QDialogButtonBox(this);
  按钮_推送 = buttons->addButton(QStringLiteral(u"推送(&Y)"), QDialogButtonBox::AcceptRole);
  按钮_推送->setObjectName(QStringLiteral(u"按钮_推送"));
  按钮_推送->setAutoDefault(false);
  // 推送 needs no problems and no follower problems; with follower problems only, 推送其余 below may
  // still push the rest.
  按钮_推送->setEnabled(c.problems.empty() && c.followerProblems.empty());
  // Offered only when some but not all followers are held, e.g. count 100 and held 3 give the
  // button the text of SkipHeldText(3, 97).
  if (c.problems.empty() && c.held > 0 && c.held < c.count) {
    按钮_推送其余 = buttons->addButton(ToQString(account::SkipHeldText(c.held, c.count - c.held)),
                                       QDialogButtonBox::ActionRole);
    按钮_推送其余->setObjectName(QStringLiteral(u"按钮_推送其余"));
    按钮_推送其余->setAutoDefault(false);
    // As an ActionRole button it does not emit accepted, so it records kPushOthers itself before
    // accepting.
    connect(按钮_推送其余, &QPushButton::clicked, this, [this] {
      answer_ = account::PushAnswer::kPushOthers;
      accept();
    });
  }
  按钮_取消 = buttons->addButton(QStringLiteral(u"取消"), QDialogButtonBox::RejectRole);
  按钮_取消->setObjectName(QStringLiteral(u"按钮_取消"));
  // With 取消 default and focused and the other buttons not auto-default, Enter cancels.
  按钮_取消->setDefault(true);
  layout->addWidget(buttons);
  // Only 推送 has AcceptRole, so accepted always means kPush.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    answer_ = account::PushAnswer::kPush;
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(按钮_发送预览, &QPushButton::clicked, this, [this] { SendPreview(); });
  connect(按钮_查看全部, &QPushButton::clicked, this, [this] { ShowAll(); });

  setMinimumWidth(520);
  FitHeight();
  按钮_取消->setFocus();
}

// sendPreview_ runs within this call; its lines replace the waiting text, one per line, and the
// height is refitted for them.
void PushConfirmDialog::SendPreview() {
  标签_预览结果->setText(QStringLiteral(u"正在发送预览…"));
  QStringList lines;
  for (const Text& line : sendPreview_()) lines << ToQString(line);
  标签_预览结果->setText(lines.join(QLatin1Char('\n')));
  FitHeight();
}

void PushConfirmDialog::ShowAll() {
  // The result of exec is ignored; viewing the rows leaves the answer unchanged.
  PushRowsDialog rows(confirmation_, this);
  rows.exec();
}

// Wrapped labels get the height their width needs.
void PushConfirmDialog::FitHeight() {
  // activate makes the layout take the new label texts before heights are asked for; with wrapped
  // labels the height is the one for the current width, never below the minimum size hint.
  layout()->activate();
  const int height =
      layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
  resize(width(), std::max(height, minimumSizeHint().height()));
}

}  // namespace tplpush::app
