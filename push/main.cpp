// tplpush-push: a whole push from the command line, for cron and timers.
// See UsageText() for the command line.
#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "push/account_command.h"
#include "push/options.h"
#include "push/push_command.h"
#include "push/words.h"
#include "store/settings_file.h"

namespace {

using namespace tplpush::push;

// A descriptor closed when it goes.
struct Descriptor {
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd;
};

bool AskOnTerminal(const std::string& question) {
  std::cerr << question << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "是";
}

// The first line of standard input, without its line break; read with the
// terminal's echo off when it is a terminal.
std::optional<std::string> ReadSecretLine() {
  const bool terminal = isatty(STDIN_FILENO) == 1;
  termios was{};
  if (terminal && tcgetattr(STDIN_FILENO, &was) == 0) {
    std::cerr << "AppSecret: " << std::flush;
    termios quiet = was;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &was);
    std::cerr << "\n";
  }
  if (!read) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const Words words = WordsOfEnvironment();
  if (argc > 1 && std::string(argv[1]) == "account") {
    AccountCommandIo io{.out = std::cout, .err = std::cerr, .readSecret = ReadSecretLine};
    return RunAccountCommand(std::vector<std::string>(argv + 2, argv + argc), words, io);
  }
  std::string error;
  const std::optional<Options> options =
      ParseOptions(std::vector<std::string>(argv + 1, argv + argc), words, error);
  if (!options) {
    std::cerr << "tplpush-push: " << error << "\n"
              << words("Try 'tplpush-push --help'.\n", "请运行 tplpush-push --help 查看用法。\n");
    return kExitUsage;
  }
  if (options->help) {
    std::cout << UsageText(words);
    return 0;
  }
  if (options->version) {
    std::cout << "tplpush-push " << TPLPUSH_VERSION << "\n";
    return 0;
  }

  Console console{.out = std::cout,
                  .err = std::cerr,
                  .terminal = isatty(STDERR_FILENO) == 1,
                  .canAsk = isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1};
  // Until the first message goes, SIGINT and SIGTERM end the process as
  // usual (nothing has been sent). From then on they are read from a
  // descriptor between replies: the push starts no more messages and ends
  // once those in flight are back.
  Descriptor signals(-1);
  bool stopped = false;
  console.sending = [&] {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    signals.fd = signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
  };
  console.stopRequested = [&] {
    signalfd_siginfo info{};
    while (signals.fd >= 0 && ::read(signals.fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      stopped = true;
    return stopped;
  };
  console.confirm = AskOnTerminal;
  // A settings write that cannot be done (the token kept for the next run)
  // leaves the file as it was and is said once.
  bool toldUnsaved = false;
  tplpush::store::SettingsFile::SetWriteFailedHandler([&](const std::string& path) {
    if (std::exchange(toldUnsaved, true)) return;
    std::cerr << "tplpush-push: " << words("cannot save the settings: ", "无法保存设置：") << path
              << words(" cannot be written; it stays as it was\n", " 不能写入，它保持原样\n");
  });
  const int status = RunPushCommand(*options, words, console);
  tplpush::store::SettingsFile::SetWriteFailedHandler({});
  return status;
}
