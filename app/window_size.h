#pragma once
// The main window's size from one run to the next: set.ini's section
// "Window", keys "width" and "height", the client area in pixels.
#include <QPoint>
#include <QRect>
#include <QSize>

#include "text/types.h"

namespace tplpush::app {

// The size to open at from the stored texts: each side is the stored number
// when both are whole numbers, never below `designed` nor, beyond that,
// above `available`; `designed` when either is missing or not a number.
QSize StartSize(QSize designed, const Text& width, const Text& height, QSize available);

// Where a window of `size` opens: at `designed` when it fits in `available`
// there, otherwise moved left and up just enough, as far as `available`'s
// top left corner.
QPoint StartPlace(QPoint designed, QSize size, const QRect& available);

// StartSize with what set.ini holds.
QSize ReadWindowSize(QSize designed, QSize available);

// Stores `size` in set.ini, unless ReadWindowSize with `designed` and
// `available` gives that size already: a window left as it opened writes
// nothing.
void WriteWindowSize(QSize size, QSize designed, QSize available);

}  // namespace tplpush::app
