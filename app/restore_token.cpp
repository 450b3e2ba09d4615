#include "app/restore_token.h"

#include <sys/stat.h>

#include <string>

#include "app/main_window.h"
#include "app/settings_file.h"
#include "app/window_ops.h"
#include "text/encoding.h"

namespace tplpush::app {

namespace {

constexpr double kTokenLifetimeSeconds = 7200;

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

void RestoreSavedToken(MainWindow& window) { RestoreSavedTokenAt(window, LocalNow()); }

void RestoreSavedTokenAt(MainWindow& window, const DateTime& now) {
  if (!FileExists(SettingsFile::Path())) return;
  const DateTime saved =
      ParseDateTimeText(SettingsFile::Read(text::Utf16ToGbk(u"token更新"), text::Utf16ToGbk(u"更新时间")));
  const auto elapsed = static_cast<double>(SecondsBetween(saved, now));
  if (elapsed - kTokenLifetimeSeconds > 0.0000001) return;
  WriteEdit(window.编辑框_token, SettingsFile::Read("Token", "token"));
}

}  // namespace tplpush::app
