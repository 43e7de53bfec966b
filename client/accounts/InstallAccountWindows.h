#pragma once

// Joins the account windows to the main window: 帐户管理 opens the account window (and from
// it the add-account and quota windows), 修改密码 the change-password window, 帐单查询 the
// monthly bill window. Each command makes a fresh window.

namespace tavo {

class frmMain;

// Call once, after the window is made and before its load (the main window's setup).
void installAccountWindows(frmMain& window);

}  // namespace tavo
