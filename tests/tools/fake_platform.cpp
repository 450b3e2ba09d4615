/*
 * Runs a loopback HTTP server whose acceptor thread gives each connection its own thread. Each
 * thread reads requests with JSON bodies and answers with an access token or an error chosen by
 * the secret's prefix. Calls are counted per appid and per secret under one mutex, and Hold makes
 * matching requests wait until Release or destruction, so tests can observe calls in flight.
 */
#include "tests/tools/fake_platform.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "tests/tools/raw_connection.h"

namespace tplpush::test {

FakePlatform::FakePlatform() {
  listener_ = ListenOnLoopback(64, port_);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

// Setting stopping_ and shutting the client sockets make blocked Serve threads return, the notify
// wakes those waiting on a hold, and shutting the listener ends accept4. The acceptor is joined
// before threads_ is walked because the acceptor is what appends to it.
FakePlatform::~FakePlatform() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (const int fd : clients_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  for (std::thread& thread : threads_) thread.join();
  for (const int fd : clients_) ::close(fd);
  ::close(listener_);
}

void FakePlatform::Hold(const std::string& appIdOrSecret) {
  std::lock_guard lock(mutex_);
  held_.insert(appIdOrSecret);
}

void FakePlatform::Release(const std::string& appIdOrSecret) {
  {
    std::lock_guard lock(mutex_);
    held_.erase(appIdOrSecret);
  }
  changed_.notify_all();
}

int FakePlatform::Calls(const std::string& appId) {
  std::lock_guard lock(mutex_);
  return calls_[appId];
}

int FakePlatform::CallsWithSecret(const std::string& appSecret) {
  std::lock_guard lock(mutex_);
  return callsWithSecret_[appSecret];
}

bool FakePlatform::WaitForCalls(const std::string& appId, int count) {
  std::unique_lock lock(mutex_);
  // Waits at most ten seconds and returns false on timeout; Serve notifies after each counted
  // call.
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_[appId] >= count; });
}

void FakePlatform::AcceptLoop() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    clients_.push_back(fd);
    threads_.emplace_back([this, fd] { Serve(fd); });
  }
}

void FakePlatform::Serve(int fd) {
  std::string pending;
  char chunk[4096];
  for (;;) {
    // One request: the head, then Content-Length bytes of body.
    std::size_t headEnd;
    while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      pending.append(chunk, static_cast<std::size_t>(n));
    }
    std::size_t length = 0;
    const std::size_t field = pending.substr(0, headEnd).find("Content-Length: ");
    // 16 is the length of "Content-Length: ". Only that exact spelling in the head is found, and
    // without it the body is taken as empty.
    if (field != std::string::npos) length = std::strtoul(pending.c_str() + field + 16, nullptr, 10);
    while (pending.size() < headEnd + 4 + length) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      pending.append(chunk, static_cast<std::size_t>(n));
    }
    // Parsing with exceptions off turns a malformed body into a discarded value, which is no
    // object, so appid and secret fall back to empty strings.
    const nlohmann::json request = nlohmann::json::parse(pending.substr(headEnd + 4, length), nullptr, false);
    pending.erase(0, headEnd + 4 + length);
    const std::string appId = request.is_object() ? request.value("appid", "") : "";
    const std::string secret = request.is_object() ? request.value("secret", "") : "";

    int call = 0;
    {
      std::unique_lock lock(mutex_);
      // The call is counted and announced before any hold, so WaitForCalls can see a held request.
      call = ++calls_[appId];
      ++callsWithSecret_[secret];
      changed_.notify_all();
      changed_.wait(lock, [&] { return stopping_ || (held_.count(appId) == 0 && held_.count(secret) == 0); });
      if (stopping_) return;
    }
    std::string body =
        R"({"access_token":"token-)" + appId + "-" + std::to_string(call) + R"(","expires_in":7200})";
    // The token embeds the appid and call number, so each call gets a distinct token. Secrets
    // starting with "wrong" or "busy" replace it with an error body.
    if (secret.rfind("wrong", 0) == 0) {
      body = R"({"errcode":40125,"errmsg":"invalid appsecret rid: )" + std::to_string(call) + R"("})";
    } else if (secret.rfind("busy", 0) == 0) {
      body = R"({"errcode":-1,"errmsg":"system error"})";
    }
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body;
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and a short send ends the connection.
    if (::send(fd, response.data(), response.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(response.size()))
      return;
  }
}

}  // namespace tplpush::test
