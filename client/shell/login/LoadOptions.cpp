/*
 * Reads the system options from a Recordset of Title/Content rows into the session globals, using
 * lenient converters for flags and numbers. Each option is looked up on its own and gets its
 * default when its row is missing or does not convert. In plain mode the Server address is
 * replaced by the first reachable default host. If none answers, the load warns and returns false,
 * leaving the later options unset.
 */
#include "client/shell/login/LoadOptions.h"

#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "platform/core/Prompter.h"
#include "platform/store/Recordset.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace tavo {
namespace {

bool isBlank(QChar c) {
    // Only these four ASCII blanks are skipped, not every Unicode space.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Half to even, as the option values were always rounded; nullopt outside 16 bits.
std::optional<qint16> toInt16(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    // Under the default rounding mode this rounds half to even: 2.5 gives 2, 3.5 gives 4, and
    // 32767.6 gives 32768, which is out of range.
    const double r = std::nearbyint(v);
    if (r < std::numeric_limits<qint16>::min() || r > std::numeric_limits<qint16>::max()) return std::nullopt;
    return static_cast<qint16>(r);
}

// A whole text that reads as a number: sign, digits, decimal point, exponent, blanks around.
std::optional<double> wholeNumber(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    if (!re.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    // The pattern checks the shape first, so "1,5", "0x10" and "1e" are refused before conversion,
    // while " 1e3 " gives 1000.
    const double v = text.trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

}  // namespace

std::optional<QString> OptionText(const QVariant& content) {
    // An empty string is still text; only a null or invalid variant counts as no value.
    if (content.isNull() || !content.isValid()) return std::nullopt;
    return content.toString();
}

std::optional<bool> OptionFlag(const QVariant& content) {
    const auto text = OptionText(content);
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    // Any other text must be a whole number: "0" and "0.0" give false, "-1" gives true, and "yes"
    // gives nullopt.
    if (const auto v = wholeNumber(t)) return *v != 0.0;
    return std::nullopt;
}

std::optional<qint16> OptionLeadingNumber(const QVariant& content) {
    const auto text = OptionText(content);
    if (!text) return std::nullopt;
    const QString& t = *text;
    qsizetype i = 0;
    while (i < t.size() && isBlank(t[i])) ++i;
    const qsizetype start = i;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ++i;
    const qsizetype digitsStart = i;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) ++i;
    bool any = i > digitsStart;
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        qsizetype j = i + 1;
        while (j < t.size() && t[j].isDigit() && t[j].unicode() < 128) ++j;
        if (j > i + 1 || any) {
            any = any || j > i + 1;
            i = j;
        }
    }
    // Text with no leading digits reads as zero, not nullopt: "abc" and "+" both give 0.
    if (!any) return qint16(0);  // no number at the start
    if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < t.size() && (t[j] == QLatin1Char('+') || t[j] == QLatin1Char('-'))) ++j;
        const qsizetype expDigits = j;
        while (j < t.size() && t[j].isDigit() && t[j].unicode() < 128) ++j;
        // An exponent counts only with digits: "1e" reads as 1 and "2e3x" as 2000, while "1e9" is
        // out of range and gives nullopt.
        if (j > expDigits) i = j;
    }
    bool ok = false;
    const double v = t.mid(start, i - start).toDouble(&ok);
    if (!ok) return std::nullopt;
    return toInt16(v);
}

std::optional<qint16> OptionInteger(const QVariant& content) {
    const auto text = OptionText(content);
    if (!text) return std::nullopt;
    const auto v = wholeNumber(*text);
    if (!v) return std::nullopt;
    return toInt16(*v);
}

bool LoadOptions(Recordset* sysOpt, IPrompter& prompter, int probeTimeoutMs) {
    // The content of an option row, each search from the first row; nullopt = no such row.
    auto row = [sysOpt](const QString& title) -> std::optional<QVariant> {
        if (!sysOpt) return std::nullopt;
        // Each lookup starts from the first row, whatever the cursor's position, and titles match
        // case-insensitively.
        sysOpt->moveFirst();
        if (!sysOpt->findFirst(Predicate::equal(QStringLiteral("Title"), title, Qt::CaseInsensitive)))
            return std::nullopt;
        return sysOpt->value(u"Content");
    };
    // Each option on its own: a row that does not convert gives the default, the rest go on.
    auto take = [&row](const QString& title, auto convert, auto def) {
        const auto content = row(title);
        if (!content) return def;
        const auto v = convert(*content);
        return v ? decltype(def)(*v) : def;
    };

    gBtdAuto = take(QStringLiteral("BtdAuto"), OptionFlag, false);

    if (const auto server = row(QStringLiteral("Server"))) {
        if (const auto address = OptionText(*server)) {
            gServerUrl = *address;
            if (!gEncrypt) {
                if (!IsOnline()) {
                    prompter.warn(kNoInternetText);
                    return false;
                }
                gServerUrl.clear();
                const QStringList hosts = DefaultServiceHosts();
                // Only the first two default hosts are probed, each over plain HTTP with the given
                // time-out.
                for (qsizetype i = 0; i < hosts.size() && i < 2; ++i) {
                    const QString base = QStringLiteral("http://") + hosts[i];
                    if (CheckServer(base, probeTimeoutMs)) {
                        gServerUrl = base;
                        break;
                    }
                }
                if (gServerUrl.isEmpty()) {
                    prompter.warn(kNoServerText);
                    return false;
                }
            }
        }
    }

    gHisBak = take(QStringLiteral("HisBak"), OptionFlag, false);
    // The leading-number converter turns text without a number into 0, so "abc" stores 0 rather
    // than the default; only null content or a value outside 16 bits gives the default.
    gHisSave = take(QStringLiteral("HisSave"), OptionLeadingNumber, kDefaultHisSave);
    gRevSpace = take(QStringLiteral("RevSpace"), OptionLeadingNumber, kDefaultRevSpace);
    gBtdSend = take(QStringLiteral("BtdSend"), OptionText, kDefaultBtdSend);
    // An empty greeting or signature field is simply no text.
    auto textOrEmpty = [](const QVariant& v) { return std::optional<QString>(v.isNull() ? QString() : v.toString()); };
    gBtdContent = take(QStringLiteral("BtdContent"), textOrEmpty, QString());
    gSignature = take(QStringLiteral("SmIsb"), textOrEmpty, QString());
    // Here the whole text must be a number, so "3x" gives the default 0.
    gInTil = take(QStringLiteral("InTil"), OptionInteger, qint16(0));
    return true;
}

}  // namespace tavo
