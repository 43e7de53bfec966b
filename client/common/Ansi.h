#pragma once

// Qt side of the byte form and the request sealing. Strings are QString inside the program;
// everything called ANSI (the wire, sealed requests, Tavo.ver, URL encoding, GBK text files)
// becomes code page 936 bytes here and nowhere else.

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavo {

// QString -> code page 936 bytes; a character GBK cannot hold becomes "?".
QByteArray toAnsi(const QString& text);
// Code page 936 bytes -> QString; bytes that are not valid GBK become "?".
QString fromAnsi(const QByteArray& bytes);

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
