#pragma once
// Whole-file reading and replacing for small settings files.
#include <optional>
#include <string>
#include <string_view>

namespace tplpush::store {

// The file's bytes; nullopt when it does not exist, cannot be read or is no
// regular file (a FIFO or a device is never opened in a way that waits).
std::optional<std::string> ReadWholeFile(const std::string& path);

// The file that replacing `path` replaces: a symbolic link is followed (also
// one whose target does not exist yet), so that the link stays a link and
// its target is replaced in the target's own folder.
std::string ReplacedPath(const std::string& path);

// What the permission bits of a replaced file become.
enum class FileAccess {
  kKeep,       // an existing file keeps its bits
  kOwnerOnly,  // 0600 whatever they were: the data holds a secret
};

// Replaces the file's contents with `data`: written to a temporary file in the
// same folder, flushed to the disk and renamed over the old one, so a failure
// at any point (no space, no inode, no permission) leaves the old file as it
// was, byte for byte; the file is never rewritten in place. A symbolic link
// is followed (see ReplacedPath). An existing file keeps its permission bits
// (unless `access` says otherwise) and its owner, where allowed; a new one is
// created with permissions 0600. False when the file could not be replaced.
bool ReplaceFile(const std::string& path, std::string_view data, FileAccess access = FileAccess::kKeep);

}  // namespace tplpush::store
