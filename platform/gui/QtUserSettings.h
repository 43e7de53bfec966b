#pragma once

namespace tavo {

// Qt keeps a few things per user in settings of its own (the file dialogs' history of folders,
// their view and sidebar). Points those at the program's config folder, beside its settings
// store, so a run writes nothing per user outside that folder. Call at start-up, before the
// first file dialog; the program's own settings (a file named outright) are not affected.
void KeepQtSettingsInConfigFolder();

}  // namespace tavo
