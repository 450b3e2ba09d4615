#include "store/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tplpush::store {

namespace {

// Owns a file descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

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

// A symbolic link is followed, so that replacing the file keeps the link.
std::string ResolveTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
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

bool RewriteInPlace(const std::string& path, std::string_view data, FileAccess access) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (!fd.ok()) return false;
  // Best effort: the caller checks the bits afterwards and says when they stay open.
  if (access == FileAccess::kOwnerOnly) static_cast<void>(::fchmod(fd.get(), S_IRUSR | S_IWUSR));
  if (!WriteAll(fd.get(), data)) return false;
  return fd.Close();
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

bool ReplaceFile(const std::string& path, std::string_view data, FileAccess access) {
  const std::string target = ResolveTarget(path);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return false;

  std::string tempName = FolderOf(target) + "/." + NameOf(target) + ".XXXXXX";
  Fd fd(::mkostemp(tempName.data(), O_CLOEXEC));
  if (!fd.ok()) {
    return exists && ::access(target.c_str(), W_OK) == 0 && RewriteInPlace(target, data, access);
  }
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
  if (ok && ::rename(tempName.c_str(), target.c_str()) == 0) return true;
  ::unlink(tempName.c_str());
  return false;
}

}  // namespace tplpush::store
