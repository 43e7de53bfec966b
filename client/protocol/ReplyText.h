#pragma once

// A word looked for in a service reply's code page 936 bytes, read a piece at a time.

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

namespace tavo {

// Whether the text of the bytes holds `word` (ASCII, no character below 0x40), decoding only
// when the word's bytes are there at all.
bool AnsiReplyContains(const QByteArray& bytes, QLatin1StringView word);

}  // namespace tavo
