#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

namespace tavo {

// A typed criterion for Recordset::setFilter and Recordset::find.
//
// Criteria are built from a field name, an operator and values; they are never text
// pasted into a query, so a value such as "' Or ''='", "%", "*" or "]" is matched as
// the literal text it is.
//
// Values are converted to the field's type when the criterion is applied:
//   - Integer fields take numbers or digit texts ("5", "-3"); a value that is no number
//     matches no row (and makes notEqual match every non-null row).
//   - DateTime fields take QDateTime, QDate (midnight) or a text in "yyyy-MM-dd",
//     "yyyy-MM-dd hh:mm", "yyyy-MM-dd hh:mm:ss" or "yyyy/M/d[ h:m[:s]]" form.
//   - Boolean fields take bools, numbers (0 = false) or "True"/"False".
//   - Text fields take any value as its text.
// A null field never satisfies equal/notEqual/ordering/prefix/contains/in; test it with
// isNull()/notNull().
//
// Text comparison: equal, notEqual, in and the orderings compare exactly by default;
// prefix and contains ignore case by default (the card and record finds).
class Predicate {
public:
    enum class Op : quint8 {
        All,  // matches every row (a default-constructed predicate)
        Equal,
        NotEqual,
        Less,
        LessEqual,
        Greater,
        GreaterEqual,
        Between,  // low <= value <= high
        Prefix,
        Contains,
        In,
        IsNull,
        NotNull,
        And,
    };

    Predicate() = default;

    static Predicate equal(const QString& field, const QVariant& value, Qt::CaseSensitivity cs = Qt::CaseSensitive);
    static Predicate notEqual(const QString& field, const QVariant& value, Qt::CaseSensitivity cs = Qt::CaseSensitive);
    static Predicate less(const QString& field, const QVariant& value);
    static Predicate lessOrEqual(const QString& field, const QVariant& value);
    static Predicate greater(const QString& field, const QVariant& value);
    static Predicate greaterOrEqual(const QString& field, const QVariant& value);
    static Predicate between(const QString& field, const QVariant& low, const QVariant& high);
    static Predicate prefix(const QString& field, const QString& text, Qt::CaseSensitivity cs = Qt::CaseInsensitive);
    static Predicate contains(const QString& field, const QString& text, Qt::CaseSensitivity cs = Qt::CaseInsensitive);
    static Predicate in(const QString& field, const QVariantList& values, Qt::CaseSensitivity cs = Qt::CaseSensitive);
    static Predicate isNull(const QString& field);
    static Predicate notNull(const QString& field);
    // Every part must hold; an empty list matches every row.
    static Predicate all(const QList<Predicate>& parts);

    Op op() const { return m_op; }
    const QString& fieldName() const { return m_field; }
    const QVariantList& values() const { return m_values; }
    Qt::CaseSensitivity caseSensitivity() const { return m_cs; }
    const QList<Predicate>& parts() const { return m_parts; }
    bool matchesAll() const { return m_op == Op::All; }

private:
    Predicate(Op op, QString field, QVariantList values, Qt::CaseSensitivity cs)
        : m_op(op), m_field(std::move(field)), m_values(std::move(values)), m_cs(cs) {}

    Op m_op = Op::All;
    QString m_field;
    QVariantList m_values;
    Qt::CaseSensitivity m_cs = Qt::CaseSensitive;
    QList<Predicate> m_parts;
};

// a && b: both must hold (nested ands are flattened).
Predicate operator&&(const Predicate& a, const Predicate& b);

}  // namespace tavo
