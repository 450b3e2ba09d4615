#pragma once
// What the account benchmarks share: the real window wired as at startup, and
// the sandbox platforms it talks to, each started on first use.
#include <memory>
#include <string>
#include <vector>

#include "account/session.h"
#include "app/main_window.h"
#include "tests/support/sandbox_fixture.h"
#include "text/types.h"

namespace tplpush::bench {

// One running sandbox and what a benchmark needs to know about its account.
struct Platform {
  test::SandboxProcess process;
  std::string token;                 // valid for the account's lifetime in the sandbox
  std::string templateId;            // a template the sandbox accepts
  std::vector<std::string> openids;  // every follower, in list order (all pages)
};

class BenchContext {
 public:
  BenchContext();
  ~BenchContext();
  BenchContext(const BenchContext&) = delete;
  BenchContext& operator=(const BenchContext&) = delete;

  app::MainWindow& window() { return *window_; }
  // A session for handlers called directly (the window's own handlers keep
  // theirs).
  account::Session& session() { return session_; }

  // Plain HTTP, 10,000 followers. Null (with the reason in error()) when it
  // could not be started or asked.
  Platform* Followers10k();
  // Plain HTTP, 100,000 followers: ten pages of the follower list.
  Platform* Followers100k();
  // HTTPS with 30 ms of simulated round trip, 1,000 followers.
  Platform* Slow1000();
  static constexpr int kSlowLatencyMs = 30;

  const std::string& error() const { return error_; }

  // Points set.ini at `platform` and puts its token and template into the
  // window's boxes, as the administrator would have them before a push.
  // `connections` goes to set.ini's "Push" section.
  void Use(const Platform& platform, int connections = 1);

  // Replaces the list's rows by `count` rows of the platform's openids, every
  // one ticked through the "all" check box and its click handler.
  void TickRows(const Platform& platform, int count);

 private:
  std::unique_ptr<Platform> Launch(std::vector<std::string> args, bool tls);

  std::unique_ptr<app::MainWindow> window_;
  account::Session session_;
  std::unique_ptr<Platform> followers10k_;
  std::unique_ptr<Platform> followers100k_;
  std::unique_ptr<Platform> slow1000_;
  std::string error_;
};

}  // namespace tplpush::bench
