/*
 * Sets the program's look from three parts. A proxy over Fusion paints check box indicators
 * itself. A palette gives selections the same colour the style sheet uses. An application style
 * sheet frames buttons, edits, combo boxes, tabs, group boxes, tables and headers in the frame
 * colour. SwitchOnTheming applies the three in that order. The sheet repeats the kFrame and
 * kSelection values as literal rgb(...) text, so changing a colour means changing both places.
 */
#include "app/theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace tplpush::app {

namespace {

// Frame colour of every control, and also the tick's colour on a disabled box.
constexpr QRgb kFrame = qRgb(123, 158, 189);
// Tick colour on an enabled box.
constexpr QRgb kMark = qRgb(40, 70, 100);
// Palette highlight, matching the style sheet's selection-background-color.
constexpr QRgb kSelection = qRgb(72, 110, 146);

// Check box indicators drawn flat in the frame colour; everything else comes
// from Fusion and the style sheet.
class FlatStyle : public QProxyStyle {
 public:
  // Fusion is created by name and handed to QProxyStyle, which passes on every element this class
  // does not draw.
  FlatStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    // Only plain check boxes and check marks in item views are drawn here.
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorItemViewItemCheck) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    // Shrunk by one pixel right and bottom because a 1-pixel pen's drawRect covers one pixel more
    // than the rect: a 13 px indicator gives a 12 px rect that spans 13 pixels.
    const QRect box = option->rect.adjusted(0, 0, -1, -1);
    const bool enabled = option->state & State_Enabled;
    painter->save();
    // Antialiasing stays off for the frame so its 1-pixel edges stay sharp; it is turned on only
    // for the tick.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QColor(kFrame));
    painter->setBrush(enabled ? QColor(Qt::white) : option->palette.window().color());
    painter->drawRect(box);
    if (option->state & State_On) {
      painter->setRenderHint(QPainter::Antialiasing, true);
      // Pen width grows with the box but is at least 1.5: a 12 px box gives 12 / 7 ≈ 1.71.
      QPen pen(QColor(enabled ? kMark : kFrame), qMax(1.5, box.width() / 7.0));
      pen.setCapStyle(Qt::RoundCap);
      pen.setJoinStyle(Qt::RoundJoin);
      painter->setPen(pen);
      painter->setBrush(Qt::NoBrush);
      // The tick sits in a rect inset by a fifth of the box on every side.
      const QRectF r = QRectF(box).adjusted(box.width() * 0.2, box.height() * 0.2, -box.width() * 0.2,
                                            -box.height() * 0.2);
      QPainterPath tick;
      // The tick runs from 55% down the left edge to 40% across the bottom, then up to the top
      // right corner.
      tick.moveTo(r.left(), r.top() + r.height() * 0.55);
      tick.lineTo(r.left() + r.width() * 0.4, r.bottom());
      tick.lineTo(r.right(), r.top());
      painter->drawPath(tick);
    } else if (option->state & State_NoChange) {
      // Partly checked shows as a filled square inset 3 px at top left and 2 px at bottom right.
      painter->fillRect(box.adjusted(3, 3, -2, -2), QColor(kFrame));
    }
    painter->restore();
  }
};

}  // namespace

QColor FrameColour() { return QColor(kFrame); }

// The combo arrow image is loaded from the resource path :/tplpush/arrow-down.xpm.
QString ThemeStyleSheet() {
  return QStringLiteral(R"(
QPushButton {
  border: 1px solid rgb(123, 158, 189);
  background-color: rgb(243, 246, 250);
  color: black;
  padding: 0px 4px;
}
QPushButton:hover { background-color: rgb(226, 235, 244); }
QPushButton:pressed { background-color: rgb(203, 219, 234); }
QPushButton:focus { background-color: rgb(232, 240, 248); }
QPushButton:disabled { color: rgb(150, 150, 150); }
QLineEdit, QPlainTextEdit {
  border: 1px solid rgb(123, 158, 189);
  background-color: white;
  color: black;
  selection-background-color: rgb(72, 110, 146);
  selection-color: white;
}
QLineEdit { padding: 0px 2px; }
QLineEdit:read-only, QPlainTextEdit[readOnly="true"] { background-color: rgb(248, 250, 252); }
QLineEdit:disabled { background-color: rgb(240, 240, 240); color: rgb(150, 150, 150); }
QComboBox {
  border: 1px solid rgb(123, 158, 189);
  background-color: white;
  color: black;
  padding: 0px 4px;
}
QComboBox::drop-down {
  subcontrol-origin: padding;
  subcontrol-position: top right;
  width: 16px;
  border: none;
  border-left: 1px solid rgb(123, 158, 189);
}
QComboBox::down-arrow { image: url(:/tplpush/arrow-down.xpm); }
QComboBox QAbstractItemView {
  border: 1px solid rgb(123, 158, 189);
  background-color: white;
  selection-background-color: rgb(72, 110, 146);
  selection-color: white;
}
QTabWidget::pane {
  border: 1px solid rgb(123, 158, 189);
  top: -1px;
}
QTabBar::tab {
  border: 1px solid rgb(123, 158, 189);
  background-color: rgb(232, 238, 244);
  color: black;
  padding: 1px 12px;
  margin-right: 2px;
}
QTabBar::tab:selected { background-color: palette(window); border-bottom-color: palette(window); }
QTabBar::tab:!selected { margin-top: 2px; }
QGroupBox {
  border: 1px solid rgb(123, 158, 189);
  margin: 0px;
  padding: 0px;
}
QTableWidget {
  border: 1px solid rgb(123, 158, 189);
  background-color: white;
  color: black;
  gridline-color: rgb(214, 224, 234);
}
QHeaderView::section {
  background-color: rgb(236, 241, 246);
  color: black;
  border: none;
  border-right: 1px solid rgb(123, 158, 189);
  border-bottom: 1px solid rgb(123, 158, 189);
  padding: 1px 4px;
}
)");
}

void SwitchOnTheming() {
  // The proxy style goes first so that the style sheet builds on it.
  QApplication::setStyle(new FlatStyle);
  // Starts from the current application palette so only the two highlight roles change.
  QPalette colours = QApplication::palette();
  colours.setColor(QPalette::Highlight, QColor(kSelection));
  colours.setColor(QPalette::HighlightedText, Qt::white);
  QApplication::setPalette(colours);
  // Set on qApp, the sheet reaches existing widgets and those created later.
  qApp->setStyleSheet(ThemeStyleSheet());
}

}  // namespace tplpush::app
