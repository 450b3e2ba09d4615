/*
 * Tells from a single stat, without opening the file, whether a settings path can be read, and
 * gives the reason for a refusal in Chinese.
 */
#include "store/settings_check.h"

#include <sys/stat.h>

#include "text/literal.h"

namespace tplpush::store {

std::optional<SettingsFault> CheckSettingsFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;  // not there, or not reachable: reads as empty
  // The kinds are tested in this order so that each gets its own reason; anything else that is not
  // regular falls to kNotRegular.
  if (S_ISDIR(st.st_mode)) return SettingsFault::kFolder;
  if (S_ISFIFO(st.st_mode)) return SettingsFault::kFifo;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return SettingsFault::kDevice;
  if (S_ISSOCK(st.st_mode)) return SettingsFault::kSocket;
  if (!S_ISREG(st.st_mode)) return SettingsFault::kNotRegular;
  // The size limit applies only to regular files, because every other kind has returned above.
  if (static_cast<std::uintmax_t>(st.st_size) > kSettingsFileMaxBytes) return SettingsFault::kTooLarge;
  return std::nullopt;
}

Text SettingsFaultReason(SettingsFault fault) {
  switch (fault) {
    case SettingsFault::kFolder:
      return text::Literal("它是文件夹，不是普通文件");
    case SettingsFault::kFifo:
      return text::Literal("它是命名管道（FIFO），不是普通文件，读取它会一直等待");
    case SettingsFault::kDevice:
      return text::Literal("它是设备文件，不是普通文件，读取它可能永不结束");
    case SettingsFault::kSocket:
      return text::Literal("它是套接字，不是普通文件");
    case SettingsFault::kNotRegular:
      return text::Literal("它不是普通文件");
    case SettingsFault::kTooLarge:
      return text::Literal("它大于 1 MiB，不是设置文件");
  }
  // Reached only for a value outside the enumerators, since each enumerator returns inside the
  // switch.
  return text::Literal("它不是普通文件");
}

}  // namespace tplpush::store
