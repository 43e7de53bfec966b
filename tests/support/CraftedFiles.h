#pragma once

// Files made to hurt a reader, written at test time (never committed as binaries), for the
// import windows' tests: each must end in a clear message or a correct import.

#include "platform/sheets/XlsxWriter.h"
#include "tests/support/XlsFixture.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>

namespace tavo::test {

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A compound file whose directory holds a name length far past its 64 bytes: an .xls reader
// that trusts it reads outside its buffer.
inline bool craftDamagedXls(const QString& path) {
    QByteArray b(5632, '\0');
    const unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(signature[i]);
    b[0x1E] = 9;
    b[0x30] = 9;
    b[0x1541] = static_cast<char>(0xFE);
    return writeBytes(path, b);
}

// A workbook made by xlwt (header 手机号码, one number) whose first shared string is then made
// to claim an extension (fExtSt) of `extLength` bytes in place of its first characters. The
// container and its records stay sound, so the file passes the structural check; with
// 0xFFFFFFFF the .xls library reads through a wrapped pointer and faults.
inline bool craftFaultingXls(const QString& path, quint32 extLength = 0xFFFFFFFFu) {
    const QJsonArray rows{QJsonArray{QStringLiteral("手机号码")}, QJsonArray{QStringLiteral("13900000001")}};
    if (!makeXls(path, QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Sheet1")},
                                              {QStringLiteral("rows"), rows}}}))
        return false;
    QByteArray b;
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return false;
        b = f.readAll();
    }
    const auto u16 = [&b](qsizetype at) { return int(uchar(b[at])) | int(uchar(b[at + 1])) << 8; };
    // The workbook globals' BOF (BIFF8), then its records up to the shared strings (SST).
    qsizetype at = b.indexOf(QByteArray::fromHex("0908100000060500"));
    while (at >= 0 && at + 4 <= b.size() && u16(at) != 0x00FC && u16(at) != 0x000A) at += 4 + u16(at + 2);
    // SST: total and unique counts, then the first string: its length (2), options (1), text.
    if (at < 0 || at + 4 + 15 > b.size() || u16(at) != 0x00FC) return false;
    const qsizetype first = at + 4 + 8;
    b[first + 2] = 0x06;
    for (int i = 0; i < 4; ++i) b[first + 3 + i] = static_cast<char>((extLength >> (8 * i)) & 0xFF);
    return writeBytes(path, b);
}

// A workbook made by xlwt (header 手机号码, one number) marked as saved with a password: its
// WRITEACCESS record becomes a FILEPASS record (RC4) of the same size. The rest is left plain,
// so a reader that passes over the mark reads the cells as if nothing were wrong.
inline bool craftPasswordXls(const QString& path) {
    const QJsonArray rows{QJsonArray{QStringLiteral("手机号码")}, QJsonArray{QStringLiteral("13900000001")}};
    if (!makeXls(path, QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Sheet1")},
                                              {QStringLiteral("rows"), rows}}}))
        return false;
    QByteArray b;
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return false;
        b = f.readAll();
    }
    const auto u16 = [&b](qsizetype at) { return int(uchar(b[at])) | int(uchar(b[at + 1])) << 8; };
    qsizetype at = b.indexOf(QByteArray::fromHex("0908100000060500"));
    while (at >= 0 && at + 4 <= b.size() && u16(at) != 0x005C && u16(at) != 0x000A) at += 4 + u16(at + 2);
    if (at < 0 || at + 4 + 6 > b.size() || u16(at) != 0x005C || u16(at + 2) < 6) return false;
    b[at] = 0x2F;
    b[at + 1] = 0x00;
    const char rc4[] = {0x01, 0x00, 0x01, 0x00, 0x01, 0x00};  // RC4, version 1.1
    for (int i = 0; i < 6; ++i) b[at + 4 + i] = rc4[i];
    return writeBytes(path, b);
}

// The header 手机号码 and one number per row from 13900000000; row 2 also holds one value in
// the last column (XFD).
inline bool craftFarColumnXlsx(const QString& path, int rows) {
    sheets::XlsxWriter w(path);
    if (!w.addSheet(QStringLiteral("Sheet1"), {QStringLiteral("手机号码")})) return false;
    for (int r = 0; r < rows; ++r) {
        QVariantList row{QString::number(13900000000LL + r)};
        if (r == 0) {
            for (int c = 1; c < 16383; ++c) row.append(QVariant());
            row.append(QStringLiteral("远"));
        }
        if (!w.writeRow(row)) return false;
    }
    return w.commit();
}

// The header 手机号码 | 备注 and one row whose 备注 holds `chars` characters.
inline bool craftLongCellXlsx(const QString& path, int chars) {
    sheets::XlsxWriter w(path);
    if (!w.addSheet(QStringLiteral("Sheet1"), {QStringLiteral("手机号码"), QStringLiteral("备注")})) return false;
    return w.writeRow({QStringLiteral("13900000001"), QString(chars, QLatin1Char('x'))}) && w.commit();
}

// A text file whose first line is `bytes` long, then one number.
inline bool craftLongLineText(const QString& path, int bytes) {
    return writeBytes(path, QByteArray(bytes, '7') + "\r\n15800000009\r\n");
}

// The files above in one folder, as the windows' tests use them: the damaged .xls, a 3,000-row
// sheet with a value in XFD, a sheet with a 101-character cell (past a limit of 100 the tests
// inject), a text file whose first line is a megabyte, and the .xls that makes the library fault.
struct CraftedFileSet {
    QString damagedXls, farColumnXlsx, longCellXlsx, longLineText, faultingXls;
    static constexpr int kFarRows = 3000;
    static constexpr int kCellLimit = 100;

    explicit CraftedFileSet(const QString& folder)
        : damagedXls(folder + QStringLiteral("/damaged.xls")),
          farColumnXlsx(folder + QStringLiteral("/far.xlsx")),
          longCellXlsx(folder + QStringLiteral("/cell.xlsx")),
          longLineText(folder + QStringLiteral("/line.txt")),
          faultingXls(folder + QStringLiteral("/faulting.xls")) {}
    bool make() const {
        return craftDamagedXls(damagedXls) && craftFarColumnXlsx(farColumnXlsx, kFarRows) &&
               craftLongCellXlsx(longCellXlsx, kCellLimit + 1) && craftLongLineText(longLineText, 1 << 20) &&
               craftFaultingXls(faultingXls);
    }
    // The limits the tests read these files with.
    static sheets::SheetLimits limits() {
        sheets::SheetLimits l;
        l.maxCellChars = kCellLimit;
        return l;
    }
};

}  // namespace tavo::test
