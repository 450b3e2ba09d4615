// Private temporary folders for tests, removed with everything in them.
#pragma once

#include <string>

namespace tplpush::test {

// A fresh private folder under TMPDIR (or /tmp); "" on failure.
std::string MakeTempDir(const std::string& prefix = "tplpush-test");

// Removes a folder and everything below it.
void RemoveTree(const std::string& path);

// A temporary folder that lives as long as the object.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "tplpush-test") : path_(MakeTempDir(prefix)) {}
  ~TempDir() { RemoveTree(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // The path of `name` inside the folder.
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  // Writes `content` to `name` inside the folder and returns its path.
  std::string File(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

}  // namespace tplpush::test
