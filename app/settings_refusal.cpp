/*
 * Turns a fault found by the settings-file check into the window's refusal text, and reports it on
 * standard error and in a blocking critical message box before the window reads the file.
 */
#include "app/settings_refusal.h"

#include <QFile>
#include <QMessageBox>
#include <cstdio>
#include <optional>

#include "app/qt_text.h"
#include "store/settings_check.h"

namespace tplpush::app {

QString SettingsRefusalText(const std::string& path) {
  const std::optional<store::SettingsFault> fault = store::CheckSettingsFile(path);
  // No fault gives empty text, which SettingsFileUsable takes as usable.
  if (!fault) return {};
  return QStringLiteral(u"无法使用设置文件 %1：%2。\n请删除它或换成普通的设置文件，再启动 tplpush。")
      .arg(QFile::decodeName(QByteArray::fromStdString(path)), ToQString(store::SettingsFaultReason(*fault)));
}

bool SettingsFileUsable(const std::string& path) {
  const QString text = SettingsRefusalText(path);
  if (text.isEmpty()) return true;
  std::fputs(("tplpush: " + text.toStdString() + "\n").c_str(), stderr);
  std::fflush(stderr);
  QMessageBox box(QMessageBox::Critical, QStringLiteral("tplpush"), text, QMessageBox::Ok);
  box.setObjectName(QStringLiteral("设置文件不可用"));
  box.exec();
  return false;
}

}  // namespace tplpush::app
