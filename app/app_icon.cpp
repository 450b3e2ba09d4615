/*
 * Paints the application icon with QPainter into an ARGB image: a gradient rounded square, a white
 * envelope with a flap, and an orange arrow, all laid out on a 16-unit grid scaled to the
 * requested size. MakeAppIcon renders it at three sizes into one QIcon.
 */
#include "app/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tplpush::app {

QImage DrawAppIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Converts the 16-unit grid to pixels; at size 32, s is 2, so the square spans from 1 to 31
  // pixels.
  const qreal s = size / 16.0;

  // A rounded square in the frame colour.
  QLinearGradient fill(0, 0, 0, size);
  fill.setColorAt(0, QColor(123, 158, 189));
  fill.setColorAt(1, QColor(72, 110, 146));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(0.5 * s, 0.5 * s, 15 * s, 15 * s), 3 * s, 3 * s);

  // A white envelope.
  const QRectF card(2.5 * s, 4.5 * s, 9 * s, 7 * s);
  p.setBrush(Qt::white);
  p.drawRect(card);
  // Pen widths have a floor so lines stay visible at 16 pixels, where s is 1 and 0.9*s would fall
  // below one pixel.
  QPen fold(QColor(72, 110, 146), qMax(1.0, 0.9 * s));
  fold.setJoinStyle(Qt::RoundJoin);
  p.setPen(fold);
  p.setBrush(Qt::NoBrush);
  QPainterPath flap;
  flap.moveTo(card.topLeft());
  flap.lineTo(card.center().x(), card.top() + card.height() * 0.55);
  flap.lineTo(card.topRight());
  p.drawPath(flap);

  // An orange arrow leaving it.
  QPainterPath arrow;
  arrow.moveTo(10 * s, 9 * s);
  arrow.lineTo(13 * s, 9 * s);
  arrow.lineTo(13 * s, 7 * s);
  arrow.lineTo(15.5 * s, 10.5 * s);
  arrow.lineTo(13 * s, 14 * s);
  arrow.lineTo(13 * s, 12 * s);
  arrow.lineTo(10 * s, 12 * s);
  arrow.closeSubpath();
  p.setPen(QPen(Qt::white, qMax(0.8, 0.5 * s)));
  p.setBrush(QColor(240, 140, 40));
  p.drawPath(arrow);
  // Ends painting before the image is returned, so no painter still holds it.
  p.end();
  return image;
}

QIcon MakeAppIcon() {
  QIcon icon;
  // Each size is drawn separately, not scaled from one image, so QIcon can pick the closest size
  // for each use.
  for (const int size : {16, 32, 48}) icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
  return icon;
}

}  // namespace tplpush::app
