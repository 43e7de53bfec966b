#pragma once

namespace tavo {

class frmMain;

// Joins the card page "名片管理" to the main window: its load and release, the directory
// commands 301-305 and the card commands of menu 400 that work on membership.
void installAddressBook(frmMain& window);

}  // namespace tavo
