#pragma once
// Stops a server when SIGINT or SIGTERM arrives. Both signals must be blocked
// in every thread before the server starts its threads; the stopper waits for
// them on a thread of its own.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tplpush::tools {

template <typename Server>
class SignalStopper {
 public:
  SignalStopper(Server& server, const sigset_t& signals)
      : thread_([this, &server, signals] {
          int signal = 0;
          sigwait(&signals, &signal);
          while (!listenEnded_ && !server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          if (!listenEnded_) server.stop();
        }) {}
  ~SignalStopper() {
    listenEnded_ = true;
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
  }
  SignalStopper(const SignalStopper&) = delete;
  SignalStopper& operator=(const SignalStopper&) = delete;

 private:
  std::atomic<bool> listenEnded_{false};
  std::thread thread_;
};

}  // namespace tplpush::tools
