#pragma once
// Qt's own texts (the standard buttons of message boxes, the file dialog)
// in the user's language: Qt's translations "qtbase" for the locale, Chinese
// where the locale names no language (LANG and LC_ALL unset, C or POSIX),
// as the window itself speaks Chinese.
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace tplpush::app {

// The locale Qt's texts follow, given the system's.
QLocale QtTextLocale(const QLocale& system);

// Loads Qt's translations for `locale` from where Qt keeps them
// (QLibraryInfo::TranslationsPath) and installs them into the application,
// for as long as the translator lives; null when none are installed for it,
// and Qt's texts stay English.
std::unique_ptr<QTranslator> InstallQtTranslations(const QLocale& locale);

}  // namespace tplpush::app
