#pragma once

// Puts the compose page into the main window: page 6 of `ctSM`, and the main window's calls
// into it (the text handling at load, the dates, the length label and limit the task panel
// sets, the preview button's state, the keyword check's time limit).

#include "client/send/ComposeController.h"

#include <memory>

namespace tavo {

class MainController;
class frmMain;

// The compose page's controller over deps, tied to the main window's send timer: the preview's
// send holds the send tick while it runs, and the send button's early refusals switch the
// timer on.
std::unique_ptr<ComposeController> makeComposeController(ComposeController::Deps deps, MainController& main);

// Call once, after the window is made and before its load (the main window's setup).
void installComposePage(frmMain& window);

}  // namespace tavo
