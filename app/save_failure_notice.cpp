#include "app/save_failure_notice.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/qt_text.h"
#include "app/settings_file.h"
#include "app/window_ops.h"

namespace tplpush::app {

namespace {

Text NoticeText(const std::string& path) {
  const QString text = QStringLiteral(
                           "无法保存设置：%1 不能写入。\n本次运行照常工作，"
                           "但 token 和模板列表不会保留到下次启动。")
                           .arg(QFile::decodeName(QByteArray::fromStdString(path)));
  return ToText(text);
}

}  // namespace

void InstallSaveFailureNotice(MainWindow& window) {
  auto shown = std::make_shared<bool>(false);
  SettingsFile::SetWriteFailedHandler(
      [target = QPointer<MainWindow>(&window), shown](const std::string& path) {
        if (*shown || target.isNull()) return;
        *shown = true;
        QWidget* at = QApplication::focusWidget();
        if (at == nullptr || at->window() != target.data()) at = target.data();
        ShowBalloon(at, NoticeText(path));
      });
}

}  // namespace tplpush::app
