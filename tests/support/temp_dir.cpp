/*
 * Creates private temporary folders with mkdtemp and removes them after first restoring the
 * owner's access to each folder, so read-only folders can be deleted too. TempDir::File writes one
 * file into such a folder.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace tplpush::test {

std::string MakeTempDir(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  // mkdtemp replaces the XXXXXX in the buffer itself and creates the folder owner-only.
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// Folders a test made read-only are opened up again first, so that nothing
// is left behind.
void RemoveTree(const std::string& path) {
  namespace fs = std::filesystem;
  if (path.empty()) return;
  std::error_code ignored;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  // The root is opened first so it can be listed, and each folder is opened before increment
  // descends into it; errors are ignored throughout.
  for (auto it = fs::recursive_directory_iterator(path, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path, ignored);
}

std::string TempDir::File(const std::string& name, const std::string& content) const {
  const std::string path = Path(name);
  // Write errors are not checked, and the path is returned either way.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  return path;
}

}  // namespace tplpush::test
