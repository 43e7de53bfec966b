#include "client/protocol/VersionList.h"

#include "client/common/Ansi.h"
#include "client/protocol/UpdateNames.h"
#include "platform/core/Utf8Text.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace tavo {

namespace {

bool startsWithByteOrderMark(const QByteArray& bytes) {
    return bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

// The file's byte-order mark tells its encoding and is taken off once; a mark after it is a
// character of the first name.
QString decodeText(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return TextFromUtf8(QByteArrayView(bytes).sliced(3));
    if (startsWithByteOrderMark(bytes)) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        return decoder.decode(QByteArrayView(bytes).sliced(2));
    }
    return fromAnsi(bytes);
}

qint64 leadingWholeNumber(const QString& text) {
    const double value = LeadingNumber(text);
    // A version far beyond any real one is clamped rather than overflowing.
    if (value >= 9.0e18) return Q_INT64_C(9000000000000000000);
    if (value <= -9.0e18) return -Q_INT64_C(9000000000000000000);
    return qint64(value);
}

}  // namespace

VersionRows ParseVersionList(const QByteArray& bytes) {
    VersionRows rows;
    QString text = decodeText(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    qint64 id = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty()) continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        VersionRow row;
        row.ID = ++id;
        row.tlName = tab < 0 ? line : line.left(tab);
        if (tab >= 0) {
            const qsizetype next = line.indexOf(QLatin1Char('\t'), tab + 1);
            row.tlVer = leadingWholeNumber(line.mid(tab + 1, next < 0 ? -1 : next - tab - 1));
        }
        rows.append(row);
    }
    return rows;
}

QByteArray FormatVersionList(const VersionRows& rows) {
    QByteArray out;
    for (const VersionRow& row : rows) {
        out += toAnsi(row.tlName);
        out += '\t';
        out += QByteArray::number(row.tlVer);
        out += "\r\n";
    }
    // A first name whose code page 936 bytes begin EF BB BF ("锘" and a character led by BF)
    // would be read back as UTF-8 after a byte-order mark. An empty line first keeps the file plain code
    // page 936 lines and gives no row, so the rows read back are the rows written.
    if (startsWithByteOrderMark(out)) out.prepend("\r\n");
    return out;
}

std::optional<VersionRows> LoadData(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LogUpdateError(QStringLiteral("LoadData"), 53, file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        LogUpdateError(QStringLiteral("LoadData"), 57, file.errorString());
        return std::nullopt;
    }
    return ParseVersionList(bytes);
}

bool SaveData(const VersionRows& rows, const QString& path) {
    if (rows.isEmpty()) return true;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(FormatVersionList(rows)) < 0 || !file.commit()) {
        LogUpdateError(QStringLiteral("LoadData"), 75, file.errorString());
        return false;
    }
    return true;
}

QHash<QString, QString> VersionMap(const VersionRows& rows) {
    QHash<QString, QString> map;
    for (const VersionRow& row : rows) {
        if (!map.contains(row.tlName)) map.insert(row.tlName, QString::number(row.tlVer));
    }
    return map;
}

VersionState GetVer(const QString& path) {
    VersionState state;
    if (!QFileInfo(path).exists()) {
        state.list = VersionRows{};
        return state;
    }
    state.list = LoadData(path);
    if (state.list) state.map = VersionMap(*state.list);
    return state;
}

}  // namespace tavo
