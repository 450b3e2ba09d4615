// The settings file at a path given by the caller (a command's --config):
// reads and writes go there and nowhere else, and a secret leaves the file
// private as it does at the usual place.
#include "store/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace tplpush::store {
namespace {

TEST(SettingsFileAtTest, ReadsAndWritesTheGivenFileOnly) {
  test::TempDir dir;
  const std::string path = dir.Path("sub/other.ini");
  EXPECT_EQ(SettingsFile::ReadAt(path, "Server", "api"), "");
  ASSERT_TRUE(SettingsFile::WriteAt(path, "Server", "api", "https://127.0.0.1:1"));
  ASSERT_TRUE(SettingsFile::WriteSecretAt(path, "Secret", "secret", "s3cret"));
  EXPECT_EQ(SettingsFile::ReadAt(path, "Server", "api"), "https://127.0.0.1:1");
  EXPECT_EQ(SettingsFile::ReadAt(path, "Secret", "secret"), "s3cret");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The usual file (beside this test's executable) got none of it.
  EXPECT_NE(SettingsFile::Path(), path);
  EXPECT_NE(SettingsFile::Read("Secret", "secret"), "s3cret");
}

TEST(SettingsFileAtTest, AFailedWriteTellsTheHandlerThePath) {
  test::TempDir dir;
  const std::string blocker = dir.File("file", "");
  const std::string path = blocker + "/set.ini";  // below a plain file: cannot be made
  std::string told;
  SettingsFile::SetWriteFailedHandler([&](const std::string& failed) { told = failed; });
  EXPECT_FALSE(SettingsFile::WriteAt(path, "Server", "api", "x"));
  SettingsFile::SetWriteFailedHandler({});
  EXPECT_EQ(told, path);
}

}  // namespace
}  // namespace tplpush::store
