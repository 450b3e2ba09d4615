#pragma once
// The time a whole request may take, from the call to its return, when the
// caller names none: connecting, sending and receiving together, however
// slowly the bytes come.
#include <chrono>

namespace tplpush::http {

inline constexpr std::chrono::milliseconds kDefaultRequestDeadline{60'000};

}  // namespace tplpush::http
