// Test-only driver for the installed tplpush, loaded into it with LD_PRELOAD
// by scripts/check-package; never installed. Once the window is up it does
// what an administrator would, reports what the window then shows on
// standard output as "name=value" lines, and closes the window:
//
//   TPLPUSH_DRIVE_APPID, TPLPUSH_DRIVE_SECRET  typed into the two boxes,
//                                              then 更新token is clicked
//   TPLPUSH_DRIVE_PICK                         (optional) the template title
//                                              picked from the combo box
//   TPLPUSH_DRIVE_SCREENSHOT                   (optional) a PNG file that gets
//                                              the screen after the click
//
// Lines: "token=" (the token box), "templates=" (the combo's items, "|"
// between them), "balloon=" (the balloon shown after the click, if any),
// "id=" (the template ID box after the pick), then "done".
//
// It also keeps the process on this machine: host names other than localhost
// do not resolve and connections go to loopback addresses only, so the
// tool's built-in platform address is never reached.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool IsLoopback(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
    return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
  }
  return true;  // local sockets
}

bool IsLocalName(const char* node) {
  if (std::strcmp(node, "localhost") == 0) return true;
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, node, &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return inet_pton(AF_INET6, node, &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

void Report(const char* name, const QString& value) {
  std::printf("%s=%s\n", name, value.toUtf8().constData());
  std::fflush(stdout);
}

QString Env(const char* name) { return qEnvironmentVariable(name); }

QWidget* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->findChild<QPushButton*>(QStringLiteral("按钮_获取token"))) return w;
  }
  return nullptr;
}

template <class T>
T* Control(QWidget* window, const char16_t* name) {
  T* control = window->findChild<T*>(QString::fromUtf16(name));
  if (control == nullptr) {
    Report("missing", QString::fromUtf16(name));
    std::_Exit(3);
  }
  return control;
}

// The text of the balloon the window shows (a window of its own named
// "balloon"), "" when none is shown.
QString BalloonText() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* label = qobject_cast<QLabel*>(w);
    if (label != nullptr && label->isVisible() && label->objectName() == QStringLiteral("balloon"))
      return label->text();
  }
  return {};
}

// Picks `title` with the keyboard, as a user choosing an item does: each key
// raises the combo box's "item picked" event.
bool Pick(QComboBox* combo, const QString& title) {
  const int index = combo->findText(title);
  if (index < 0) return false;
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
  return combo->currentIndex() == index;
}

void Drive() {
  QWidget* window = MainWindow();
  if (window == nullptr) {
    QTimer::singleShot(50, Drive);
    return;
  }
  // As the user's first click would: the window comes to the front first.
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window)) Report("inactive", QStringLiteral("window"));
  Control<QLineEdit>(window, u"编辑框_appid")->setText(Env("TPLPUSH_DRIVE_APPID"));
  Control<QLineEdit>(window, u"编辑框_AppSecret")->setText(Env("TPLPUSH_DRIVE_SECRET"));
  QTest::mouseClick(Control<QPushButton>(window, u"按钮_获取token"), Qt::LeftButton);

  Report("token", Control<QPlainTextEdit>(window, u"编辑框_token")->toPlainText());
  auto* combo = Control<QComboBox>(window, u"组合框_模板");
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  Report("templates", items.join(QLatin1Char('|')));
  Report("balloon", BalloonText());
  if (const QString shot = Env("TPLPUSH_DRIVE_SCREENSHOT"); !shot.isEmpty()) {
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(shot, "PNG");
  }

  const QString pick = Env("TPLPUSH_DRIVE_PICK");
  if (!pick.isEmpty()) {
    if (!Pick(combo, pick)) Report("unpicked", pick);
    Report("id", Control<QLineEdit>(window, u"编辑框_模板ID")->text());
  }
  std::printf("done\n");
  std::fflush(stdout);
  window->close();
}

void Start() { QTimer::singleShot(0, Drive); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
  using Fn = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "getaddrinfo"));
  if (node != nullptr && !IsLocalName(node)) return EAI_NONAME;
  return real(node, service, hints, result);
}

extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
  using Fn = int (*)(int, const sockaddr*, socklen_t);
  static const auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "connect"));
  if (address != nullptr && !IsLoopback(address)) {
    errno = ENETUNREACH;
    return -1;
  }
  return real(fd, address, length);
}
