/*
 * Factories for the window's captions, line edits and buttons. Each goes through Place for its
 * object name and geometry, then gets its kind's focus policy and look.
 */
#include "app/control_parts.h"

#include <QColor>
#include <QPalette>

#include "app/gui_font.h"

namespace tplpush::app {

QLabel* Label(QWidget* parent, const char* name, QRect geometry, const QString& text,
              Qt::Alignment alignment) {
  auto* label = Place(new QLabel(text, parent), name, geometry);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(alignment);
  label->setFocusPolicy(Qt::NoFocus);
  // Fitted last, once the text and alignment are set, because the fit measures that text against
  // the label's contents rectangle.
  FitCaptionFont(label);
  return label;
}

QLabel* WrappedLabel(QWidget* parent, const char* name, QRect geometry, const QString& text) {
  auto* label = Place(new QLabel(parent), name, geometry);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setFocusPolicy(Qt::NoFocus);
  label->setText(text);
  FitCaptionFont(label);
  return label;
}

void MakeRed(QLabel* label) {
  QPalette colours = label->palette();
  // Only the caption's text colour changes; the label's other palette roles stay as they were.
  colours.setColor(QPalette::WindowText, QColor(255, 0, 0));
  label->setPalette(colours);
}

QLineEdit* Edit(QWidget* parent, const char* name, QRect geometry, const QString& text) {
  auto* edit = Place(new QLineEdit(text, parent), name, geometry);
  edit->setFocusPolicy(Qt::StrongFocus);
  return edit;
}

QPushButton* Button(QWidget* parent, const char* name, QRect geometry, const QString& text) {
  auto* button = Place(new QPushButton(text, parent), name, geometry);
  button->setFocusPolicy(Qt::StrongFocus);
  // Not auto-default, so focusing it in a dialog does not make it the button that Enter clicks.
  button->setAutoDefault(false);
  return button;
}

}  // namespace tplpush::app
