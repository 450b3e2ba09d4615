#pragma once
// The later start's end of the hand-over (hand_over_message.h): reaches the
// window listening on a socket and gives it one message.
#include <chrono>
#include <string>

#include "app/hand_over_message.h"

namespace tplpush::app {

enum class HandOverResult {
  kTaken,     // the window has the message
  kNoWindow,  // nothing listens there (no socket, or one a killed window left)
  kNoAnswer,  // something listens but did not take the message in time
};

// Gives `handOver` to the window listening at `socketPath`, waiting at most
// `time` for it to be taken.
HandOverResult HandOverToWindow(const std::string& socketPath, const HandOver& handOver,
                                std::chrono::milliseconds time);

}  // namespace tplpush::app
