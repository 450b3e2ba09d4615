#pragma once
// Whole-file reading and replacing for small settings files.
#include <optional>
#include <string>
#include <string_view>

namespace tplpush::store {

// The file's bytes; nullopt when it does not exist, cannot be read or is no
// regular file (a FIFO or a device is never opened in a way that waits).
std::optional<std::string> ReadWholeFile(const std::string& path);

// What the permission bits of a replaced file become.
enum class FileAccess {
  kKeep,       // an existing file keeps its bits
  kOwnerOnly,  // 0600 whatever they were: the data holds a secret
};

// Replaces the file's contents with `data`: written to a temporary file in the
// same folder and renamed over the old one, so a failure at any point leaves
// the old file intact. An existing file keeps its permission bits (unless
// `access` says otherwise) and its owner, where allowed; a new one is created
// with permissions 0600. When the folder itself cannot take a temporary file
// but the file is writable, the file is rewritten in place (made 0600 first
// for kOwnerOnly, where allowed). False when nothing could be written.
bool ReplaceFile(const std::string& path, std::string_view data, FileAccess access = FileAccess::kKeep);

}  // namespace tplpush::store
