/*
 * Hooks the settings store's two failure callbacks to balloons on the main window: one for a write
 * that fails and one for a file that cannot be made owner-only. Each handler made by OnceAtFocus
 * has its own shown flag, so each notice appears at most once per install. Each handler holds the
 * window through a QPointer, so it goes quiet once the window is destroyed.
 */
#include "app/save_failure_notice.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/qt_text.h"
#include "app/window_ops.h"
#include "store/settings_file.h"

namespace tplpush::app {

namespace {

Text NoticeText(const std::string& path) {
  const QString text = QStringLiteral(
                           "无法保存设置：%1 不能写入。\n本次运行照常工作，"
                           "但 token 和模板列表不会保留到下次启动。")
                           .arg(QFile::decodeName(QByteArray::fromStdString(path)));
  return ToText(text);
}

Text NotPrivateText(const std::string& path) {
  const QString text =
      QStringLiteral(
          "无法把设置文件设为仅本人可读写：%1\n"
          "它或它所在的文件夹对其他用户开放，其中的 AppSecret 和 token 可能被他人读取或替换。"
          "本次运行照常工作。")
          .arg(QFile::decodeName(QByteArray::fromStdString(path)));
  return ToText(text);
}

// A handler that shows `text(path)` once, at the control whose click wrote.
std::function<void(const std::string&)> OnceAtFocus(MainWindow& window, Text (*text)(const std::string&)) {
  // Shared so that every copy the store keeps of the handler sees the same flag.
  auto shown = std::make_shared<bool>(false);
  return [target = QPointer<MainWindow>(&window), shown, text](const std::string& path) {
    if (*shown || target.isNull()) return;
    *shown = true;
    QWidget* at = QApplication::focusWidget();
    // A focused control in another window, or no focus at all, falls back to the window itself.
    if (at == nullptr || at->window() != target.data()) at = target.data();
    ShowBalloon(at, text(path));
  };
}

}  // namespace

void InstallSaveFailureNotice(MainWindow& window) {
  store::SettingsFile::SetWriteFailedHandler(OnceAtFocus(window, NoticeText));
  store::SettingsFile::SetNotPrivateHandler(OnceAtFocus(window, NotPrivateText));
}

}  // namespace tplpush::app
