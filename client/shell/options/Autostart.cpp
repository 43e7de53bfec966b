/*
 * Reads, writes and removes the per-user desktop autostart entry. folder() resolves the location
 * from the environment at each call. write() stores three keys with the program path quoted by
 * DesktopExecArgument and commits them through QSaveFile. namesFolder() reads the file back, takes
 * the first Exec line and reverses that quoting with DesktopExecProgram before comparing folders.
 */
#include "client/shell/options/Autostart.h"

#include "platform/core/Utf8Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace tavo {

const QString XdgAutostart::kEntryName = QStringLiteral("Pellam信息科技");
const QString XdgAutostart::kFileName = QStringLiteral("TavoSMS.desktop");

QString XdgAutostart::folder() {
    QString base = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // The rules ignore a relative path, as if the variable were unset.
    if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString XdgAutostart::entryPath() {
    return folder() + QLatin1Char('/') + kFileName;
}

// Two passes: first the Exec quoting, then string-value escaping of the result. For example, a\b
// becomes a\\b after pass one and is written as "a\\\\b", four backslashes inside quotes.
QString DesktopExecArgument(const QString& argument) {
    QString quoted;
    quoted.reserve(argument.size() + 8);
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    QString value = QStringLiteral("\"");
    for (const QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");  // a line end would end the key
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else if (c == QLatin1Char('%'))
            value += QStringLiteral("%%");
        else
            value += c;
    }
    value += QLatin1Char('"');
    return value;
}

// For values written by DesktopExecArgument this is the inverse: "a\\\\b" unescapes to "a\\b", and
// unquoting gives back a\b.
QString DesktopExecProgram(const QString& execValue) {
    // Undo the string-value escapes first, then the quoting of the argument.
    QString unescaped;
    for (qsizetype i = 0; i < execValue.size(); ++i) {
        const QChar c = execValue[i];
        if (c == QLatin1Char('\\') && i + 1 < execValue.size()) {
            const QChar n = execValue[++i];
            if (n == QLatin1Char('s'))
                unescaped += QLatin1Char(' ');
            else if (n == QLatin1Char('n'))
                unescaped += QLatin1Char('\n');
            else if (n == QLatin1Char('t'))
                unescaped += QLatin1Char('\t');
            else if (n == QLatin1Char('r'))
                unescaped += QLatin1Char('\r');
            else
                unescaped += n;
        } else {
            unescaped += c;
        }
    }
    const QString v = unescaped.trimmed();
    QString out;
    // A backslash makes the next character literal, and the closing quote ends the program. A
    // value with no closing quote gives an empty result, which namesFolder treats as no match.
    if (v.startsWith(QLatin1Char('"'))) {
        for (qsizetype i = 1; i < v.size(); ++i) {
            const QChar c = v[i];
            if (c == QLatin1Char('\\') && i + 1 < v.size()) {
                out += v[++i];
            } else if (c == QLatin1Char('"')) {
                return out.replace(QStringLiteral("%%"), QStringLiteral("%"));
            } else {
                out += c;
            }
        }
        return QString();  // no closing quote
    }
    // An unquoted value is cut at its first space, so an unquoted path containing spaces comes
    // back truncated.
    out = v.section(QLatin1Char(' '), 0, 0);
    return out.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// Only the first Exec line is checked. It matches when the program's folder equals programFolder
// or the path lies below it. For example, with programFolder "/opt/tavo/", cleanPath gives
// "/opt/tavo", and "/opt/tavo/bin/TavoSMS" matches through the prefix test.
bool XdgAutostart::namesFolder(const QString& programFolder) const {
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);  // the file's own mark, not a character of its text
    // Lines are trimmed, so a trailing carriage return from CRLF endings does not stop a line from
    // matching.
    const QStringList lines = TextFromUtf8(bytes).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (!line.startsWith(QStringLiteral("Exec="))) continue;
        const QString program = DesktopExecProgram(line.mid(5));
        if (program.isEmpty()) return false;
        const QString dir = QDir::cleanPath(programFolder);
        return QDir::cleanPath(QFileInfo(program).absolutePath()) == dir || program.startsWith(dir + QLatin1Char('/'));
    }
    return false;
}

bool XdgAutostart::write(const QString& program) {
    if (!QDir().mkpath(folder())) return false;
    // QSaveFile replaces the entry only on commit, so a failed write leaves any earlier entry in
    // place.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + kEntryName +
                         QStringLiteral("\nExec=") + DesktopExecArgument(program) + QStringLiteral("\n");
    file.write(text.toUtf8());
    return file.commit();
}

bool XdgAutostart::remove() {
    const QString path = entryPath();
    // A dangling symlink fails exists() but is still removed. When there is neither a file nor a
    // link, nothing needs doing and the call counts as success.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return true;
    return QFile::remove(path);
}

}  // namespace tavo
