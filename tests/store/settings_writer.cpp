// A helper for the tests: one of several programs writing the same set.ini
// at once. For the given milliseconds it writes key NAME-0, NAME-1, ... into
// the shared section "模板列表" and key k0, k1, ... into the section NAME, each
// with its number as value, then prints "WRITTEN FAILED" (how many of each).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/settings_file.h"
#include "text/literal.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: settings_writer SET.INI NAME MILLISECONDS\n", stderr);
    return 2;
  }
  using tplpush::store::SettingsFile;
  const std::string path = argv[1];
  const std::string name = argv[2];
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atol(argv[3]));
  const tplpush::Text shared = tplpush::text::Literal("模板列表");
  long written = 0;
  long failed = 0;
  while (std::chrono::steady_clock::now() < until) {
    const std::string number = std::to_string(written);
    const bool ok = SettingsFile::WriteAt(path, shared, name + "-" + number, number) &&
                    SettingsFile::WriteAt(path, name, "k" + number, number);
    if (!ok) ++failed;
    ++written;
  }
  std::printf("%ld %ld\n", written, failed);
  return 0;
}
