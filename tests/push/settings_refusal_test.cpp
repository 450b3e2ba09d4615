// tplpush-push refuses a settings file it cannot read before reading it: a
// FIFO, a device, a folder or more than a mebibyte, named with the reason,
// in English and in Chinese.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace tplpush::test {
namespace {

// What one run of tplpush-push leaves to check: its exit status and the text it wrote to standard
// error.
struct PushRun {
  int status = -1;
  std::string err;
};

// Runs tplpush-push with `config` as its settings file and a minimal push to one openid. It reads
// standard output until ReadLine yields nothing, waiting up to 20 seconds per line, then takes the
// exit status and the stderr file. That file lives in `dir`, so each call overwrites the previous
// run's text.
PushRun PushWithConfig(const TempDir& dir, const std::string& config) {
  PushRun run;
  ChildProcess child;
  const std::string errFile = dir.Path("stderr.txt");
  EXPECT_TRUE(child.Start(
      TPLPUSH_PUSH_PROGRAM,
      {"--config", config, "--record", dir.Path("records"), "--template", "T", "--to", "openid:oA", "--yes"},
      errFile));
  while (child.ReadLine(std::chrono::seconds(20))) {
  }
  run.status = child.Stop();
  run.err = ReadBytes(errFile);
  return run;
}

TEST(PushSettingsRefusal, RefusesWhatIsNoSettingsFile) {
  struct Case {
    const char* what;
    // Builds the thing to pass as --config inside the case's own folder and returns its path.
    std::string (*make)(const TempDir& dir);
    const char* english;
    const char* chinese;
  } cases[] = {
      {"a FIFO",
       [](const TempDir& dir) {
         const std::string path = dir.Path("set.ini");
         // A named pipe with no writer. Opening it for reading would wait for a writer, so the
         // refusal must come from its type alone.
         EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
         return path;
       },
       "it is a FIFO", "命名管道（FIFO）"},
      {"/dev/zero", [](const TempDir&) { return std::string("/dev/zero"); }, "it is a device", "设备文件"},
      {"a folder", [](const TempDir& dir) { return dir.Path(); }, "it is a folder", "文件夹"},
      {"1 MiB and a byte",
       [](const TempDir& dir) { return dir.File("set.ini", "[A]\n" + std::string(1024 * 1024 - 3, ';')); },
       "larger than 1 MiB", "大于 1 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // In the size case the file is the 4 bytes of "[A]\n" plus 1048573 semicolons, 1048577 bytes
    // in all, one past 1 MiB.
    const std::string config = c.make(dir);
    // Set before every English run because the previous case ended with LC_ALL in Chinese.
    setenv("LC_ALL", "C", 1);
    const PushRun english = PushWithConfig(dir, config);
    EXPECT_EQ(english.status, 2);
    EXPECT_NE(english.err.find("tplpush-push: cannot use the settings file " + config + ": "),
              std::string::npos)
        << english.err;
    EXPECT_NE(english.err.find(c.english), std::string::npos) << english.err;
    // The same refusal in Chinese, with a full-width colon after the path.
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    const PushRun chinese = PushWithConfig(dir, config);
    EXPECT_EQ(chinese.status, 2);
    EXPECT_NE(chinese.err.find("tplpush-push: 无法使用设置文件 " + config + "："), std::string::npos)
        << chinese.err;
    EXPECT_NE(chinese.err.find(c.chinese), std::string::npos) << chinese.err;
  }
  // Leaves LC_ALL unset rather than as it was found.
  unsetenv("LC_ALL");
}

}  // namespace
}  // namespace tplpush::test
