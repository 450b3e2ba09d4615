/*
 * Keeps set.ini beside the running executable, finding that folder on each call, and hands reads
 * and writes to the INI helpers with that path.
 */
#include "app/settings_file.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <vector>

#include "app/ini_file.h"

namespace tplpush::app {

namespace {

std::string ExecutableFolder() {
  if (QCoreApplication::instance() != nullptr) {
    return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
  }
  // Before the application object exists, the /proc/self/exe link is read; readlink does not
  // null-terminate, hence the length n, and a result filling the buffer may be cut, so "." is
  // used.
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return ".";
  std::string exe(buffer.data(), static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string() : exe.substr(0, slash);
}

}  // namespace

std::string SettingsFile::Path() { return ExecutableFolder() + "/set.ini"; }

Text SettingsFile::Read(const Text& section, const Text& key) {
  return IniRead(Path(), section, key);
}

bool SettingsFile::Write(const Text& section, const Text& key, const Text& value) {
  return IniWrite(Path(), section, key, value);
}

}  // namespace tplpush::app
