/*
 * Stores each picked number as one 64-bit entry: either its packed code or kAside set with an
 * index into the text kept aside. Names sit in a separate vector of position and name pairs,
 * appended in order and found by binary search.
 */
#include "client/send/NumberPicks.h"

#include "client/common/PackedNumber.h"

#include <algorithm>

namespace tavo {

void NumberPicks::append(QStringView number, const QString& name) {
    // pack gives 0 when the number has no code; such a number goes to the text kept aside.
    if (const quint64 code = packed::pack(number)) {
        appendCode(code, name);
        return;
    }
    // The name's position is size() before the push, the index the new number gets; because
    // appends only grow, positions stay ascending for the search in name().
    if (!name.isEmpty()) m_names.emplace_back(size(), name);
    // The third number kept aside, for example, is stored as kAside | 2.
    m_numbers.push_back(kAside | m_aside.size());
    m_aside.push_back(number.toString());
}

void NumberPicks::appendCode(quint64 code, const QString& name) {
    if (!name.isEmpty()) m_names.emplace_back(size(), name);
    m_numbers.push_back(code);
}

quint64 NumberPicks::code(qsizetype i) const {
    const quint64 v = m_numbers[static_cast<size_t>(i)];
    return v & kAside ? 0 : v;
}

QString NumberPicks::number(qsizetype i) const {
    const quint64 v = m_numbers[static_cast<size_t>(i)];
    return v & kAside ? m_aside[static_cast<size_t>(v & ~kAside)] : packed::text(v);
}

QString NumberPicks::name(qsizetype i) const {
    // A binary search over positions; an index with no stored name gives an empty string.
    const auto it = std::lower_bound(m_names.begin(), m_names.end(), i,
                                     [](const std::pair<qsizetype, QString>& e, qsizetype at) { return e.first < at; });
    return it != m_names.end() && it->first == i ? it->second : QString();
}

CardPickEntries NumberPicks::entries() const {
    CardPickEntries out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i) out.append({key(i), name(i)});
    return out;
}

}  // namespace tavo
