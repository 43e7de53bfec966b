#pragma once

// The programs speak Chinese whatever the system's language: Qt's own texts (the standard
// dialogs, their overwrite question, colour and font pickers, the standard buttons) and
// everything Qt words through the locale (calendars, month and day names, the file types, sizes
// and dates the file dialogs show).

#include <QLocale>

class QTranslator;

namespace tavo {

// Chinese (China), the interface's locale.
QLocale ChineseLocale();

// Makes the interface's locale the application's default one, and has the file dialogs Qt
// draws itself word their sizes and dates in it too. Call at start-up, once the application
// object is made and before the first window.
void UseChineseLocale();

// Loads Qt's catalogue of its base widgets for the interface's locale, with the few texts of
// the file dialogs it leaves in English, and installs it on the application, once per
// application object; returns it (owned by the application). Null when the catalogue is not
// on this computer: the program then goes on with Qt's English texts.
QTranslator* InstallQtTranslations();

}  // namespace tavo
