#pragma once

// The client's one shutdown sequence.

namespace tavo {

class IClock;

// Marks the program as ending (gExiting), hides every window and the tray icon
// (HideForQuit), forgets the birthday marks of other days (settings section "Bt": every key
// but today's), stops the main window's timers, logs the session off the service when online
// and not offline (at most once per process), runs every store-free wait whose store is free
// (RunStoreWaitsNow), releases the local store and unloads every window, the main window
// excepted when keepMain is set (the main window's own unload). Every step passes over its
// own failure; nothing is reported.
void ExitApplication(bool keepMain) noexcept;
// The same with a given clock for "today".
void ExitApplication(bool keepMain, const IClock& clock) noexcept;

// The user has confirmed the quit: every window and the tray icon go at once, while the work
// under way unwinds (a request on a silent service may take its whole time-out) and the
// shutdown runs. The program is kept running meanwhile (a box closed then does not end it)
// and ends once ExitApplication has unloaded the windows.
void HideForQuit() noexcept;

// Tests: forget that the log-off was sent.
void ResetShutdownForTests();

}  // namespace tavo
