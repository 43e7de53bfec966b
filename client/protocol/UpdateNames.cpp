/*
 * Implements the shared update name rules: filtering of server-sent path components, the
 * store-file prefix test, a tolerant leading-number parser, the sealed version-query content and
 * the update error log line.
 */
#include "client/protocol/UpdateNames.h"

#include "client/common/Ansi.h"
#include "client/common/ErrLog.h"
#include "shared/crypto/cQuilEt.h"

namespace tavo {

bool IsPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (const QChar c : name) {
        // Slashes of both kinds, C0 control characters and DEL are refused; the dot check above
        // matches whole names only, so "..x" passes.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32 || c.unicode() == 127) return false;
    }
    return true;
}

bool IsStoreUpdateName(const QString& name) {
    return name.startsWith(kStoreUpdatePrefix, Qt::CaseSensitive);
}

double LeadingNumber(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) ++i;
    // start sits before the sign, so the converted text keeps it: " -3.5kg" converts "-3.5" and
    // gives -3.5.
    const qsizetype start = i;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) ++i;
    bool digits = false;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        ++i;
        digits = true;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        qsizetype j = i + 1;
        while (j < n && text[j] >= QLatin1Char('0') && text[j] <= QLatin1Char('9')) {
            ++j;
            digits = true;
        }
        i = j;
    }
    // A lone sign or "." with no digit around it gives 0.
    if (!digits) return 0;
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    return ok ? value : 0;
}

QString VersionQueryContent() {
    const std::string sealed = SealRequest(toAnsi(kVersionQuery).toStdString());
    // Each sealed byte becomes one Latin-1 character after the leading "?".
    return QStringLiteral("?") + QString::fromLatin1(sealed.data(), qsizetype(sealed.size()));
}

void LogUpdateError(const QString& procedure, int number, const QString& description) {
    WriteErrorLog(QStringLiteral("Nimbrel-frmMain-") + procedure + QLatin1Char(':') + QString::number(number) +
                  QLatin1Char('\t') + description);
}

}  // namespace tavo
