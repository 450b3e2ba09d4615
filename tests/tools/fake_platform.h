// A stand-in for the platform's stable-token call whose answers a test
// controls: it hands out "token-<appid>-<n>" at once, or holds the calls of
// chosen AppIds (or AppSecrets) unanswered until released. An AppSecret
// that starts with "wrong" is refused with 40125 "invalid appsecret", one
// that starts with "busy" gets -1 "system error". Plain HTTP on 127.0.0.1.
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

  // Calls for `appIdOrSecret` wait, unanswered, until Release (or for ever).
  void Hold(const std::string& appIdOrSecret);
  // Answers the held calls of `appIdOrSecret` and stops holding it.
  void Release(const std::string& appIdOrSecret);

  // Calls received for `appId` so far (held ones included).
  int Calls(const std::string& appId);
  // Calls received with `appSecret` so far (held ones included).
  int CallsWithSecret(const std::string& appSecret);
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
  std::map<std::string, int> callsWithSecret_;
  std::vector<int> clients_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace tplpush::test
