#pragma once

// What start-up, login and shutdown need of the main window. The login window's hand-over
// calls showMainWindow() after the first login and initSrvMainWindow() after a re-login;
// ExitApplication uses the other three.

class QWidget;

namespace tavo {

class IClock;

// Loads and shows the main window (once per process, after the first login's hand-over).
// Returns the window. A window prepared ahead is loaded; otherwise one is built first.
QWidget* showMainWindow();

// Builds the main window's widgets and puts the program's pages in, hidden, while the first
// login window waits for input, so the hand-over only loads and shows it. One step per call
// of the event loop, so the login window keeps answering; nothing of it talks to the service
// or starts a timer (that is the load's work). Does nothing once a window exists or is on
// its way.
void prepareMainWindow();

// The window prepared ahead, once its building is done and while it is not loaded yet;
// nullptr otherwise.
QWidget* preparedMainWindow();

// Drops a window prepared ahead that never got loaded (tests start over with it).
void discardPreparedMainWindow();

// The clock the main window and its building ahead go by: the system clock unless a test sets
// another (nullptr: the system clock again).
void SetMainWindowClock(const IClock* clock);

// The loaded main window; nullptr before the first hand-over and after it was unloaded.
QWidget* loadedMainWindow();

// After a re-login: the main window starts or skips its online timers by the new session
// state (frmMain::InitSrv). Does nothing while no main window is loaded.
void initSrvMainWindow();

// Shutdown steps that belong to the main window; each does nothing without one.
void removeTrayIcon();
void stopMainWindowTimers();

}  // namespace tavo
