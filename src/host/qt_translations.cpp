/*
 * Tries each folder in turn and stops at the first whose qtbase catalogue both loads and installs.
 * The application object must already exist.
 */
#include "host/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace jardinor::host {

bool install_qt_french(QCoreApplication& app) {
  const QStringList folders = {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
  const QLocale french(QLocale::French, QLocale::Niger);
  for (const QString& folder : folders) {
    // The application owns the translator, so an installed one lives as long as it does; a
    // rejected one is deleted below.
    auto* translator = new QTranslator(&app);
    if (translator->load(french, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
        QCoreApplication::installTranslator(translator))
      return true;
    delete translator;
  }
  return false;
}

}  // namespace jardinor::host
