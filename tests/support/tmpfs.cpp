/*
 * Mounts a tmpfs for the life of a Tmpfs object and fills a folder until file creation or writing
 * fails.
 */
#include "tests/support/tmpfs.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <fstream>

namespace tplpush::test {

Tmpfs::Tmpfs(const std::string& at, const std::string& options) : at_(at) {
  ::mkdir(at.c_str(), 0700);
  // mkdir's result is ignored, so an existing folder is fine; `options` are passed to the kernel
  // as the mount data.
  mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

Tmpfs::~Tmpfs() {
  if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

bool Tmpfs::MakeReadOnly() const {
  return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void UseUpInodes(const std::string& folder) {
  for (int i = 0; i < 100000; ++i) {
    std::ofstream out(folder + "/inode" + std::to_string(i));
    // Stops at the first file that cannot be created, or after 100000 files.
    if (!out) return;
  }
}

void UseUpSpace(const std::string& folder) {
  std::ofstream out(folder + "/filler", std::ios::binary);
  const std::string block(4096, 'x');
  for (int i = 0; i < 100000 && out; ++i) {
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    // Flushing after each 4096-byte block makes a full disk show on the stream right away; the
    // loop stops after at most 100000 blocks.
    out.flush();
  }
}

}  // namespace tplpush::test
