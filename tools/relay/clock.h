#pragma once
// The relay's one clock: token lifetimes, the memory of refused credentials
// and the trim schedule all count on it, so a time read for one of them
// holds for the others.
#include <chrono>

namespace tplpush::relay {

using Clock = std::chrono::steady_clock;

}  // namespace tplpush::relay
