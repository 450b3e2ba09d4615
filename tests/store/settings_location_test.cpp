// Where set.ini goes: beside the executable or in the user's configuration
// folder, and the private folders made for it.
#include "store/settings_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"

namespace tplpush::store {
namespace {

using test::ModeOf;
using test::TempDir;

// Sets an environment variable for the length of a scope, then puts it back.
class ScopedEnv {
 public:
  // The old value is saved before anything changes; a null value unsets the variable instead of
  // setting it.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // A variable that had no value before is unset again rather than left set to an empty string.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Copying is refused so that each variable is put back exactly once.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  // Empty means the variable was unset, which is not the same as set to "".
  std::optional<std::string> old_;
};

// The path is computed from the two values passed in, so the environment is left alone.
TEST(UserSettingsPath, FollowsTheBaseDirectoryRules) {
  struct Case {
    const char* xdgConfigHome;
    const char* home;
    const char* expected;
  };
  // Trailing slashes on the configuration folder are dropped. A relative or empty configuration
  // folder counts as unset and falls back to the home folder's ".config". A relative or empty home
  // with no configuration folder gives "", meaning no path.
  const Case cases[] = {
      {"/cfg", "/home/a", "/cfg/tplpush/set.ini"},
      {"/cfg/", "/home/a", "/cfg/tplpush/set.ini"},
      {"/cfg//", "/home/a", "/cfg/tplpush/set.ini"},
      {"/", "/home/a", "/tplpush/set.ini"},
      {"relative/cfg", "/home/a", "/home/a/.config/tplpush/set.ini"},
      {"", "/home/a", "/home/a/.config/tplpush/set.ini"},
      {nullptr, "/home/a", "/home/a/.config/tplpush/set.ini"},
      {nullptr, "/home/a/", "/home/a/.config/tplpush/set.ini"},
      {"/配置", "/home/a", "/配置/tplpush/set.ini"},
      {nullptr, "relative", ""},
      {nullptr, "", ""},
      {nullptr, nullptr, ""},
      {"/cfg", nullptr, "/cfg/tplpush/set.ini"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UserSettingsPath(c.xdgConfigHome, c.home), c.expected)
        << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)") << " | " << (c.home ? c.home : "(unset)");
  }
}

// With both variables unset, the overload that reads the environment still returns an absolute
// path under the account's home.
TEST(UserSettingsPath, HomeMissingFallsBackToTheAccountsHome) {
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  const std::string path = UserSettingsPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(path.ends_with("/.config/tplpush/set.ini")) << path;
}

// The executable's folder in each state it can be found in; the user's
// configuration folder is a scratch folder.
TEST(SettingsPathFor, BesideTheExecutableOnlyWhenItsFolderHoldsOrTakesTheFile) {
  struct Case {
    const char* name;
    bool folderExists;
    bool holdsFile;
    bool readOnly;
    bool beside;
  };
  // The file goes beside the executable when that folder can be written or already holds set.ini,
  // even if it is read-only. Otherwise, and when the folder is missing, it goes under the
  // configuration folder.
  const Case cases[] = {
      {"writable folder", true, false, false, true},
      {"writable folder with set.ini", true, true, false, true},
      {"read-only folder with set.ini", true, true, true, true},
      {"read-only folder", true, false, true, false},
      {"missing folder", false, false, false, false},
  };
  const bool root = ::geteuid() == 0;
  for (const Case& c : cases) {
    // Permission bits do not stop the superuser: a read-only folder is one
    // only for other accounts.
    if (c.readOnly && root) continue;
    TempDir scratch;
    const std::string exe = scratch.Path("bin");
    const std::string config = scratch.Path("config");
    // The configuration folder points into the scratch folder, so the fallback never lands in the
    // real user's folder.
    ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
    if (c.folderExists) std::filesystem::create_directory(exe);
    if (c.holdsFile) scratch.File("bin/set.ini", "[Token]\r\n");
    // The folder is made read-only for the check and put back to 0755 after it.
    if (c.readOnly) ::chmod(exe.c_str(), 0555);
    const std::string expected = c.beside ? exe + "/set.ini" : config + "/tplpush/set.ini";
    EXPECT_EQ(SettingsPathFor(exe), expected) << c.name;
    ::chmod(exe.c_str(), 0755);
  }
}

TEST(MakePrivateFolders, CreatesOnlyWhatIsMissingForItsOwnerAlone) {
  TempDir scratch;
  const std::string shared = scratch.Path("shared");
  // The mode is set explicitly so the later check does not depend on the umask.
  std::filesystem::create_directory(shared);
  ::chmod(shared.c_str(), 0755);

  // Every missing part of the path is made with mode 0700, while the folder that already exists
  // keeps 0755.
  ASSERT_TRUE(MakePrivateFolders(shared + "/config/tplpush"));
  EXPECT_EQ(ModeOf(shared), 0755u) << "an existing folder keeps its mode";
  EXPECT_EQ(ModeOf(shared + "/config"), 0700u);
  EXPECT_EQ(ModeOf(shared + "/config/tplpush"), 0700u);

  EXPECT_TRUE(MakePrivateFolders(shared + "/config/tplpush")) << "already there";
  // Doubled and trailing slashes do not make empty parts, and the folders are still made private.
  EXPECT_TRUE(MakePrivateFolders(shared + "//double//slash/")) << "repeated slashes";
  EXPECT_EQ(ModeOf(shared + "/double/slash"), 0700u);

  const std::string file = scratch.File("file", "x");
  // A path that is a plain file, a path below one, and an empty path all fail.
  EXPECT_FALSE(MakePrivateFolders(file));
  EXPECT_FALSE(MakePrivateFolders(file + "/below"));
  EXPECT_FALSE(MakePrivateFolders(""));
}

}  // namespace
}  // namespace tplpush::store
