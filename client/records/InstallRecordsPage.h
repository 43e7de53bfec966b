#pragma once

// Puts the send-record pages into the main window: records tab 0 (batches and their
// records) and tab 4 (the query), the resend behind both, the record viewer, and the main
// window's calls into them (loading and clearing the lists, resetting the query, copying a
// batch's text, the archive before the history purge and the command that opens it).

namespace tavo {

class frmMain;

// Call once, after the window is made and before its load (the main window's setup).
void installRecordsPage(frmMain& window);

}  // namespace tavo
