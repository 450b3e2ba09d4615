// The built program run as a child with the options a user tries first:
// --help and --version answer without a window (and without a display),
// one file of followers is taken, anything else is a usage error.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace tplpush::test {
namespace {

struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

ProgramRun RunProgram(const std::vector<std::string>& args) {
  TempDir dir;
  ChildProcess child;
  ProgramRun run;
  if (!child.Start(TPLPUSH_PROGRAM, args, dir.Path("stderr"))) return run;
  // A window, had one opened, would print nothing and end only when stopped.
  while (auto line = child.ReadLine(std::chrono::seconds(20))) run.out += *line + "\n";
  run.exitCode = child.Stop();
  run.err = ReadBytes(dir.Path("stderr"));
  return run;
}

TEST(CommandLine, AnswersOrRefusesWithoutOpeningTheWindow) {
  const std::string version = "tplpush " TPLPUSH_VERSION "\n";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> outHas;  // each in stdout
    std::string errHas;               // in stderr; "" for an empty stderr
  } cases[] = {
      {{"--help"}, 0, {"Usage: tplpush", "set.ini", "man tplpush", "--version"}, ""},
      {{"-h"}, 0, {"Usage: tplpush", "Settings: /"}, ""},
      {{"--version"}, 0, {version}, ""},
      {{"-v"}, 0, {version}, ""},
      // Qt's own options pass; the answer still comes before any window.
      {{"-platform", "offscreen", "--version"}, 0, {version}, ""},
      {{"--bogus"}, 2, {}, "Unknown option 'bogus'"},
      {{"-x"}, 2, {}, "Unknown option 'x'"},
      {{"follower.csv", "more.csv"}, 2, {}, "Unexpected argument 'more.csv'"},
      {{"--", "a.csv", "--help"}, 2, {}, "Unexpected argument '--help'"},
      {{"-platform"}, 2, {}, "Missing value after '-platform'"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& arg : c.args) name += arg + " ";
    SCOPED_TRACE(name);
    const ProgramRun run = RunProgram(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    if (c.outHas.empty()) {
      EXPECT_EQ(run.out, "");
    }
    for (const std::string& part : c.outHas) EXPECT_NE(run.out.find(part), std::string::npos) << run.out;
    if (c.errHas.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("tplpush --help"), std::string::npos) << run.err;
    }
  }
}

// One file of followers is taken, for the window to import; it never
// answers by itself.
TEST(CommandLine, TakesOneFileOfFollowers) {
  struct Case {
    QStringList args;
    std::string file;
  } cases[] = {
      {{"tplpush"}, ""},
      {{"tplpush", "follower.csv"}, "follower.csv"},
      {{"tplpush", "-platform", "offscreen", "/tmp/名单.xlsx"}, "/tmp/名单.xlsx"},
      {{"tplpush", "--", "--help"}, "--help"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const app::CommandLineOutcome outcome = app::ReadCommandLine(c.args);
    EXPECT_TRUE(outcome.openWindow);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.followerFile, c.file);
  }
}

// A terminal without a display still gets its answer.
TEST(CommandLine, HelpNeedsNoDisplay) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  const ProgramRun run = RunProgram({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("Usage: tplpush"), std::string::npos) << run.out << run.err;
}

}  // namespace
}  // namespace tplpush::test
