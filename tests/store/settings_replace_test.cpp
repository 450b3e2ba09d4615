// set.ini is only ever replaced whole: a write that cannot be done (a folder
// that cannot be written, no inode, no space) leaves it byte for byte and is
// told; two programs writing it at once lose nothing of each other's; a
// symbolic link stays a link and its target is replaced in its own folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "store/ini_file.h"
#include "store/settings_file.h"
#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs.h"
#include "text/literal.h"

namespace tplpush::store {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::Tmpfs;
using test::UseUpInodes;
using test::UseUpSpace;

// Names are sorted so that comparisons do not depend on the order the folder is read in.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SettingsReplace, AWriteThatCannotBeDoneLeavesTheFileAsItWasAndIsTold) {
  struct Case {
    const char* what;
    // Each tmpfs limit leaves room for set.ini but not for a bigger replacement: 16 inodes in one
    // case, 64 KiB in the other.
    const char* mountOptions;           // a tmpfs as root; nullptr: a plain folder
    // The folder is filled only after set.ini is written, so the first writes succeed.
    void (*useUp)(const std::string&);  // after set.ini is there
    bool readOnly;
  } cases[] = {
      {"a folder that cannot be written", "size=1m", nullptr, true},
      {"no free inode", "size=1m,nr_inodes=16", UseUpInodes, false},
      {"no free space", "size=64k", UseUpSpace, false},
  };
  const bool root = ::geteuid() == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string folder = dir.Path();
    std::unique_ptr<Tmpfs> tmpfs;
    // As root, every case runs on its own tmpfs; if mounting fails, the whole test is skipped.
    if (root) {
      folder = dir.Path("mnt");
      tmpfs = std::make_unique<Tmpfs>(folder, c.mountOptions);
      if (!tmpfs->Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    } else if (!c.readOnly) {
      continue;  // a full disk takes a tmpfs, and mounting one takes root
    }
    const std::string path = folder + "/set.ini";
    ASSERT_TRUE(SettingsFile::WriteAt(path, "Server", "relay", "http://127.0.0.1:8765"));
    // The Chinese section and key and the secret give the file content whose exact bytes must
    // survive.
    ASSERT_TRUE(SettingsFile::WriteAt(path, text::Literal("模板列表"), text::Literal("订单通知"), "ID-1"));
    ASSERT_TRUE(SettingsFile::WriteSecretAt(path, "Token", "token", "old-token"));
    const std::string before = ReadBytes(path);
    const std::vector<std::string> entries = Entries(folder);
    if (c.useUp) c.useUp(folder);
    if (c.readOnly) {
      // Permission bits do not stop root, so the tmpfs is remounted read-only instead.
      if (root) {
        ASSERT_TRUE(tmpfs->MakeReadOnly());
      } else {
        ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
      }
    }
    std::vector<std::string> told;
    SettingsFile::SetWriteFailedHandler([&told](const std::string& failed) { told.push_back(failed); });
    // A 5000-byte token needs more room than the full file system has left.
    EXPECT_FALSE(SettingsFile::WriteSecretAt(path, "Token", "token", std::string(5000, 't')));
    EXPECT_FALSE(SettingsFile::WriteAt(path, "Window", "width", "800"));
    SettingsFile::SetWriteFailedHandler({});
    EXPECT_EQ(ReadBytes(path), before);
    // Each failed write calls the handler once with the path it could not write.
    EXPECT_EQ(told, std::vector<std::string>(2, path));
    std::vector<std::string> after = Entries(folder);
    // The files the fill-up helpers made are left out, so any other new entry would be a leftover
    // temporary file.
    std::erase_if(after,
                  [](const std::string& name) { return name.starts_with("inode") || name == "filler"; });
    EXPECT_EQ(after, entries);  // no temporary file left behind
    // Write permission is restored after a non-root case.
    if (c.readOnly && !root) ::chmod(folder.c_str(), 0700);
  }
}

TEST(SettingsReplace, TwoProgramsWritingAtOnceLoseNothing) {
  TempDir dir;
  const std::string path = dir.Path("set.ini");
  ASSERT_TRUE(SettingsFile::WriteAt(path, "Server", "relay", "http://127.0.0.1:8765"));
  const std::vector<std::string> names = {"window", "push"};
  std::vector<test::ChildProcess> writers(names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    ASSERT_TRUE(writers[i].Start(TPLPUSH_SETTINGS_WRITER, {path, names[i], "2000"}));
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    // A writer's first line holds two numbers: pairs written, then writes failed.
    const std::optional<std::string> line = writers[i].ReadLine(std::chrono::seconds(120));
    ASSERT_TRUE(line);
    // The rest of the writer's output is drained before it is stopped.
    while (writers[i].ReadLine(std::chrono::seconds(30))) {
    }
    EXPECT_EQ(writers[i].Stop(), 0);
    std::istringstream counts(*line);
    long written = 0;
    // failed starts at -1, so a line without a second number fails the check.
    long failed = -1;
    counts >> written >> failed;
    EXPECT_GT(written, 0);
    std::cout << names[i] << " wrote " << written << " pairs of keys\n";
    EXPECT_EQ(failed, 0);
    // Every pair must be present: key "name-k" in the 模板列表 section and key "kk" in the section
    // named after the writer, both with the value k.
    for (long k = 0; k < written; ++k) {
      const std::string number = std::to_string(k);
      ASSERT_EQ(IniRead(path, text::Literal("模板列表"), names[i] + "-" + number), number);
      ASSERT_EQ(IniRead(path, names[i], "k" + number), number);
    }
  }
  // The value written before the writers started is still there.
  EXPECT_EQ(IniRead(path, "Server", "relay"), "http://127.0.0.1:8765");
}

TEST(SettingsReplace, ALinkStaysALinkAndItsTargetIsReplacedInItsOwnFolder) {
  struct Case {
    const char* what;
    bool targetThere;
    bool relative;
  } cases[] = {
      {"a link to a file elsewhere", true, false},
      {"a relative link", true, true},
      {"a link whose target is not there yet", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string linkFolder = dir.Path("link");
    const std::string targetFolder = dir.Path("real");
    ASSERT_EQ(::mkdir(linkFolder.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(targetFolder.c_str(), 0700), 0);
    const std::string target = targetFolder + "/my.ini";
    if (c.targetThere) test::WriteBytes(target, "; kept\n[A]\nk=1\n");
    const std::string link = linkFolder + "/set.ini";
    // A relative target is resolved from the link's folder, so "../real/my.ini" reaches the same
    // file.
    ASSERT_EQ(::symlink(c.relative ? "../real/my.ini" : target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(SettingsFile::WriteAt(link, "A", "k", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // The comment line and the rest of the target are kept; a target that was absent is created
    // with only the new key.
    EXPECT_EQ(ReadBytes(target), c.targetThere ? "; kept\n[A]\nk=2\n" : "[A]\nk=2\n");
    EXPECT_EQ(SettingsFile::ReadAt(link, "A", "k"), "2");
    // The link's folder holds only the link: no temporary file was made there.
    EXPECT_EQ(Entries(linkFolder), std::vector<std::string>{"set.ini"});
    // The lock file sits beside the target, in the target's own folder.
    EXPECT_EQ(Entries(targetFolder), (std::vector<std::string>{".my.ini.lock", "my.ini"}));
  }
}

}  // namespace
}  // namespace tplpush::store
