/*
 * Chooses the locale for Qt's own texts and installs the matching qtbase translation.
 */
#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace tplpush::app {

QLocale QtTextLocale(const QLocale& system) {
  // A locale that names no language falls back to Simplified Chinese for China; any other locale
  // is kept as it is.
  if (system.language() == QLocale::C || system.language() == QLocale::AnyLanguage)
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
  return system;
}

std::unique_ptr<QTranslator> InstallQtTranslations(const QLocale& locale) {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return nullptr;
  // On either failure the unique_ptr deletes the translator, and the caller gets null.
  if (!QCoreApplication::installTranslator(translator.get())) return nullptr;
  return translator;
}

}  // namespace tplpush::app
