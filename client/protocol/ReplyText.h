#pragma once

// A service reply's code page 936 bytes read a piece at a time, so a long reply is never held
// as text more than once beside its bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

namespace tavo {

// Where the piece of bytes that starts at `from` ends: just after the first byte below 0x40
// at or past about 64 KiB on, or at the end. Such a byte is never part of a two-byte
// character, so every piece decodes as it does within the whole.
qsizetype AnsiPieceEnd(QByteArrayView bytes, qsizetype from);

// The bytes as text (as fromAnsi gives it), decoded piece by piece into one string.
QString AnsiReplyText(const QByteArray& bytes);

// Whether the text of the bytes holds `word` (ASCII, no character below 0x40), decoding only
// when the word's bytes are there at all.
bool AnsiReplyContains(const QByteArray& bytes, QLatin1StringView word);

}  // namespace tavo
