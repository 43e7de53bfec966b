#pragma once

// Puts the pending and timed lists into the main window (records tabs 3 and 2 with their
// commands) and fills the slots of the lists' loads and releases and of the send timer's tick.

namespace tavo {

class frmMain;

// Call once, after the window is made and before its load (the main window's setup).
void installSchedulePages(frmMain& window);

}  // namespace tavo
