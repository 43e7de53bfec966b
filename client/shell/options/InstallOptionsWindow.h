#pragma once

// Joins the options window to the main window: its command 选项 opens a fresh window each
// time, and the window's 设置 button reaches the birthday settings through the main window.

namespace tavo {

class frmMain;

// Call once, after the window is made and before its load (the main window's setup).
void installOptionsWindow(frmMain& window);

}  // namespace tavo
