#pragma once

// The busy cursor: a stack of saved mouse pointers. Long work pushes before it starts and
// pops when it ends, so nested work gives back the pointer that was in force before it.

#include <QtGlobal>

namespace tavo {

// Mouse pointer values as the program keeps them.
inline constexpr qint16 kPointerDefault = 0;
inline constexpr qint16 kPointerHourglass = 11;

// Top index of the stack: a 16-bit number, so at most this many saved entries.
inline constexpr qint16 kCursorStackMax = 32767;

// The pointer the program shows over its windows.
qint16 ScreenMousePointer();
// Shows a pointer: the hourglass as the application's wait cursor, anything else as the
// windows' own cursors. Used directly where a caller does not go through the stack.
void SetScreenMousePointer(qint16 pointer);

// Saves the current pointer on gCursorStack and shows the hourglass.
void PushBusyCursor() noexcept;
// Shows the pointer saved by the last open push and forgets it. With no push open the
// default pointer (entry 0) is shown; before the first push ever made nothing changes.
void PopBusyCursor() noexcept;

}  // namespace tavo
