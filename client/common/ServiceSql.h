#pragma once

// SQL text for the service's tables.
//
// The service takes plain SQL text (over the UDP SQL link and GetData.asp), so nothing
// can be bound there. Every value spliced into such a text goes through ServiceSql: a
// number must be plain decimal digits, a string literal is quoted with its apostrophes
// doubled and must be carried by code page 936 as it stands. Patterns are the program's own
// constants; values never are. A caller with a user's text names what cannot go in a box
// first (UnsendableText); the refusal here only keeps a changed text from ever going.

#include <QString>

#include <initializer_list>
#include <optional>

namespace tavo {

class SqlArg {
public:
    enum class Kind { Number, Text };

    // A whole number written in plain decimal.
    static SqlArg number(qint64 value);
    // A number or ID that arrives as text (an enterprise ID, a row ID, a count): it must
    // be one or more ASCII digits, nothing else, or the whole text is refused.
    static SqlArg digits(const QString& value);
    // A string literal: written as '...' with every ' doubled. A NUL character, and one code
    // page 936 cannot carry, is refused.
    static SqlArg text(const QString& value);

    Kind kind() const { return m_kind; }
    const QString& value() const { return m_value; }

private:
    SqlArg(Kind k, QString v) : m_kind(k), m_value(std::move(v)) {}
    Kind m_kind;
    QString m_value;
};

// Replaces each "?" of the pattern, left to right, by the next argument in its SQL form
// (numbers bare, texts quoted), so the pattern carries no quotes of its own around a
// placeholder: ServiceSql("Select * from tblRevOpt Where usID=? And Account=?",
// {SqlArg::digits(gUsID), SqlArg::text(gAccount)}). Inserted values are not scanned
// again. nullopt when an argument fails its check or the number of "?" and arguments
// differ.
std::optional<QString> ServiceSql(const QString& pattern, std::initializer_list<SqlArg> args);

// The SQL string literal of a text: "'" + text with ' doubled + "'"; nullopt for a text
// holding a NUL character or a character code page 936 cannot carry.
std::optional<QString> SqlQuote(const QString& text);

}  // namespace tavo
