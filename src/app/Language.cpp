/*
 * Decides which locale the program runs in and installs the toolkit's own translations for it. The
 * caller picks a locale with ChooseProgramLocale, then passes the result to UseProgramLocale.
 */
#include "app/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tolvane {

QLocale ChooseProgramLocale(const QLocale& system, const QString& chosen) {
  // A non-blank choice wins, trimmed, even over a Chinese system locale.
  if (!chosen.trimmed().isEmpty()) return QLocale(chosen.trimmed());
  if (system.language() == QLocale::Chinese) return system;
  return QLocale(QLocale::Chinese, QLocale::China);
}

bool UseProgramLocale(QCoreApplication& app, const QLocale& locale) {
  QLocale::setDefault(locale);
  auto* translator = new QTranslator(&app);
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace tolvane
