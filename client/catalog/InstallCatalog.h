#pragma once

namespace tavo {

class frmMain;

// Joins the phrase library to the main window: the window "日常用语" of the tools menu, the
// phrase page with its commands, and the phrase picker of the compose windows.
void installCatalog(frmMain& window);

}  // namespace tavo
