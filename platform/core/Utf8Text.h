#pragma once

// UTF-8 read from a file, a workbook or the store, decoded with every character it holds. A
// U+FEFF is a character wherever it stands, the first one of a text too: QString::fromUtf8
// drops one that begins its bytes, which would change a cell, a line or a stored text that
// begins with it. Where a file's first bytes are a byte-order mark that tells its encoding,
// the reader of that file takes them off once, before it decodes the rest with this.

#include <QByteArrayView>
#include <QString>

namespace tavo {

// Decodes `utf8` into `out`, which has room for at least utf8.size() units (UTF-16 never
// needs more units than UTF-8 has bytes); returns the units written. Ill-formed bytes become
// U+FFFD.
qsizetype DecodeUtf8Into(QByteArrayView utf8, char16_t* out);

// The text `utf8` spells, every character kept.
QString TextFromUtf8(QByteArrayView utf8);

}  // namespace tavo
