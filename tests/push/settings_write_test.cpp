// tplpush-push with a set.ini it can read but not replace (a read-only file
// system as root, a folder without write permission otherwise): the push
// goes on, set.ini stays byte for byte as it was, and that the token could
// not be kept is said once, not once per key.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "store/settings_file.h"
#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sandbox_fixture.h"
#include "tests/support/temp_dir.h"

namespace tplpush::test {
namespace {

constexpr char kTemplateId[] = "Sbx1QmT5q0x2mBf8rWkR4nJcH7yLpDeZ3aVgUo9iK6s";

// Counts occurrences of `part` in `text`. Each search resumes one byte after the last hit, so
// overlapping occurrences count: "aa" in "aaa" gives 2.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(PushSettingsWrite, AFolderThatCannotBeWrittenIsSaidOnceAndLeftAlone) {
  SandboxProcess sandbox;
  ASSERT_TRUE(sandbox.StartTls()) << sandbox.Error();
  TempDir dir;
  // As root a permission bit would not stop writes, so root gets a tmpfs mounted over the folder
  // and later remounted read-only. Other users get the folder's write bit removed.
  const bool root = ::geteuid() == 0;
  const std::string folder = dir.Path("settings");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // Without the mount, root would be testing a writable folder, so the test is skipped instead.
  if (root && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string path = folder + "/set.ini";
  using store::SettingsFile;
  // The settings are written while the folder is still writable. ASSERT stops the test if any
  // write fails, since the byte comparison at the end would then mean nothing.
  ASSERT_TRUE(SettingsFile::WriteAt(path, "Server", "api", sandbox.BaseUrl()));
  ASSERT_TRUE(SettingsFile::WriteAt(path, "Server", "relay", sandbox.BaseUrl()));
  ASSERT_TRUE(SettingsFile::WriteAt(path, "Server", "ca", sandbox.CaFile()));
  ASSERT_TRUE(SettingsFile::WriteAt(path, "Appid", "appid", sandbox.AppId()));
  ASSERT_TRUE(SettingsFile::WriteSecretAt(path, "Secret", "secret", sandbox.AppSecret()));
  // Snapshot of set.ini as bytes, compared at the end with what is there after the run.
  const std::string before = ReadBytes(path);
  if (root) {
    // Remounts in place as read-only: set.ini stays readable, but nothing in the folder can be
    // created or replaced.
    ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  } else {
    // Mode 0500 keeps read and search but drops write, so set.ini can be read but no file beside
    // it can be made or renamed into place.
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
  }

  setenv("LC_ALL", "C", 1);
  ChildProcess child;
  const std::string errFile = dir.Path("stderr.txt");
  ASSERT_TRUE(child.Start(TPLPUSH_PUSH_PROGRAM,
                          {"--config", path, "--record", dir.Path("records"), "--template", kTemplateId,
                           "--set", "first=Hi", "--to", "all", "--dry-run"},
                          errFile));
  // Reads standard output until ReadLine yields nothing, waiting up to 60 seconds per line.
  while (child.ReadLine(std::chrono::seconds(60))) {
  }
  const int status = child.Stop();
  unsetenv("LC_ALL");
  const std::string err = ReadBytes(errFile);
  const std::string after = ReadBytes(path);
  // The folder is made writable again only after set.ini has been read, and before the checks.
  if (root) {
    ::umount2(folder.c_str(), MNT_DETACH);
  } else {
    ::chmod(folder.c_str(), 0700);
  }
  EXPECT_EQ(status, 0) << err;
  // The message must appear exactly once, however many settings the run tried to save.
  EXPECT_EQ(Count(err, "cannot save the settings: " + path + " cannot be written"), 1u) << err;
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace tplpush::test
