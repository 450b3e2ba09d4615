// Settings files that cannot be read are refused before anything opens them,
// and the INI layer itself never waits on a FIFO or reads a device.
#include "store/settings_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "store/ini_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace tplpush::store {
namespace {

using test::TempDir;
using test::WriteBytes;

// Each path as a test makes it in `dir`.
struct FileCase {
  const char* what;
  std::string (*make)(const TempDir& dir);
  std::optional<SettingsFault> fault;
};

std::string Fifo(const TempDir& dir) {
  const std::string path = dir.Path("set.ini");
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  return path;
}

std::string Link(const TempDir& dir, const std::string& target) {
  const std::string path = dir.Path("set.ini");
  EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  return path;
}

const FileCase kCases[] = {
    {"a FIFO", Fifo, SettingsFault::kFifo},
    {"/dev/zero", [](const TempDir&) { return std::string("/dev/zero"); }, SettingsFault::kDevice},
    {"a link to /dev/zero", [](const TempDir& dir) { return Link(dir, "/dev/zero"); },
     SettingsFault::kDevice},
    {"a folder", [](const TempDir& dir) { return dir.Path(); }, SettingsFault::kFolder},
    {"1 MiB and a byte",
     [](const TempDir& dir) { return dir.File("set.ini", "[A]\n" + std::string(1024 * 1024 - 3, ';')); },
     SettingsFault::kTooLarge},
    {"1 MiB exactly",
     [](const TempDir& dir) { return dir.File("set.ini", "[A]\n" + std::string(1024 * 1024 - 4, ';')); },
     std::nullopt},
    {"a link to a FIFO",
     [](const TempDir& dir) {
       const std::string fifo = dir.Path("pipe");
       EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
       return Link(dir, fifo);
     },
     SettingsFault::kFifo},
    {"a link to a regular file",
     [](const TempDir& dir) { return Link(dir, dir.File("real.ini", "[A]\nk=v\n")); }, std::nullopt},
    {"nothing there", [](const TempDir& dir) { return dir.Path("set.ini"); }, std::nullopt},
};

TEST(SettingsCheck, RefusesWhatIsNoSettingsFile) {
  for (const FileCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = c.make(dir);
    EXPECT_EQ(CheckSettingsFile(path), c.fault);
    if (c.fault) {
      EXPECT_FALSE(SettingsFaultReason(*c.fault).empty());
    }
  }
  EXPECT_NE(text::GbkToUtf8(SettingsFaultReason(SettingsFault::kFifo)).find("FIFO"), std::string::npos);
  EXPECT_NE(text::GbkToUtf8(SettingsFaultReason(SettingsFault::kTooLarge)).find("1 MiB"), std::string::npos);
}

// Reading and writing a settings file that is a FIFO or a device returns at
// once (run apart, so that a wait fails the test instead of hanging it).
TEST(SettingsCheck, TheIniLayerNeverWaitsOnAFifoOrReadsADevice) {
  TempDir dir;
  const std::string fifo = Fifo(dir);
  auto done = std::async(std::launch::async, [&] {
    const bool read = IniRead(fifo, "A", "k").empty() && IniRead("/dev/zero", "A", "k").empty();
    const bool refused = !IniWrite(fifo, "A", "k", "v") && !IniWrite("/dev/zero", "A", "k", "v");
    return read && refused;
  });
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Unblock the reader so the process can end.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    FAIL() << "reading or writing a FIFO waited";
  }
  EXPECT_TRUE(done.get());
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));  // never replaced by a regular file
}

}  // namespace
}  // namespace tplpush::store
