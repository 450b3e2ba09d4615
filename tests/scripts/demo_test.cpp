// scripts/demo as a user runs it: once its window goes away, or the demo is
// told to stop, nothing it started is left running.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/http_client.h"
#include "tests/support/temp_dir.h"

namespace tplpush::test {
namespace {

// One live process found under /proc: its id and its command line.
struct Process {
  pid_t pid;
  std::string commandLine;  // arguments joined by blanks
};

// The live processes whose command line mentions `text`.
std::vector<Process> ProcessesMentioning(const std::string& text) {
  std::vector<Process> found;
  // If /proc cannot be opened, the result is empty, which makes the count check at the start fail.
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    // Only all-digit entries are process folders. Entries such as "self", "." and ".." contain a
    // non-digit.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in("/proc/" + name + "/cmdline", std::ios::binary);
    // Reads the whole cmdline as bytes. A process that exited in the meantime gives an empty line.
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Arguments are separated by 0 bytes, so "a\0b\0" becomes "a b ".
    for (char& c : line) c = c == '\0' ? ' ' : c;
    std::ifstream stat("/proc/" + name + "/stat");
    std::string statLine;
    std::getline(stat, statLine);
    // The state letter sits two places after the last ')', which closes the command name. rfind is
    // used because the name itself may contain ')'. For "12 (x) Z", close is 5 and the letter is
    // at 7.
    const std::size_t close = statLine.rfind(')');
    // A zombie has exited but not been reaped, so it must not count as left running.
    const bool zombie =
        close != std::string::npos && statLine.size() > close + 2 && statLine[close + 2] == 'Z';
    if (!zombie && line.find(text) != std::string::npos) found.push_back({std::stoi(name), line});
  }
  closedir(proc);
  return found;
}

// One "pid: command line" row per process. An empty string means no process, which is what the
// final check compares with.
std::string Describe(const std::vector<Process>& processes) {
  std::string text;
  for (const Process& p : processes) text += std::to_string(p.pid) + ": " + p.commandLine + "\n";
  return text;
}

// The value after `key` on the line, up to the next blank.
std::string ValueAfter(const std::string& line, const std::string& key) {
  const std::size_t at = line.find(key);
  // Without the key the result is empty, which the start-up loop takes as not yet seen.
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size();
  return line.substr(start, line.find(' ', start) - start);
}

// The two ways the test makes the demo end. Each gets its own folder and run.
enum class Ending { kWindowGoes, kDemoTerminated };

TEST(Demo, NothingItStartedOutlivesIt) {
  for (Ending ending : {Ending::kWindowGoes, Ending::kDemoTerminated}) {
    SCOPED_TRACE(ending == Ending::kWindowGoes ? "the window goes" : "the demo is terminated");
    TempDir dir("tplpush-demo");
    const std::string demoDir = dir.Path("demo");
    // The third argument 1 overwrites, so the second pass gets its own demo folder rather than the
    // first one's.
    setenv("TPLPUSH_BUILD_DIR", TPLPUSH_BINARY_DIR, 1);
    setenv("TPLPUSH_DEMO_DIR", demoDir.c_str(), 1);
    setenv("TPLPUSH_DEMO_NO_BUILD", "1", 1);
    ChildProcess demo;
    ASSERT_TRUE(demo.Start("/bin/bash", {TPLPUSH_SOURCE_DIR "/scripts/demo"}, dir.Path("demo.err")));

    std::string sandbox;
    std::string relay;
    // Waits for the line naming the sandbox. Each read allows 30 s, and a timeout fails the test.
    // The relay is taken from that same line and checked just below.
    while (sandbox.empty()) {
      const std::optional<std::string> line = demo.ReadLine(std::chrono::seconds(30));
      ASSERT_TRUE(line) << "the demo did not start its servers";
      sandbox = ValueAfter(*line, "Sandbox platform: ");
      relay = ValueAfter(*line, "token relay: ");
    }
    ASSERT_FALSE(relay.empty());

    // The sandbox, the relay and the window's program, all told the demo folder.
    const std::string tool = demoDir + "/tplpush";
    // Polls up to 200 times until three processes mention the demo folder. Each pass waits up to
    // 50 ms in a read whose result is dropped, which only paces the loop.
    std::vector<Process> started = ProcessesMentioning(demoDir);
    for (int attempt = 0; attempt < 200 && started.size() < 3; ++attempt) {
      demo.ReadLine(std::chrono::milliseconds(50));
      started = ProcessesMentioning(demoDir);
    }
    // Exactly three: the sandbox, the relay and the window's program, and nothing more.
    ASSERT_EQ(started.size(), 3u) << Describe(started);
    pid_t toolPid = -1;
    for (const Process& p : started) {
      // rfind(tool, 0) == 0 is a starts-with test, picking the process whose command itself is the
      // tool.
      if (p.commandLine.rfind(tool, 0) == 0) toolPid = p.pid;
    }
    ASSERT_NE(toolPid, -1) << Describe(started);
    // The sandbox must answer over TLS, checked against the CA file the demo wrote into its
    // folder.
    EXPECT_EQ(
        HttpGet(sandbox + "/sandbox/stats", {.caFile = demoDir + "/sandbox-ca.pem", .headers = {}}).status,
        200);

    // Ending by the window kills only the tool process. The other ending signals the demo script
    // itself.
    if (ending == Ending::kWindowGoes) {
      kill(toolPid, SIGTERM);
    } else {
      demo.Signal(SIGTERM);
    }
    // Drains the output until the stream ends or a 30 s read times out.
    while (demo.ReadLine(std::chrono::seconds(30))) {
    }
    // The demo ends as its window did: terminated.
    EXPECT_EQ(demo.Stop(std::chrono::seconds(30)), 143);
    EXPECT_EQ(Describe(ProcessesMentioning(demoDir)), "");
    // 0 is not an HTTP status, so the relay must no longer answer.
    EXPECT_EQ(HttpGet(relay + "/").status, 0);
  }
}

}  // namespace
}  // namespace tplpush::test
