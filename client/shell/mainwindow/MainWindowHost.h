#pragma once

// What start-up, login and shutdown need of the main window. The login window's hand-over
// calls showMainWindow() after the first login and initSrvMainWindow() after a re-login;
// ExitApplication uses the other three.

class QWidget;

namespace tavo {

// Loads and shows the main window (once per process, after the first login's hand-over).
// Returns the window.
QWidget* showMainWindow();

// The loaded main window; nullptr before the first hand-over and after it was unloaded.
QWidget* loadedMainWindow();

// After a re-login: the main window starts or skips its online timers by the new session
// state (frmMain::InitSrv). Does nothing while no main window is loaded.
void initSrvMainWindow();

// Shutdown steps that belong to the main window; each does nothing without one.
void removeTrayIcon();
void stopMainWindowTimers();

}  // namespace tavo
