/*
 * Turns a fault found by store::CheckSettingsFile into one UTF-8 line in the command's language,
 * or nullopt when the file passes.
 */
#include "push/settings_refusal.h"

#include "store/settings_check.h"
#include "text/encoding.h"

namespace tplpush::push {

namespace {

// The English reasons are written here. The Chinese ones come from store::SettingsFaultReason in
// program text and are converted to UTF-8. kNotRegular falls through to the generic reason.
const char* EnglishReason(store::SettingsFault fault) {
  switch (fault) {
    case store::SettingsFault::kFolder:
      return "it is a folder, not a regular file";
    case store::SettingsFault::kFifo:
      return "it is a FIFO, not a regular file; reading it would wait forever";
    case store::SettingsFault::kDevice:
      return "it is a device, not a regular file; reading it might never end";
    case store::SettingsFault::kSocket:
      return "it is a socket, not a regular file";
    case store::SettingsFault::kNotRegular:
      break;
    case store::SettingsFault::kTooLarge:
      return "it is larger than 1 MiB, not a settings file";
  }
  return "it is not a regular file";
}

}  // namespace

std::optional<std::string> SettingsRefusal(const std::string& path, const Words& words) {
  const std::optional<store::SettingsFault> fault = store::CheckSettingsFile(path);
  if (!fault) return std::nullopt;
  // Both lines name the path and then give the reason after the language's colon.
  if (!words.chinese) return "cannot use the settings file " + path + ": " + EnglishReason(*fault);
  return "无法使用设置文件 " + path + "：" + text::GbkToUtf8(store::SettingsFaultReason(*fault));
}

}  // namespace tplpush::push
