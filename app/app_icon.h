#pragma once
#include <QIcon>

namespace tplpush::app {

// The window's icon: a message card with an arrow, drawn at 16, 32 and 48 pixels.
QIcon MakeAppIcon();

}  // namespace tplpush::app
