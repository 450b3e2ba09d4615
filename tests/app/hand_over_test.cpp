// The hand-over between a later start and the window on the same settings
// folder, without a window: the message's framing, the socket's name and
// place, and the window's end against peers that send garbage, nothing, too
// much, or a whole message in pieces; a socket a killed window left.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/hand_over_client.h"
#include "app/hand_over_message.h"
#include "app/hand_over_server.h"
#include "app/single_window.h"
#include "app/window_socket_place.h"
#include "tests/support/temp_dir.h"

namespace tplpush::app {
namespace {

using State = HandOverReader::State;

HandOverReader::State ReadWhole(const std::string& bytes, HandOver* handOver = nullptr) {
  HandOverReader reader;
  const State state = reader.Feed(bytes);
  if (handOver != nullptr) *handOver = reader.handOver();
  return state;
}

TEST(HandOverMessage, WhatIsSentIsWhatIsReadInPiecesOfAnySize) {
  const std::vector<HandOver> messages = {
      {},
      {.file = "/home/管理员/名单 (1).csv"},
      {.file = "/tmp/a\nb\r\"c'"},
      {.file = "/" + std::string(kHandOverPathLimit - 1, 'x')},
  };
  for (const HandOver& sent : messages) {
    SCOPED_TRACE(sent.file.substr(0, 40));
    const std::string bytes = EncodeHandOver(sent);
    HandOver read;
    ASSERT_EQ(ReadWhole(bytes, &read), State::kComplete);
    EXPECT_EQ(read, sent);
    // A byte at a time: incomplete until the last one.
    HandOverReader reader;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
      ASSERT_EQ(reader.Feed(bytes.substr(i, 1)), State::kIncomplete) << "at byte " << i;
    ASSERT_EQ(reader.Feed(bytes.substr(bytes.size() - 1)), State::kComplete);
    EXPECT_EQ(reader.handOver(), sent);
  }
}

TEST(HandOverMessage, AnythingElseIsRefusedNeverGuessed) {
  const std::string first = "tplpush hand-over 1\n";
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"another program's greeting", "GET / HTTP/1.1\r\n\r\n"},
      {"another version", "tplpush hand-over 2\nraise\n"},
      {"an unknown request", first + "quit\n"},
      {"raise and more", first + "raise\nraise\n"},
      {"a length with a sign", first + "import +5\n/a/bc"},
      {"a length with a leading zero", first + "import 05\n/a/bc"},
      {"a length with a space", first + "import 5 \n/a/bc"},
      {"no length", first + "import \n"},
      {"a length beyond a path's", first + "import 4097\n/"},
      {"a length of digits without end", first + "import 12345"},
      {"a relative path", first + "import 5\na/b.c"},
      {"a zero byte in the path", first + "import 5\n/a" + std::string(1, '\0') + "bc"},
      {"more than the length", first + "import 3\n/ab/c"},
      {"an empty path", first + "import 0\n"},
      {"no end to the first line", std::string(kHandOverLimit + 1, 't')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadWhole(c.bytes), State::kRefused);
    // Fed a byte at a time it is refused as well, at the latest at its end.
    HandOverReader reader;
    State state = State::kIncomplete;
    for (char byte : c.bytes) state = reader.Feed(std::string(1, byte));
    EXPECT_EQ(state, State::kRefused);
  }
  // A message not yet whole is no message.
  EXPECT_EQ(ReadWhole(first + "import 10\n/a/b"), State::kIncomplete);
  EXPECT_EQ(ReadWhole(first.substr(0, 8)), State::kIncomplete);
  // After a whole message, one more byte refuses it.
  HandOverReader reader;
  ASSERT_EQ(reader.Feed(first + "raise\n"), State::kComplete);
  EXPECT_EQ(reader.Feed("x"), State::kRefused);
}

TEST(WindowSocketPlace, OneNamePerFolderHoweverItIsSpelt) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.Path("a/b"));
  std::filesystem::create_directory_symlink(dir.Path("a"), dir.Path("link"));
  const std::string name = WindowSocketName(CanonicalSettingsFolder(dir.Path("a/set.ini")));
  for (const std::string& spelt : {dir.Path("a/./set.ini"), dir.Path("a/b/../set.ini"),
                                   dir.Path("link/set.ini"), dir.Path("a//set.ini")})
    EXPECT_EQ(WindowSocketName(CanonicalSettingsFolder(spelt)), name) << spelt;
  // A folder that does not exist yet (the configuration folder before the first write).
  EXPECT_EQ(CanonicalSettingsFolder(dir.Path("link/new/../new/set.ini")), dir.Path("a/new"));
  // Relative to the current folder.
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path("a/b"));
  EXPECT_EQ(WindowSocketName(CanonicalSettingsFolder("../set.ini")), name);
  std::filesystem::current_path(was);

  for (const std::string& other : {dir.Path("a/b/set.ini"), dir.Path("set.ini"), std::string("/set.ini")})
    EXPECT_NE(WindowSocketName(CanonicalSettingsFolder(other)), name) << other;
  EXPECT_EQ(name.size(), std::string("tplpush-").size() + 32);
  EXPECT_EQ(name.find_first_not_of("tplush-0123456789abcdef"), std::string::npos) << name;
}

TEST(WindowSocketPlace, OnlyAFolderNoOneElseCanReach) {
  test::TempDir dir;
  const uid_t me = ::geteuid();
  const std::string runtime = dir.Path("runtime");
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  const std::string temp = dir.Path("tmp");
  ASSERT_EQ(::mkdir(temp.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(temp.c_str(), 01777), 0);
  const std::string own = temp + "/tplpush-" + std::to_string(me);

  EXPECT_EQ(PrivateSocketFolder(runtime.c_str(), temp, me), runtime);
  EXPECT_FALSE(std::filesystem::exists(own));
  // A runtime folder that is missing, relative, open to others or a link:
  // the user's own folder in the temporary folder instead.
  ASSERT_EQ(::symlink(runtime.c_str(), dir.Path("runtime-link").c_str()), 0);
  for (const char* runtimeFolder : {static_cast<const char*>(nullptr), "", "relative/folder"}) {
    EXPECT_EQ(PrivateSocketFolder(runtimeFolder, temp, me), own);
  }
  EXPECT_EQ(PrivateSocketFolder(dir.Path("runtime-link").c_str(), temp, me), own);
  ASSERT_EQ(::chmod(runtime.c_str(), 0755), 0);
  EXPECT_EQ(PrivateSocketFolder(runtime.c_str(), temp, me), own);
  struct stat about {};
  ASSERT_EQ(::lstat(own.c_str(), &about), 0);
  EXPECT_EQ(about.st_mode & 07777, 0700u);

  // The user's folder opened to others, or put there as a link: no place.
  ASSERT_EQ(::chmod(own.c_str(), 0733), 0);
  EXPECT_EQ(PrivateSocketFolder(nullptr, temp, me), std::nullopt);
  std::filesystem::remove(own);
  ASSERT_EQ(::symlink(runtime.c_str(), own.c_str()), 0);
  EXPECT_EQ(PrivateSocketFolder(nullptr, temp, me), std::nullopt);
  std::filesystem::remove(own);
  // Made by another user first.
  ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
  EXPECT_EQ(PrivateSocketFolder(nullptr, temp, me + 1), std::nullopt);
  EXPECT_EQ(PrivateSocketFolder(nullptr, "relative", me), std::nullopt);
}

// The window's end with a receiver that counts what reaches it.
class HandOverServerTest : public testing::Test {
 protected:
  void SetUp() override {
    server_ = HandOverServer::Listen(dir_.Path("socket"), std::chrono::milliseconds(300));
    ASSERT_TRUE(server_);
    server_->Serve({.raise = [this] { ++raised_; },
                    .importFile = [this](const std::string& file) { imported_.push_back(file); },
                    .busy = [this] { return busy_; }});
  }
  // A peer that sends `bytes` and waits until the window ends the
  // connection; what the window answered.
  std::string Peer(const std::string& bytes) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(dir_.Path("socket")));
    EXPECT_TRUE(socket.waitForConnected(5000));
    socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
    std::string answer;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          answer += socket.readAll().toStdString();
          return socket.state() == QLocalSocket::UnconnectedState;
        },
        5000));
    return answer;
  }
  // Whether a client's message was taken; the window runs its event loop meanwhile.
  static HandOverResult HandOverFromAThread(const std::string& socket, const HandOver& handOver) {
    HandOverResult result = HandOverResult::kNoAnswer;
    std::atomic<bool> done = false;
    std::thread client([&] {
      result = HandOverToWindow(socket, handOver, std::chrono::seconds(5));
      done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    client.join();
    return result;
  }

  test::TempDir dir_;
  std::unique_ptr<HandOverServer> server_;
  int raised_ = 0;
  std::vector<std::string> imported_;
  bool busy_ = false;
};

TEST_F(HandOverServerTest, GarbageNothingOrTooMuchIsDroppedAndTheNextPeerIsServed) {
  const struct {
    const char* what;
    std::string bytes;
  } peers[] = {
      {"garbage", "GET / HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"nothing", ""},
      {"half a message", "tplpush hand-over 1\nimport 20\n/tmp"},
      {"far too much", "tplpush hand-over 1\nimport 9\n/" + std::string(1 << 20, 'x')},
  };
  for (const auto& peer : peers) {
    SCOPED_TRACE(peer.what);
    EXPECT_EQ(Peer(peer.bytes), "");
  }
  QTest::qWait(50);
  EXPECT_EQ(raised_, 0);
  EXPECT_TRUE(imported_.empty());
  // Two peers at once, one silent: the other is served all the same.
  QLocalSocket silent;
  silent.connectToServer(QString::fromStdString(dir_.Path("socket")));
  ASSERT_TRUE(silent.waitForConnected(5000));
  EXPECT_EQ(HandOverFromAThread(dir_.Path("socket"), {.file = "/data/名单.csv"}), HandOverResult::kTaken);
  EXPECT_TRUE(QTest::qWaitFor([&] { return imported_.size() == 1; }, 5000));
  EXPECT_EQ(imported_, std::vector<std::string>{"/data/名单.csv"});
  EXPECT_EQ(raised_, 1);
}

TEST_F(HandOverServerTest, AFileWaitsWhileTheWindowIsBusyAndComeInTheirOrder) {
  busy_ = true;
  EXPECT_EQ(Peer(EncodeHandOver({.file = "/a.csv"})), kHandOverTaken);
  EXPECT_EQ(Peer(EncodeHandOver({})), kHandOverTaken);
  EXPECT_EQ(Peer(EncodeHandOver({.file = "/b.xlsx"})), kHandOverTaken);
  QTest::qWait(300);
  EXPECT_EQ(raised_, 3);  // at once
  EXPECT_TRUE(imported_.empty());
  EXPECT_EQ(server_->Waiting(), 2u);
  busy_ = false;
  EXPECT_TRUE(QTest::qWaitFor([&] { return imported_.size() == 2; }, 5000));
  EXPECT_EQ(imported_, (std::vector<std::string>{"/a.csv", "/b.xlsx"}));
}

TEST_F(HandOverServerTest, APeerOfAnotherUserIsNotListenedTo) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing user takes root";
  // The way there opened to everyone, as only a mistake would leave it.
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir_.Path("socket").c_str(), 0777), 0);
  HandOverResult result = HandOverResult::kTaken;
  std::atomic<bool> done = false;
  std::thread other([&] {
    // This thread alone runs as another user (the raw system call: the C
    // library would change every thread).
    if (::syscall(SYS_setresuid, -1, 65534, -1) == 0)
      result = HandOverToWindow(dir_.Path("socket"), {.file = "/x.csv"}, std::chrono::seconds(5));
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
  other.join();
  EXPECT_EQ(result, HandOverResult::kNoAnswer);
  EXPECT_TRUE(imported_.empty());
  EXPECT_EQ(raised_, 0);
}

TEST(WindowClaim, ASocketAKilledWindowLeftIsTakenOver) {
  test::TempDir dir;
  const std::string runtime = dir.Path("runtime");
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::string settings = dir.Path("set.ini");
  const std::optional<std::string> socketPath = WindowSocketPath(settings);
  ASSERT_TRUE(socketPath);
  EXPECT_EQ(socketPath->rfind(runtime + "/tplpush-", 0), 0u) << *socketPath;
  // A socket bound and closed without its file removed, as a kill leaves it.
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath->c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ::close(fd);
  }
  ASSERT_TRUE(std::filesystem::is_socket(*socketPath));
  EXPECT_EQ(HandOverToWindow(*socketPath, {}, std::chrono::seconds(5)), HandOverResult::kNoWindow);

  WindowClaim first = ClaimWindow(settings, "");
  EXPECT_FALSE(first.exitCode);
  ASSERT_TRUE(first.server);
  // The window listens there now.
  int raised = 0;
  first.server->Serve({.raise = [&] { ++raised; }, .importFile = [](const std::string&) {}, .busy = {}});
  std::thread client(
      [&] { EXPECT_EQ(HandOverToWindow(*socketPath, {}, std::chrono::seconds(5)), HandOverResult::kTaken); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return raised == 1; }, 5000));
  client.join();
  ::unsetenv("XDG_RUNTIME_DIR");
}

// Something listens but never answers (a window hung, or stopped): the start
// ends with 1 and says so, naming the file it could not hand over; it does
// not open a second window on the folder.
TEST(WindowClaim, AWindowThatDoesNotAnswerEndsTheStartWithOne) {
  test::TempDir dir;
  const std::string runtime = dir.Path("runtime");
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::string settings = dir.Path("set.ini");
  const std::optional<std::string> socketPath = WindowSocketPath(settings);
  ASSERT_TRUE(socketPath);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath->c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 4), 0);  // and never accepts

  const WindowClaim claim = ClaimWindow(settings, dir.Path("名单.csv"), std::chrono::milliseconds(300));
  EXPECT_EQ(claim.exitCode, 1);
  EXPECT_FALSE(claim.server);
  EXPECT_TRUE(claim.said.contains(QStringLiteral(u"没有应答"))) << claim.said.toStdString();
  EXPECT_TRUE(claim.said.contains(QString::fromStdString(dir.Path("名单.csv")))) << claim.said.toStdString();
  EXPECT_TRUE(std::filesystem::is_socket(*socketPath));  // left to its owner
  ::close(fd);
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace tplpush::app
