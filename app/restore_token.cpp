/*
 * Looks in set.ini for the time the token was last updated and, when that time lies no more than
 * the token lifetime before now, writes the saved token into the window's token edit box.
 */
#include "app/restore_token.h"

#include <sys/stat.h>

#include <string>

#include "app/main_window.h"
#include "app/window_ops.h"
#include "store/settings_file.h"
#include "text/encoding.h"

namespace tplpush::app {

namespace {

constexpr double kTokenLifetimeSeconds = 7200;

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

void RestoreSavedToken(MainWindow& window) { RestoreSavedTokenAt(window, store::LocalNow()); }

void RestoreSavedTokenAt(MainWindow& window, const store::DateTime& now) {
  // With no settings file, nothing is read at all.
  if (!FileExists(store::SettingsFile::Path())) return;
  const store::DateTime saved = store::ParseDateTimeText(
      store::SettingsFile::Read(text::Utf16ToGbk(u"token更新"), text::Utf16ToGbk(u"更新时间")));
  const auto elapsed = static_cast<double>(store::SecondsBetween(saved, now));
  // Restores when elapsed is at most 7200 s; 7201 s returns. A save time in the future gives a
  // negative elapsed and still restores.
  if (elapsed - kTokenLifetimeSeconds > 0.0000001) return;
  WriteEdit(window.编辑框_token, store::SettingsFile::Read("Token", "token"));
}

}  // namespace tplpush::app
