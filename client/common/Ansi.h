#pragma once

// Qt side of the byte form and the request sealing. Strings are QString inside the program;
// everything called ANSI (the wire, sealed requests, Tavo.ver, URL encoding, GBK text files)
// becomes code page 936 bytes here and nowhere else.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavo {

// QString -> code page 936 bytes; a character GBK cannot hold becomes "?".
QByteArray toAnsi(const QString& text);
// Code page 936 bytes -> QString; bytes that are not valid GBK become "?". Decoded a piece at
// a time (see AnsiPieceEnd), so a long reply is never held as text twice beside its bytes.
QString fromAnsi(const QByteArray& bytes);
// The characters that code page 936 cannot carry, which toAnsi would turn into "?". A send
// refuses a text holding any (nothing goes out changed); the box names them.
inline constexpr qsizetype kUnsendableNamed = 8;  // the box names at most this many
// Adds the characters of `text` that code page 936 cannot carry to `names`, each once, in the
// order they first come, until it holds one more than the box names. Each is named with its
// code and the place of its first coming in `text`, counted in characters (a character outside
// the basic plane is one), since a font may draw it as another character or as nothing:
// "“𠮷”（U+20BB7，第1个字）"; one that shows nothing (a lone surrogate, a control or format
// character, a blank) by its code alone: "U+200B（第3个字）". True when `text` holds any.
bool CollectUnsendable(const QString& text, QStringList& names);
// The names as a box gives them: "“𠮷”（U+20BB7，第1个字）、“™”（U+2122，第5个字）", past
// kUnsendableNamed of them "等" after the last one named.
QString UnsendableNamesList(const QStringList& names);
// The box for such characters: "短信内容中有以下字符无法发送：“𠮷”（U+20BB7，第1个字）、
// “™”（U+2122，第5个字），请修改后再发送", past kUnsendableNamed of them "等" after the last one
// named; `where` (such as "首见于第3行") goes in brackets after the names.
QString UnsendableNamesText(const QStringList& names, const QString& where = {});
// The box for a text, or an empty text when code page 936 carries all of it.
QString UnsendableText(const QString& text);

// Where the piece of bytes that starts at `from` ends: just after the first byte below 0x40
// at or past about 64 KiB on, or at the end. Such a byte is never part of a two-byte
// character, so every piece decodes as it does within the whole.
qsizetype AnsiPieceEnd(QByteArrayView bytes, qsizetype from);

// A sealed request parameter: "D=" followed by upper-case hex of the sealed byte form of
// `text` (DES container, then RC4, under the request key). Never empty.
QByteArray SealRequest(const QString& text);
// The same over bytes that already are the byte form.
QByteArray SealRequest(const QByteArray& ansi);
// Opens "D=<hex>" (or bare hex) back to its text; empty optional when it is not a sealed
// request. The service does this; tests and the emulator use it to read what was sent.
std::optional<QString> OpenRequest(const QByteArray& sealed);

// The UDP form: RC4 under the request key over the byte form of `text`, raw bytes.
QByteArray sealRc4(const QString& text);
// Opens an RC4-form datagram back to text through code page 936.
QString openRc4(const QByteArray& datagram);
// RC4 under the request key over raw bytes (the same call enciphers and deciphers).
QByteArray rc4Bytes(const QByteArray& bytes);

}  // namespace tavo
