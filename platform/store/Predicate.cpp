/*
 * Builds filter criteria. Each factory sets one operator, field, values and case sensitivity
 * through the private constructor; the orderings, between and the null tests are always case
 * sensitive. all() flattens its parts into a single And, and operator&& goes through it, so
 * chained ands never nest.
 */
#include "platform/store/Predicate.h"

namespace tavo {

Predicate Predicate::equal(const QString& field, const QVariant& value, Qt::CaseSensitivity cs) {
    return Predicate(Op::Equal, field, {value}, cs);
}
Predicate Predicate::notEqual(const QString& field, const QVariant& value, Qt::CaseSensitivity cs) {
    return Predicate(Op::NotEqual, field, {value}, cs);
}
Predicate Predicate::less(const QString& field, const QVariant& value) {
    return Predicate(Op::Less, field, {value}, Qt::CaseSensitive);
}
Predicate Predicate::lessOrEqual(const QString& field, const QVariant& value) {
    return Predicate(Op::LessEqual, field, {value}, Qt::CaseSensitive);
}
Predicate Predicate::greater(const QString& field, const QVariant& value) {
    return Predicate(Op::Greater, field, {value}, Qt::CaseSensitive);
}
Predicate Predicate::greaterOrEqual(const QString& field, const QVariant& value) {
    return Predicate(Op::GreaterEqual, field, {value}, Qt::CaseSensitive);
}
Predicate Predicate::between(const QString& field, const QVariant& low, const QVariant& high) {
    return Predicate(Op::Between, field, {low, high}, Qt::CaseSensitive);
}
Predicate Predicate::prefix(const QString& field, const QString& text, Qt::CaseSensitivity cs) {
    return Predicate(Op::Prefix, field, {text}, cs);
}
Predicate Predicate::contains(const QString& field, const QString& text, Qt::CaseSensitivity cs) {
    return Predicate(Op::Contains, field, {text}, cs);
}
Predicate Predicate::in(const QString& field, const QVariantList& values, Qt::CaseSensitivity cs) {
    return Predicate(Op::In, field, values, cs);
}
Predicate Predicate::isNull(const QString& field) {
    return Predicate(Op::IsNull, field, {}, Qt::CaseSensitive);
}
Predicate Predicate::notNull(const QString& field) {
    return Predicate(Op::NotNull, field, {}, Qt::CaseSensitive);
}

Predicate Predicate::all(const QList<Predicate>& parts) {
    Predicate p;
    for (const Predicate& part : parts) {
        // A part that matches every row adds nothing to a conjunction.
        if (part.m_op == Op::All) continue;
        // And predicates are only made here, always from flat parts, so splicing their parts keeps
        // the result one level deep.
        if (part.m_op == Op::And)
            p.m_parts += part.m_parts;
        else
            p.m_parts.append(part);
    }
    // With no parts left, the result matches every row.
    if (p.m_parts.isEmpty()) return Predicate();
    // all({isNull(a), Predicate()}) leaves one part, so isNull(a) itself is returned rather than
    // an And of one.
    if (p.m_parts.size() == 1) return p.m_parts.first();
    p.m_op = Op::And;
    return p;
}

Predicate operator&&(const Predicate& a, const Predicate& b) {
    return Predicate::all({a, b});
}

}  // namespace tavo
