#include "client/common/ServiceSql.h"

#include "client/common/Ansi.h"
#include "client/common/TextHelpers.h"

namespace tavo {

SqlArg SqlArg::number(qint64 value) {
    return SqlArg(Kind::Number, QString::number(value));
}

SqlArg SqlArg::digits(const QString& value) {
    // Anything but plain digits becomes an empty number, which ServiceSql refuses.
    if (value.isEmpty() || !IsAllDigits(value)) return SqlArg(Kind::Number, QString());
    return SqlArg(Kind::Number, value);
}

SqlArg SqlArg::text(const QString& value) {
    return SqlArg(Kind::Text, value);
}

std::optional<QString> SqlQuote(const QString& text) {
    if (text.contains(QChar(u'\0'))) return std::nullopt;
    // The statement travels in code page 936: a character it cannot carry would reach the
    // service as "?" and be kept or matched so.
    QStringList unsendable;
    if (CollectUnsendable(text, unsendable)) return std::nullopt;
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('\'');
    for (const QChar c : text) {
        if (c == QLatin1Char('\'')) out += QLatin1Char('\'');
        out += c;
    }
    out += QLatin1Char('\'');
    return out;
}

namespace {

std::optional<QString> render(const SqlArg& arg) {
    if (arg.kind() == SqlArg::Kind::Text) return SqlQuote(arg.value());
    const QString& v = arg.value();
    // A number is plain decimal: digits, with a minus sign only when it came from a
    // whole number (SqlArg::number). Nothing else can end the number early.
    const QStringView digits = v.startsWith(QLatin1Char('-')) ? QStringView(v).mid(1) : QStringView(v);
    if (digits.isEmpty() || !IsAllDigits(digits.toString())) return std::nullopt;
    return v;
}

}  // namespace

std::optional<QString> ServiceSql(const QString& pattern, std::initializer_list<SqlArg> args) {
    QString out;
    out.reserve(pattern.size() + 32);
    auto next = args.begin();
    for (const QChar c : pattern) {
        if (c != QLatin1Char('?')) {
            out += c;
            continue;
        }
        if (next == args.end()) return std::nullopt;
        const auto value = render(*next++);
        if (!value) return std::nullopt;
        out += *value;
    }
    if (next != args.end()) return std::nullopt;
    return out;
}

}  // namespace tavo
