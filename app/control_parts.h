#pragma once
// How the window makes its controls: each named (object name = member name)
// and placed at its designed geometry, with the focus and look the design
// gives every control of its kind.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QWidget>

namespace tplpush::app {

inline constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;

template <class Widget>
Widget* Place(Widget* widget, const char* name, QRect geometry) {
  widget->setObjectName(QString::fromUtf8(name));
  widget->setGeometry(geometry);
  return widget;
}

// A plain-text caption that takes no focus, its font fitted (FitCaptionFont).
QLabel* Label(QWidget* parent, const char* name, QRect geometry, const QString& text,
              Qt::Alignment alignment = kLeft);
// A caption of several lines, wrapped at its width, from its top left.
QLabel* WrappedLabel(QWidget* parent, const char* name, QRect geometry, const QString& text);
void MakeRed(QLabel* label);
QLineEdit* Edit(QWidget* parent, const char* name, QRect geometry, const QString& text = {});
QPushButton* Button(QWidget* parent, const char* name, QRect geometry, const QString& text);

}  // namespace tplpush::app
