#pragma once

// Single values of the per-user settings store, addressed the way the program's callers
// name them: a root key handle, a key path and a value name.
//
// There is no system registry here: every root key maps onto a section of the settings
// store named after the root ("HKEY_LOCAL_MACHINE/SOFTWARE/..."). Whole numbers are kept as
// "dword:xxxxxxxx" (32 bits, hexadecimal) and read back as numbers; texts are kept as they
// are (a text that itself begins with "dword:" or "sz:" is kept behind "sz:").

#include <QString>
#include <QVariant>

namespace tavo {

class SettingsStore;

inline constexpr quint32 kHkeyClassesRoot = 0x80000000u;
inline constexpr quint32 kHkeyCurrentUser = 0x80000001u;
inline constexpr quint32 kHkeyLocalMachine = 0x80000002u;
inline constexpr quint32 kHkeyUsers = 0x80000003u;

// The value read (a QString for text, a qint32 for a whole number), or def when the value
// is missing or of another kind. An empty text is a value: it gives "", not def.
// store nullptr: the program's settings store.
QVariant GetRegValue(quint32 rootKey, const QString& subKey, const QString& valueName, const QVariant& def,
                     SettingsStore* store = nullptr);

// Writes a value: 8-, 16- and 32-bit whole numbers, bytes and flags as a 32-bit number
// (true is -1); doubles, dates and texts as text (dates as "yyyy-MM-dd hh:mm:ss"). Any other
// kind (a single-precision real, a 64-bit number, a null, a list) writes nothing.
void SetRegValue(quint32 rootKey, const QString& subKey, const QString& valueName, const QVariant& value,
                 SettingsStore* store = nullptr);

// Removes the program's notification-area icon when one is shown.
void DelTrayIcon();

}  // namespace tavo
