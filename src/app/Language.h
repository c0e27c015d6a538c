#pragma once

#include <QLocale>

class QCoreApplication;

namespace tolvane {

// The program speaks Chinese whatever the system's language: on a system set
// to another language its own dialogs (buttons, file dialogs) would otherwise
// mix English into Chinese texts. A Chinese system locale (zh_TW, zh_HK …) is
// kept; `TOLVANE_LOCALE` (e.g. "en_US") lets a user choose otherwise.
QLocale ChooseProgramLocale(const QLocale& system, const QString& chosen);

// Makes `locale` the default and loads Qt's own translations for it (the
// message box buttons, the file dialogs). False when they are not installed;
// the program still works, with the toolkit's English texts.
bool UseProgramLocale(QCoreApplication& app, const QLocale& locale);

}  // namespace tolvane
