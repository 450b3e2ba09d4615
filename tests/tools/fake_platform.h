// A stand-in for the platform's stable-token call whose answers a test
// controls: it hands out "token-<appid>-<n>" at once, or holds the calls of
// chosen AppIds unanswered until released. Plain HTTP on 127.0.0.1.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tplpush::test {

class FakePlatform {
 public:
  FakePlatform();
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Calls for `appId` wait, unanswered, until Release (or for ever).
  void Hold(const std::string& appId);
  // Answers the held calls of `appId` and stops holding it.
  void Release(const std::string& appId);

  // Calls received for `appId` so far (held ones included).
  int Calls(const std::string& appId);
  // Waits up to 10 s until `count` calls for `appId` arrived; false if they did not.
  bool WaitForCalls(const std::string& appId, int count);

 private:
  void AcceptLoop();
  void Serve(int fd);

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::set<std::string> held_;
  std::map<std::string, int> calls_;
  std::vector<int> clients_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace tplpush::test
