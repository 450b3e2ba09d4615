/*
 * Parses the arguments with QCommandLineParser into a CommandLineOutcome. Help and version produce
 * printable text and no window. Parse errors and extra arguments produce a usage error with exit
 * code kUsageError, and one positional argument becomes the follower file. Qt's own options are
 * registered as hidden options, so the parser accepts them instead of failing.
 */
#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>

#include "store/settings_file.h"

#ifndef TPLPUSH_VERSION
#error "TPLPUSH_VERSION names the program's version"
#endif

namespace tplpush::app {

namespace {

// The options that QGuiApplication and QApplication take from the command
// line themselves; accepted here and left in place for them.
void AddQtOptions(QCommandLineParser& parser) {
  // Qt options that read a following value: each is registered as taking one, so that value is not
  // mistaken for FILE.
  const char* const withValue[] = {"platform",        "platformpluginpath", "platformtheme", "plugin",
                                   "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
                                   "display",         "geometry",           "style",         "stylesheet",
                                   "qmljsdebugger"};
  const char* const flags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
  for (const char* name : withValue) {
    QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  for (const char* name : flags) {
    QCommandLineOption option(QString::fromLatin1(name));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
}

// The help text, with the settings path inserted from store::SettingsFile::BasePath when it is
// called.
std::string UsageText() {
  std::string text =
      "Usage: tplpush [-h | --help] [-v | --version] [FILE]\n"
      "\n"
      "tplpush opens the window of a tool for the administrator of a WeChat official\n"
      "account: it gets access tokens through a token relay, lists the account's\n"
      "followers and message templates, and sends template messages to one follower\n"
      "or to every ticked follower.\n"
      "\n"
      "FILE, a list of followers (CSV in UTF-8 or GB18030, or .xlsx) whose first row\n"
      "names the columns, one of them \"openid\", is imported when the window opens.\n"
      "With a window already open on the same settings folder, FILE goes to that\n"
      "window, which comes to the front and imports it, and no second window opens.\n"
      "\n"
      "Options:\n"
      "  -h, --help     show this help and exit\n"
      "  -v, --version  show the version and exit\n"
      "Qt's own options (-platform, -style, ...) are passed on to Qt.\n"
      "\n"
      "Settings: ";
  text += store::SettingsFile::BasePath();
  text +=
      "\n"
      "  set.ini beside the executable when that folder holds one or can be written,\n"
      "  otherwise $XDG_CONFIG_HOME/tplpush/set.ini (~/.config/tplpush/set.ini).\n"
      "  It is the account 默认; another account NAME keeps its own set.ini in\n"
      "  账号/NAME/ beside it, and the window opens on the account used last.\n"
      "\n"
      "Manual: man tplpush\n";
  return text;
}

// A bad command line gives no window, exit code 2, and a message on standard error that names the
// problem and points to --help.
CommandLineOutcome UsageError(const QString& what) {
  return {
      .openWindow = false,
      .exitCode = kUsageError,
      .standardError = "tplpush: " + what.toStdString() + "\nTry 'tplpush --help' for more information.\n"};
}

}  // namespace

CommandLineOutcome ReadCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  // Qt's options are single-dash words ("-platform"): read as long options.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  AddQtOptions(parser);
  parser.addPositionalArgument(QStringLiteral("FILE"), QString(), QStringLiteral("[FILE]"));
  // parse, unlike process, returns instead of printing and exiting, so its errors become an
  // outcome for the caller to print.
  if (!parser.parse(arguments)) return UsageError(parser.errorText());
  // --help-all is answered with the same text as --help.
  if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")))
    return {.openWindow = false, .standardOutput = UsageText()};
  // The version is joined to the text at compile time, so TPLPUSH_VERSION must be a string
  // literal.
  if (parser.isSet(version)) return {.openWindow = false, .standardOutput = "tplpush " TPLPUSH_VERSION "\n"};
  const QStringList files = parser.positionalArguments();
  // Only one file is accepted, and the error names the second argument: for example 'tplpush a.csv
  // b.csv' reports 'b.csv'.
  if (files.size() > 1) return UsageError(QStringLiteral("Unexpected argument '%1'.").arg(files.at(1)));
  // With no file, the default outcome opens the window with nothing to import.
  if (files.isEmpty()) return {};
  // QFile::encodeName gives the name in the file system's encoding rather than as Qt text.
  return {.followerFile = QFile::encodeName(files.constFirst()).toStdString()};
}

}  // namespace tplpush::app
