#pragma once

// Qt's own Chinese texts: the standard dialogs (file dialogs, their overwrite question,
// colour and font pickers) and the standard buttons speak the interface's language.

class QTranslator;

namespace tavo {

// Loads Qt's Chinese catalogue of its base widgets and installs it on the application, once
// per application object; returns it (owned by the application). Null when the catalogue is
// not on this computer: the program then goes on with Qt's English texts.
QTranslator* InstallQtTranslations();

}  // namespace tavo
