#include "app/push_progress_panel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "app/qt_text.h"

namespace tplpush::app {

PushProgressPanel::PushProgressPanel(QWidget* window, std::function<void()> stop)
    : QDialog(window, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
  setObjectName(QStringLiteral(u"推送进度"));
  setWindowTitle(QStringLiteral(u"推送进度"));
  setModal(false);
  // The main window keeps the keyboard (Esc) while the panel shows.
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* layout = new QVBoxLayout(this);
  标签_进度 = new QLabel(this);
  标签_进度->setObjectName(QStringLiteral(u"标签_进度"));
  标签_进度->setTextFormat(Qt::PlainText);
  layout->addWidget(标签_进度);
  进度条_推送 = new QProgressBar(this);
  进度条_推送->setObjectName(QStringLiteral(u"进度条_推送"));
  进度条_推送->setFormat(QStringLiteral("%v / %m"));
  进度条_推送->setRange(0, 0);
  layout->addWidget(进度条_推送);
  auto* row = new QHBoxLayout;
  标签_停止说明 = new QLabel(QStringLiteral(u"按 Esc 停止推送：已发出的消息等到回复后停止"), this);
  标签_停止说明->setObjectName(QStringLiteral(u"标签_停止说明"));
  标签_停止说明->setWordWrap(true);
  row->addWidget(标签_停止说明, 1);
  按钮_停止 = new QPushButton(QStringLiteral(u"停止(&S)"), this);
  按钮_停止->setObjectName(QStringLiteral(u"按钮_停止"));
  按钮_停止->setAutoDefault(false);
  row->addWidget(按钮_停止);
  layout->addLayout(row);
  connect(按钮_停止, &QPushButton::clicked, this, [this, stop = std::move(stop)] {
    按钮_停止->setEnabled(false);
    标签_停止说明->setText(QStringLiteral(u"正在停止：等已发出的消息回复…"));
    stop();
  });

  setFixedWidth(std::max(360, window->width() * 2 / 3));
  adjustSize();
  QPoint at = window->mapToGlobal(QPoint((window->width() - width()) / 2, window->height() + 8));
  if (const QScreen* screen = window->screen()) {
    const QRect room = screen->availableGeometry();
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
  }
  move(at);
}

void PushProgressPanel::Show(std::size_t done, std::size_t total, const Text& line) {
  标签_进度->setText(ToQString(line));
  进度条_推送->setRange(0, static_cast<int>(std::min<std::size_t>(total, INT_MAX)));
  进度条_推送->setValue(static_cast<int>(std::min<std::size_t>(done, INT_MAX)));
  if (!isVisible()) show();
}

}  // namespace tplpush::app
