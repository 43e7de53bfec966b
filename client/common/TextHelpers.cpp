/*
 * Encodes text for service requests, checks numbers taken from text, and opens folders or
 * addresses with the desktop opener. Both URL encoders get code-page bytes from toAnsi: UrlEncode
 * converts each run of characters that need escaping as a whole and writes every byte as %XX
 * through appendPercent, while UrlEncodeWide converts one character at a time. TrimNumberPadding
 * and IsMobileNumber both rely on IsNumberPadding. The one-argument OpenWithExplorer hands a
 * QProcess::startDetached starter to the two-argument form.
 */
#include "client/common/TextHelpers.h"

#include "client/common/Ansi.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace tavo {
namespace {

bool isAsciiAlnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// Each byte becomes three characters, high nibble first: byte 0xC4 gives 12 then 4, so "%C4",
// always two digits.
void appendPercent(QString& out, const QByteArray& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += QLatin1Char('%');
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 0x0F]);
    }
}

}  // namespace

QString UrlEncodeWide(const QString& text) {
    QString out;
    out.reserve(text.size() * 2);
    qsizetype i = 0;
    while (i < text.size()) {
        // One character at a time (a surrogate pair is one character, and not in the code page).
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, len);
        i += len;
        const QByteArray bytes = toAnsi(ch);
        // A two-byte result is written as two groups without zero padding; a lone "?" byte, or any
        // other length, gives "?".
        if (bytes.size() == 2) {
            out += QLatin1Char('%') + QString::number(quint8(bytes[0]), 16).toUpper() + QLatin1Char('%') +
                   QString::number(quint8(bytes[1]), 16).toUpper();
        } else if (bytes.size() == 1 && bytes != "?") {
            out += ch;
        } else {
            out += QLatin1Char('?');
        }
    }
    return out;
}

QString UrlEncode(const QString& text) {
    QString out;
    out.reserve(text.size() * 3);
    // Characters to be percent-encoded are converted a run at a time: a GBK trail byte
    // may look like an ASCII letter, so the bytes of a run are never classified again.
    qsizetype runStart = -1;
    // A flush with no open run does nothing, so spaces and letters can call it unconditionally.
    auto flush = [&](qsizetype end) {
        if (runStart < 0) return;
        appendPercent(out, toAnsi(text.mid(runStart, end - runStart)));
        runStart = -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(' ')) {
            flush(i);
            out += QLatin1Char('+');
        } else if (isAsciiAlnum(c)) {
            flush(i);
            out += c;
        } else if (runStart < 0) {
            runStart = i;
        }
    }
    // Closes a run that reaches the end of the text.
    flush(text.size());
    return out;
}

QString GetSqlTypeName(int adoType) {
    switch (adoType) {
        case 2:
        case 3:
        case 20:
            return QStringLiteral("int");
        case 4:
            return QStringLiteral("real");
        case 5:
            return QStringLiteral("float");
        case 6:
            return QStringLiteral("money");
        case 7:
        case 135:
            return QStringLiteral("datetime");
        case 11:
            return QStringLiteral("bit");
        case 17:
        case 72:
        case 131:
        case 200:
        case 202:
        case 204:
            return QStringLiteral("varchar");
        case 128:
            return QStringLiteral("binary");
        case 129:
        case 130:
            return QStringLiteral("char");
        case 201:
        case 203:
            return QStringLiteral("text");
        case 205:
            return QStringLiteral("image");
        default:
            return QString();
    }
}

bool IsAllDigits(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < u'0' || c.unicode() > u'9') return false;
    }
    return true;
}

QString DigitsOnly(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() >= u'0' && c.unicode() <= u'9') out.append(c);
    return out;
}

bool IsNumberPadding(QChar c) {
    switch (c.unicode()) {
        case 0x0020:
        case 0xFEFF:
        case 0x200B:
        case 0x200C:
        case 0x200D:
        case 0x2060:
            return true;
        default:
            return false;
    }
}

// The view points into the caller's text, so that text must outlive it; all-padding input gives an
// empty view.
QStringView TrimNumberPadding(QStringView text) {
    while (!text.isEmpty() && IsNumberPadding(text.front())) text = text.sliced(1);
    while (!text.isEmpty() && IsNumberPadding(text.back())) text.chop(1);
    return text;
}

bool IsMobileNumber(const QString& text) {
    const QStringView number = TrimNumberPadding(text);
    // For example, " 13800000000" followed by U+200B trims to 11 characters starting with "1" and
    // passes; with a tab it stays 12 long and fails.
    if (number.size() != 11 || number.front() != QLatin1Char('1')) return false;
    for (const QChar c : number)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

bool OpenWithExplorer(const QString& target) {
    return OpenWithExplorer(target, [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    });
}

bool OpenWithExplorer(const QString& target, const ProcessStarter& start) {
    // A web address (or any other URL with a scheme of two or more letters) goes as it is;
    // anything else is a path, made absolute so it can never read as an option.
    const QUrl url(target, QUrl::StrictMode);
    // A single-letter scheme, as in "C:/dir", counts as a path, and text that does not parse
    // strictly is a path too.
    const bool isUrl = url.isValid() && url.scheme().size() > 1;
    // A relative "-x" becomes the working directory plus "/-x", so it cannot start with a dash.
    const QString argument = isUrl ? target : QFileInfo(target).absoluteFilePath();
    const QString program = QStringLiteral("xdg-open");
    return start(program, {argument});
}

QString PassedOverNumbersText(qint64 n) {
    return QStringLiteral("有") + QString::number(n) + QStringLiteral("个接收者号码为退订或无效，本次不向其发送");
}

}  // namespace tavo
