#pragma once
// Lets the window process its pending messages while HttpFetch runs.
//
// The window layer installs a pump (one that runs the toolkit's pending
// events) once at startup; HttpFetch and CollectResponse call PumpMessages at
// fixed points of a request, so another handler, or the same one again, may
// run inside a request. Without a pump installed PumpMessages does nothing.
#include <functional>

namespace tplpush::http {

// Installs `pump` for every later request; an empty function removes it.
void SetMessagePump(std::function<void()> pump);

// Runs the installed pump, if any.
void PumpMessages();

}  // namespace tplpush::http
