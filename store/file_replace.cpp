#include "store/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "store/fd.h"

namespace tplpush::store {

namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Flushes the folder itself, so that a rename into it is on the disk.
void SyncFolder(const std::string& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.ok()) static_cast<void>(::fsync(fd.get()));
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // Only a regular file is opened: a FIFO would wait for a writer and a
  // device may never end. Non-blocking, in case one took its place between
  // the two looks.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.ok()) return std::nullopt;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string data;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return data;
}

std::string ReplacedPath(const std::string& path) {
  std::string target = path;
  // As many links as the kernel follows in one path.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
    const ssize_t n = ::readlink(target.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return target;
    std::string next(buffer.data(), static_cast<std::size_t>(n));
    target = next.front() == '/' ? next : FolderOf(target) + "/" + next;
  }
  return target;
}

bool ReplaceFile(const std::string& path, std::string_view data, FileAccess access) {
  const std::string target = ReplacedPath(path);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return false;

  std::string tempName = FolderOf(target) + "/." + NameOf(target) + ".XXXXXX";
  Fd fd(::mkostemp(tempName.data(), O_CLOEXEC));
  if (!fd.ok()) return false;  // no inode, no permission: the file stays as it is
  mode_t mode = (exists && access == FileAccess::kKeep) ? (old.st_mode & 07777) : (S_IRUSR | S_IWUSR);
  if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
      ::fchown(fd.get(), old.st_uid, old.st_gid) != 0 && old.st_gid != ::getegid()) {
    // The owner could not be kept (that takes the right to give files away):
    // the group bits of the old file must not open the new one to our group.
    mode &= ~static_cast<mode_t>(S_IRWXG);
  }
  bool ok = WriteAll(fd.get(), data) && ::fchmod(fd.get(), mode) == 0;
  ok = ok && ::fsync(fd.get()) == 0;
  ok = fd.Close() && ok;
  if (ok && ::rename(tempName.c_str(), target.c_str()) == 0) {
    SyncFolder(FolderOf(target));
    return true;
  }
  ::unlink(tempName.c_str());
  return false;
}

}  // namespace tplpush::store
