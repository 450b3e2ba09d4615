/*
 * Tightens the permissions of a file that holds secrets. FilePrivate forces the file's mode to
 * 0600, FolderPrivate strips the group and other write bits from its folder when the user owns
 * that folder, and MakeFilePrivate runs both.
 */
#include "store/private_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tplpush::store {

namespace {

constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;
constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool FilePrivate(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Masking with 07777 keeps the setuid, setgid and sticky bits in view, so only exactly 0600
  // passes; after chmod the mode is read again to confirm it.
  if ((st.st_mode & 07777) == kOwnerReadWrite) return true;
  if (::chmod(path.c_str(), kOwnerReadWrite) != 0) return false;
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) == kOwnerReadWrite;
}

bool FolderPrivate(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // A folder nobody else can write passes whoever owns it. Otherwise only its owner changes it,
  // keeping every bit except the two write bits.
  if ((st.st_mode & kOthersWrite) == 0) return true;
  if (st.st_uid != ::geteuid()) return false;
  return ::chmod(folder.c_str(), (st.st_mode & 07777) & ~kOthersWrite) == 0;
}

}  // namespace

bool MakeFilePrivate(const std::string& path) {
  // Both results are computed before they are combined, so the folder is still handled when the
  // file fails.
  const bool file = FilePrivate(path);
  const bool folder = FolderPrivate(FolderOf(path));
  return file && folder;
}

}  // namespace tplpush::store
