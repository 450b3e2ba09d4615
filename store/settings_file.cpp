/*
 * Finds and writes the settings file the window uses. Paths are worked out anew on each call:
 * BasePath picks a folder from the executable's location through SettingsPathFor, and Path maps
 * that to the current account's file, so a write made after an account switch lands in the new
 * account's file. Reads go straight to IniRead. Every write goes through WriteTo, which first
 * creates the missing folders owner-only and reports a failed IniWrite to the write-failed
 * handler; WriteSecretAt then also makes the file private. Both handlers are function-local
 * statics shared by the whole process and start empty until a setter fills them.
 */
#include "store/settings_file.h"

#include <unistd.h>

#include <utility>
#include <vector>

#include "store/accounts.h"
#include "store/ini_file.h"
#include "store/private_file.h"
#include "store/settings_location.h"

namespace tplpush::store {

namespace {

// The folder of the running executable, as the kernel names it.
std::string ExecutableFolder() {
  std::vector<char> buffer(4096);
  // readlink does not NUL-terminate, so `n` is the only measure of the name's length.
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // A result that fills the whole buffer may be cut short, so it is treated like a failure and the
  // current folder is used.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return ".";
  std::string exe(buffer.data(), static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/opt/tp/bin/tplpush" gives "/opt/tp/bin"; an executable at the root, "/tplpush", gives "", so
  // SettingsPathFor then builds "/set.ini".
  return slash == 0 ? std::string() : exe.substr(0, slash);
}

// Created on first use and empty until SetWriteFailedHandler fills it; callers test it before
// calling, so an empty handler means nobody is told.
SettingsFile::WriteFailedHandler& WriteFailed() {
  static SettingsFile::WriteFailedHandler handler;
  return handler;
}

SettingsFile::NotPrivateHandler& NotPrivate() {
  static SettingsFile::NotPrivateHandler handler;
  return handler;
}

// Unlike ExecutableFolder, a file at the root gives "/" here, because MakePrivateFolders treats ""
// as a failure: "/set.ini" gives "/", and "set.ini" gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::string SettingsFile::BasePath() { return SettingsPathFor(ExecutableFolder()); }

std::string SettingsFile::Path() { return CurrentSettingsPath(BasePath()); }

Text SettingsFile::Read(const Text& section, const Text& key) { return ReadAt(Path(), section, key); }

Text SettingsFile::ReadAt(const std::string& path, const Text& section, const Text& key) {
  return IniRead(path, section, key);
}

namespace {

bool WriteTo(const std::string& path, const Text& section, const Text& key, const Text& value,
             FileAccess access) {
  // The result is not checked: when the folders cannot be made, IniWrite fails next and that
  // failure is what gets reported.
  MakePrivateFolders(FolderOf(path));
  if (IniWrite(path, section, key, value, access)) return true;
  // A write refused because the section or key cannot be a name is not a file problem, so the
  // handler stays silent for it.
  if (WriteFailed() && IniNamesStorable(section, key)) WriteFailed()(path);
  return false;
}

}  // namespace

bool SettingsFile::Write(const Text& section, const Text& key, const Text& value) {
  return WriteAt(Path(), section, key, value);
}

bool SettingsFile::WriteAt(const std::string& path, const Text& section, const Text& key, const Text& value) {
  return WriteTo(path, section, key, value, FileAccess::kKeep);
}

bool SettingsFile::WriteSecret(const Text& section, const Text& key, const Text& value) {
  return WriteSecretAt(Path(), section, key, value);
}

bool SettingsFile::WriteSecretAt(const std::string& path, const Text& section, const Text& key,
                                 const Text& value) {
  // A failed write returns here, so the not-private handler is told only after a value really was
  // written.
  if (!WriteTo(path, section, key, value, FileAccess::kOwnerOnly)) return false;
  // The value stays written even when the file cannot be made private; the call still returns
  // true.
  if (!MakeFilePrivate(path) && NotPrivate()) NotPrivate()(path);
  return true;
}

void SettingsFile::SetWriteFailedHandler(WriteFailedHandler handler) { WriteFailed() = std::move(handler); }

void SettingsFile::SetNotPrivateHandler(NotPrivateHandler handler) { NotPrivate() = std::move(handler); }

}  // namespace tplpush::store
