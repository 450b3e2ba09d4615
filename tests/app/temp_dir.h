/*
 * Makes a uniquely named folder under the system temp directory for a test and removes it, with
 * everything inside, when the object goes out of scope; File joins a name onto that folder.
 */
#pragma once
// A fresh folder under /tmp, removed with everything in it at the end.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tplpush::app::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tplpush-app-XXXXXX").string();
    // path_ is set only when mkdtemp succeeds in filling in the XXXXXX.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    // Gives the owner full rights first, so that remove_all can enter and empty folders that a
    // test left unreadable or unwritable.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace tplpush::app::testing
