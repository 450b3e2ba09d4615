// A tmpfs mounted for the length of a test, and the ways to fill one up: a
// disk that is full, one with no free inode, one that is read-only. Mounting
// takes root (or CAP_SYS_ADMIN); Mounted() says whether it worked, so that a
// test can skip where it cannot.
#pragma once

#include <string>

namespace tplpush::test {

class Tmpfs {
 public:
  // Mounts a tmpfs with `options` ("size=64k", "nr_inodes=16", ...) at
  // `at`, made (owner only) when missing.
  Tmpfs(const std::string& at, const std::string& options);
  // Unmounts it, lazily: a file still open there keeps it alive unseen.
  ~Tmpfs();
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Path() const { return at_; }
  // Remounts it read-only: no one, root included, can write there then.
  bool MakeReadOnly() const;

 private:
  std::string at_;
  bool mounted_ = false;
};

// Empty files in `folder` until no inode is left.
void UseUpInodes(const std::string& folder);

// One file in `folder` that grows until no space is left.
void UseUpSpace(const std::string& folder);

}  // namespace tplpush::test
