#pragma once
// The flat look of every window of the program: controls framed in one colour
// (RGB 123, 158, 189) on plain backgrounds.
#include <QColor>
#include <QString>

namespace tplpush::app {

QColor FrameColour();

// The style sheet behind the look.
QString ThemeStyleSheet();

// Switches the look on for every widget of the program, those that exist and
// those created later.
void SwitchOnTheming();

}  // namespace tplpush::app
