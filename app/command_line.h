#pragma once
// The program's command line: --help and --version answer and end the run;
// one file of followers (CSV or .xlsx) may be named, for the window to
// import once it opens; anything else the program does not know ends the
// run as a usage error. Qt's own
// options (-platform, -style, ...) pass, for QApplication to take. Read
// before any window or QApplication exists, so --help works without a display.
#include <QStringList>
#include <string>

namespace tplpush::app {

struct CommandLineOutcome {
  bool openWindow = true;  // false: print the texts below and exit with exitCode
  int exitCode = 0;        // 0 for --help and --version, 2 for a usage error
  std::string standardOutput{};
  std::string standardError{};
  // The file of followers to import, as the file system names it; "" for none.
  std::string followerFile{};
};

// `arguments` as the program got them, the program's name first.
CommandLineOutcome ReadCommandLine(const QStringList& arguments);

// The exit code of a usage error, as command-line tools give it.
constexpr int kUsageError = 2;

}  // namespace tplpush::app
