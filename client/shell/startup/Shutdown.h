#pragma once

// The client's one shutdown sequence.

namespace tavo {

class IClock;

// Marks the program as ending (gExiting), removes the tray icon, forgets the birthday
// marks of other days (settings section "Bt": every key but today's), stops the main
// window's timers, logs the session off the service when online and not offline (at most
// once per process), releases the local store and unloads every window, the main window
// excepted when keepMain is set (the main window's own unload). Every step passes over its
// own failure; nothing is reported.
void ExitApplication(bool keepMain) noexcept;
// The same with a given clock for "today".
void ExitApplication(bool keepMain, const IClock& clock) noexcept;

// Tests: forget that the log-off was sent.
void ResetShutdownForTests();

}  // namespace tavo
