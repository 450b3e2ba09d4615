/*
 * Decides at start-up whether this process becomes the window for its settings folder or hands its
 * work to the window already running there. ClaimWindow decides under a file lock beside the
 * socket, returning either an exit code and message for SayClaim or a listening server that
 * ServeWindow later wires to the window.
 */
#include "app/single_window.h"

#include <QFile>
#include <QLocalServer>
#include <QMessageBox>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/application.h"
#include "app/hand_over_client.h"
#include "app/window_socket_place.h"
#include "store/file_lock.h"

namespace tplpush::app {
namespace {

QString Named(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace

WindowClaim ClaimWindow(const std::string& settingsPath, const std::string& followerFile,
                        std::chrono::milliseconds answerTime) {
  HandOver handOver;
  if (!followerFile.empty()) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(followerFile, error);
    // An absolute, normalized path lets a window running in another folder open the file; e.g.
    // "./a/../b.xlsx" from /home/u becomes /home/u/b.xlsx. On error the name is sent as given.
    handOver.file = error ? followerFile : absolute.lexically_normal().string();
  }
  WindowClaim claim;
  const std::optional<std::string> socketPath = WindowSocketPath(settingsPath);
  // With no socket place or no lock the claim stays empty, so the window starts with no server and
  // runs on its own.
  if (!socketPath) return claim;
  const std::optional<store::FileLock> lock = store::FileLock::Take(*socketPath);
  if (!lock) return claim;

  // The lock stays held until return, so a second start cannot probe or listen while this one
  // does.
  switch (HandOverToWindow(*socketPath, handOver, answerTime)) {
    case HandOverResult::kTaken:
      claim.exitCode = 0;
      return claim;
    case HandOverResult::kNoAnswer:
      claim.exitCode = 1;
      claim.said =
          QStringLiteral(u"已有一个 tplpush 窗口在使用设置文件夹 %1，但它没有应答%2。")
              .arg(Named(CanonicalSettingsFolder(settingsPath)),
                   handOver.file.empty() ? QString()
                                         : QStringLiteral(u"，文件 %1 未能交给它").arg(Named(handOver.file)));
      return claim;
    case HandOverResult::kNoWindow:
      break;
  }
  // Nothing answers there: whatever a killed window left goes.
  QLocalServer::removeServer(QString::fromStdString(*socketPath));
  claim.server = HandOverServer::Listen(*socketPath);
  return claim;
}

void SayClaim(const WindowClaim& claim) {
  if (claim.said.isEmpty()) return;
  std::fputs(("tplpush: " + claim.said.toStdString() + "\n").c_str(), stderr);
  std::fflush(stderr);
  // Only a nonzero exit code gets a message box; a message with code 0 or no code goes to standard
  // error alone.
  if (claim.exitCode.value_or(0) == 0) return;
  QMessageBox box(QMessageBox::Warning, QStringLiteral("tplpush"), claim.said, QMessageBox::Ok);
  box.setObjectName(QStringLiteral("窗口没有应答"));
  box.exec();
}

void BringToFront(QWidget& window) {
  window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  window.activateWindow();
}

void ServeWindow(HandOverServer& server, QWidget& window, std::function<void(const std::string&)> importFile,
                 const Application& application) {
  // The lambdas keep references, so the window and application must outlive the server's serving.
  server.Serve({.raise = [&window] { BringToFront(window); },
                .importFile = std::move(importFile),
                .busy = [&application] { return application.InsideAHandler(); }});
}

}  // namespace tplpush::app
