#pragma once
// The window's default font and the rule that keeps captions whole.
#include <QFont>

class QLabel;

namespace tplpush::app {

// A CJK sans-serif face at 11 pixels (WenQuanYi Micro Hei where installed).
QFont DefaultGuiFont();

// Shrinks the label's font, a pixel at a time and down to 9 pixels, until its
// caption fits inside the label (wrapped to its width when the label wraps).
void FitCaptionFont(QLabel* label);

}  // namespace tplpush::app
