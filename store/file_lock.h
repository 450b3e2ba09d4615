#pragma once
// The advisory lock that programs hold while they read, change and replace a
// settings file, so that none of them loses what another wrote in between:
// flock on ".NAME.lock" in the file's folder, a file made (owner only) on
// first use and then left there. Only programs that take it are held back.
#include <optional>
#include <string>

#include "store/fd.h"

namespace tplpush::store {

class FileLock {
 public:
  // Waits until the lock of the file at `path` (a path as ReplacedPath gives
  // it) is this process's; nullopt when the lock file can be neither opened
  // nor made (the folder cannot be written, no inode is left).
  static std::optional<FileLock> Take(const std::string& path);

  // The lock file's path for the file at `path`.
  static std::string LockPath(const std::string& path);

 private:
  explicit FileLock(Fd fd) : fd_(std::move(fd)) {}
  Fd fd_;  // closing it releases the lock
};

}  // namespace tplpush::store
