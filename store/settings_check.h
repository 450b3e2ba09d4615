#pragma once
// Whether a settings file can be read at all, asked before a program starts
// on it: a FIFO would hold its reader forever, a device such as /dev/zero
// never ends, and a file of more than a mebibyte is no settings file. Asking
// opens nothing.
#include <cstdint>
#include <optional>
#include <string>

#include "text/types.h"

namespace tplpush::store {

inline constexpr std::uintmax_t kSettingsFileMaxBytes = 1024 * 1024;

enum class SettingsFault {
  kFolder,
  kFifo,
  kDevice,
  kSocket,
  kNotRegular,  // any other kind of file
  kTooLarge,    // a regular file of more than kSettingsFileMaxBytes
};

// What keeps the file at `path` from being read as settings; nullopt when it
// is a regular file of at most kSettingsFileMaxBytes (a symbolic link is
// followed to its target) or when nothing is there (the file is created on
// the first write).
std::optional<SettingsFault> CheckSettingsFile(const std::string& path);

// Why, in Chinese (program text), to follow the file's path.
Text SettingsFaultReason(SettingsFault fault);

}  // namespace tplpush::store
