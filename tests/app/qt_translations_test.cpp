// Qt's own texts in the user's language: the locale they follow, and the
// standard buttons of a message box and of the file dialog in Chinese once
// Qt's Chinese translations are loaded.
#include "app/qt_translations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>

namespace tplpush::app {
namespace {

// C, POSIX and C.UTF-8 name no language, so QtTextLocale gives zh_CN for them. A locale that names
// a language is kept as it is, even another Chinese one such as zh_TW.
TEST(QtTexts, FollowTheLocaleAndAreChineseWhereItNamesNoLanguage) {
  const struct {
    QLocale system;
    const char* follows;
  } cases[] = {
      {QLocale::c(), "zh_CN"},
      {QLocale(QStringLiteral("POSIX")), "zh_CN"},
      {QLocale(QStringLiteral("C.UTF-8")), "zh_CN"},
      {QLocale(QStringLiteral("en_US")), "en_US"},
      {QLocale(QStringLiteral("zh_TW")), "zh_TW"},
      {QLocale(QStringLiteral("de_DE")), "de_DE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.system.name().toStdString());
    EXPECT_EQ(QtTextLocale(c.system).name().toStdString(), c.follows);
  }
}

TEST(QtTexts, StandardButtonsReadChinese) {
  const QString catalog =
      QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
  // The Chinese texts come from this catalogue in Qt's translations path, so without it the test
  // is skipped rather than failed.
  if (!QFile::exists(catalog))
    GTEST_SKIP() << "Qt's Chinese translations are not installed (no " << catalog.toStdString()
                 << "; Debian: qt6-translations-l10n)";
  {
    // Before installing, a message box must still read English; otherwise the checks below would
    // prove nothing. The braces destroy this box first.
    QMessageBox english(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                        QMessageBox::Ok | QMessageBox::Cancel);
    ASSERT_EQ(english.button(QMessageBox::Cancel)->text().toStdString(), "Cancel") << "translated already";
  }
  // The returned translator stays installed while this unique_ptr lives, for the rest of the test.
  const std::unique_ptr<QTranslator> translator = InstallQtTranslations(QtTextLocale(QLocale::c()));
  ASSERT_NE(translator, nullptr);

  QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text().toStdString(), "取消");
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().toStdString(), "是(&Y)");

  QFileDialog files;
  // Without a native dialog, the file dialog is built from Qt widgets, so its QDialogButtonBox can
  // be found as a child.
  files.setOption(QFileDialog::DontUseNativeDialog);
  const auto* buttons = files.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().toStdString(), "取消");
  EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text().toStdString(), "打开(&O)");
}

}  // namespace
}  // namespace tplpush::app
