#pragma once
// One window per settings folder. A start of the program first looks for a
// window already running on its settings folder (window_socket_place.h):
// when there is one, it hands that window the file it was given (or only
// asks it to come to the front) and ends; otherwise it becomes that window
// and listens for the starts after it. A socket left by a killed window is
// removed and listened on again. Starts at the same moment decide one after
// the other, under a lock beside the socket.
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/hand_over_server.h"

class QWidget;

namespace tplpush::app {

class Application;

struct WindowClaim {
  // Set when this start ends here, with what to say (on standard error,
  // and in a message box when the code is not 0).
  std::optional<int> exitCode{};
  QString said{};
  // The window's end of the hand-over; null when this window has none
  // (no private place for a socket): it then runs on its own.
  std::unique_ptr<HandOverServer> server{};
};

// Claims the window of the settings file at `settingsPath`, or hands
// `followerFile` ("" for none; relative to the current folder) to the window
// that has it, waiting at most `answerTime` for its answer.
WindowClaim ClaimWindow(const std::string& settingsPath, const std::string& followerFile,
                        std::chrono::milliseconds answerTime = std::chrono::seconds(30));

// Says `claim.said` as ClaimWindow asks; needs the application object.
void SayClaim(const WindowClaim& claim);

// Brings `window` to the front: shown, not minimized, raised and active.
void BringToFront(QWidget& window);

// Serves `window` with `server`: each start handing over brings it to the
// front, and each file handed over goes to `importFile` once `application`
// runs no handler (a push, a dialog, a request that lets events through):
// the list never changes under one.
void ServeWindow(HandOverServer& server, QWidget& window, std::function<void(const std::string&)> importFile,
                 const Application& application);

}  // namespace tplpush::app
