/*
 * Takes an exclusive flock on a hidden lock file beside a given file and waits until it is
 * granted. The returned FileLock owns the descriptor, so the lock lasts as long as that object.
 */
#include "store/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace tplpush::store {

std::string FileLock::LockPath(const std::string& path) {
  // "a/set.ini" gives "a/.set.ini.lock"; a path without a slash gives ".set.ini.lock".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "." + path + ".lock";
  return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".lock";
}

std::optional<FileLock> FileLock::Take(const std::string& path) {
  const std::string lockPath = LockPath(path);
  // Never through a link someone put in its place.
  Fd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR));
  // The lock file exists but is not writable by us; flock also locks through a read-only
  // descriptor.
  if (!fd.ok() && errno == EACCES) fd = Fd(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.ok()) return std::nullopt;
  // A signal interrupts the wait; any other error gives up.
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return FileLock(std::move(fd));
}

}  // namespace tplpush::store
