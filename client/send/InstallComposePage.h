#pragma once

// Puts the compose page into the main window: page 6 of `ctSM`, and the main window's calls
// into it (the text handling at load, the dates, the length label and limit the task panel
// sets, the preview button's state, the keyword check's time limit).

namespace tavo {

class frmMain;

// Call once, after the window is made and before its load (the main window's setup).
void installComposePage(frmMain& window);

}  // namespace tavo
