/*
 * Builds the default GUI font from an ordered list of CJK faces. It also shrinks a label's font
 * one pixel at a time until its text fits the label's contents rectangle.
 */
#include "app/gui_font.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>

namespace tplpush::app {

namespace {

constexpr int kDefaultPixels = 11;
constexpr int kSmallestPixels = 9;

bool CaptionFits(const QLabel* label, const QFont& font) {
  const QFontMetrics metrics(font);
  const QRect box = label->contentsRect();
  if (label->wordWrap()) {
    // A box 2^20 pixels tall lets boundingRect report the full wrapped height, to compare with the
    // label's own height.
    const QRect need = metrics.boundingRect(QRect(0, 0, box.width(), 1 << 20),
                                            Qt::TextWordWrap | int(label->alignment()), label->text());
    return need.width() <= box.width() && need.height() <= box.height();
  }
  return metrics.horizontalAdvance(label->text()) <= box.width() && metrics.height() <= box.height();
}

}  // namespace

QFont DefaultGuiFont() {
  QFont font;
  font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("Source Han Sans SC"), QStringLiteral("Droid Sans Fallback"),
                    QStringLiteral("Sans Serif")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kDefaultPixels);
  font.setWeight(QFont::Normal);
  return font;
}

void FitCaptionFont(QLabel* label) {
  QFont font = label->font();
  // Starts from the pixel size actually resolved, which also covers fonts set in points.
  int pixels = QFontInfo(font).pixelSize();
  while (pixels > kSmallestPixels && !CaptionFits(label, font)) {
    font.setPixelSize(--pixels);
  }
  // The font is set only when the size changed, so a caption that already fits at 11 pixels leaves
  // the label untouched.
  if (font != label->font()) label->setFont(font);
}

}  // namespace tplpush::app
