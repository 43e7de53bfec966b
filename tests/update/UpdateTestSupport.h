#pragma once

// Small helpers of the update tests: files in a folder, the error log's text.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <zlib.h>

namespace tavo::test {

inline bool writeBytes(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every error-log entry written under programFolder, as one text.
inline QString errorLogText(const QString& programFolder) {
    QString all;
    const QDir logs(QDir(programFolder).filePath(QStringLiteral("Logs")));
    for (const QString& name : logs.entryList(QDir::Files, QDir::Name))
        all += QString::fromUtf8(readBytes(logs.filePath(name)));
    return all;
}

// A byte pattern of n bytes that no two offsets share in a short window.
inline QByteArray patternBytes(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = char((i * 7 + i / 251) & 0xFF);
    return b;
}

// A version reply as the service sends it: one row per (tfName, tlVer, tlName).
inline QString versionReply(const QList<QStringList>& rows) {
    QString xml = QStringLiteral(
        "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
        "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'><s:Schema id='RowsetSchema'>"
        "<s:ElementType name='row' content='eltOnly'>"
        "<s:AttributeType name='tfName'><s:datatype dt:type='string'/></s:AttributeType>"
        "<s:AttributeType name='tlVer'><s:datatype dt:type='int'/></s:AttributeType>"
        "<s:AttributeType name='tlName'><s:datatype dt:type='string'/></s:AttributeType>"
        "</s:ElementType></s:Schema><rs:data>");
    for (const QStringList& r : rows) {
        xml += QStringLiteral("<z:row");
        // A null name leaves its attribute out (a NULL in the reply).
        if (!r[0].isNull()) xml += QStringLiteral(" tfName='%1'").arg(r[0].toHtmlEscaped());
        xml += QStringLiteral(" tlVer='%1'").arg(r[1]);
        if (!r[2].isNull()) xml += QStringLiteral(" tlName='%1'").arg(r[2].toHtmlEscaped());
        xml += QStringLiteral("/>");
    }
    return xml + QStringLiteral("</rs:data></xml>");
}

// The zlib form of data, as the service keeps the updater's files.
inline QByteArray zlibOf(const QByteArray& data) {
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
             uLong(data.size()));
    out.resize(qsizetype(size));
    return out;
}

}  // namespace tavo::test
