#pragma once
// The permission bits of a file or folder, for tests that check what a
// program left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace tplpush::test {

// The permission bits (07777) of `path`; a test failure and 0 when there is
// nothing to stat.
inline mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    ADD_FAILURE() << "cannot stat " << path;
    return 0;
  }
  return st.st_mode & 07777;
}

}  // namespace tplpush::test
