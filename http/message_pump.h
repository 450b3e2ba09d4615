#pragma once
// Lets the window process its pending messages while HttpFetch runs, and
// repaint while either request routine waits for the network.
//
// The window layer installs a pump (one that runs the toolkit's pending
// events) once at startup; HttpFetch and CollectResponse call PumpMessages at
// fixed points of a request, so another handler, or the same one again, may
// run inside a request. Without a pump installed PumpMessages does nothing.
//
// The paint pump is a second, narrower one: it must only bring the window's
// pictures up to date and deliver no user input, so that no handler can run
// inside it. Both routines call PumpPaint every few tens of milliseconds
// while a request waits, so a slow server never leaves a dead window behind.
#include <functional>

namespace tplpush::http {

// Installs `pump` for every later request; an empty function removes it.
void SetMessagePump(std::function<void()> pump);

// Runs the installed pump, if any.
void PumpMessages();

// Installs the paint pump for every later request; an empty function removes it.
void SetPaintPump(std::function<void()> pump);

// Runs the installed paint pump, if any.
void PumpPaint();

}  // namespace tplpush::http
