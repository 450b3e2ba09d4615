#include "app/push_progress_panel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "app/qt_text.h"

namespace tplpush::app {
namespace {

constexpr int kGap = 8;  // between the main window's frame and the panel's

QMargins FrameOf(const QWidget* window) {
  const QRect outer = window->frameGeometry();
  const QRect inner = window->geometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

// `at` moved as little as it takes for a frame of size `outer` there to lie
// inside `room` (at its top left when it is larger).
QPoint Inside(QPoint at, const QSize& outer, const QRect& room) {
  at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - outer.width())));
  at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height())));
  return at;
}

// Where the panel's frame goes first, `outer` its size with the frame:
// centred under `mainFrame` (the main window with its frame), moved up (over
// the window) and across as far as it must to lie inside `room`.
QPoint FramePlace(const QRect& mainFrame, const QSize& outer, const QRect& room) {
  return Inside(QPoint(mainFrame.center().x() + 1 - outer.width() / 2, mainFrame.bottom() + 1 + kGap), outer,
                room);
}

}  // namespace

PushProgressPanel::PushProgressPanel(QWidget* window, std::function<void()> stop)
    : QDialog(window, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint), window_(window) {
  setObjectName(QStringLiteral(u"推送进度"));
  setWindowTitle(QStringLiteral(u"推送进度"));
  setModal(false);
  // The main window keeps the keyboard (Esc) while the panel shows.
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* layout = new QVBoxLayout(this);
  标签_进度 = new QLabel(this);
  标签_进度->setObjectName(QStringLiteral(u"标签_进度"));
  标签_进度->setTextFormat(Qt::PlainText);
  标签_进度->setWordWrap(true);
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
    Fit();
    stop();
  });

  setFixedWidth(std::max(360, window->width() * 2 / 3));
}

QMargins PushProgressPanel::Frame() const {
  const QMargins own = FrameOf(this);
  if (isVisible() && !own.isNull()) return own;
  return FrameOf(window_);
}

void PushProgressPanel::Fit() {
  // As tall as the wrapped texts at the panel's width, no taller.
  layout()->activate();
  resize(width(), layout()->totalHeightForWidth(width()));
  const QSize outer = size().grownBy(Frame());
  const QScreen* screen = window_->screen();
  if (placed_) {
    if (const QScreen* on = QGuiApplication::screenAt(frameGeometry().center())) screen = on;
  }
  const QRect room = screen != nullptr ? screen->availableGeometry() : QRect(pos(), outer);
  // Placed once under the main window; then kept where it is (the user may
  // have moved it) as far as the room allows.
  const QPoint at = placed_ ? Inside(pos(), outer, room) : FramePlace(window_->frameGeometry(), outer, room);
  // A dialog not moved before it first shows would be centred on the window.
  if (!placed_ || at != pos()) move(at);
  placed_ = true;
}

void PushProgressPanel::Show(std::size_t done, std::size_t total, const Text& line) {
  const QString text = ToQString(line);
  const bool changed = text != 标签_进度->text();
  标签_进度->setText(text);
  进度条_推送->setRange(0, static_cast<int>(std::min<std::size_t>(total, INT_MAX)));
  进度条_推送->setValue(static_cast<int>(std::min<std::size_t>(done, INT_MAX)));
  if (!isVisible()) {
    Fit();
    show();
    Fit();  // with the frame the window system gave it
  } else if (changed) {
    Fit();  // a longer line may take another row
  }
}

}  // namespace tplpush::app
