/*
 * Checks that installing the French catalogue on an application changes what
 * QCoreApplication::translate returns, by looking up the same text before and after.
 */
#include "host/qt_translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QFileInfo>

namespace {

// Qt's standard button texts come out in French once the catalogue is in.
TEST(QtFrench, StandardTextsAreTranslated) {
  // Without the catalogue file on disk there is nothing to load, so the test is skipped instead of
  // failing.
  if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_fr.qm"))
    GTEST_SKIP() << "qt6-translations-l10n n'est pas installé";
  int argc = 1;
  char name[] = "host_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Cancel");
  ASSERT_TRUE(jardinor::host::install_qt_french(app));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Annuler");
  EXPECT_EQ(QCoreApplication::translate("QWidgetTextControl", "Select All").toStdString(), "Tout sélectionner");
}

}  // namespace
