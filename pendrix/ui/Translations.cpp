// Qt's Russian translations.
#include "ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool LoadQtTranslations(QCoreApplication& app) {
  // The translator is owned by the application, so a loaded one lives as long as the application;
  // a failed one is deleted at once and never installed.
  auto* translator = new QTranslator(&app);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  // Tries file names built from the locale, such as qtbase_ru, in Qt's own translations folder.
  if (!translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}
