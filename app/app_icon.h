#pragma once
#include <QIcon>
#include <QImage>

namespace tplpush::app {

// The icon drawn at `size` x `size` pixels on a transparent background. Needs
// no application object, so build tools can render it to files.
QImage DrawAppIcon(int size);

// The window's icon: a message card with an arrow, drawn at 16, 32 and 48 pixels.
QIcon MakeAppIcon();

}  // namespace tplpush::app
