#pragma once

// The numbers the number import window hands over: in the order of its rows, each number once,
// as number + "K" keys with the name found beside each (empty when there was none). Held
// compactly for lists of millions: a number is its 64-bit code (PackedNumber.h), a number
// without one is kept aside as text, and a name is stored only when there is one.

#include "client/shell/mainwindow/PageHooks.h"

#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

namespace tavo {

class NumberPicks {
public:
    void reserve(qsizetype n) { m_numbers.reserve(static_cast<size_t>(n)); }
    // Appends a number that is not there yet, with its name (empty: none).
    void append(QStringView number, const QString& name = {});
    // The same for a number given by its code.
    void appendCode(quint64 code, const QString& name = {});

    qsizetype size() const { return static_cast<qsizetype>(m_numbers.size()); }
    bool isEmpty() const { return m_numbers.empty(); }
    // The number's code; 0 when the number has none (then number() gives its text).
    quint64 code(qsizetype i) const;
    QString number(qsizetype i) const;
    QString key(qsizetype i) const { return number(i) + QLatin1Char('K'); }
    QString name(qsizetype i) const;

    // As (key, name) pairs, for small lists.
    CardPickEntries entries() const;

    // How many rows of the file held something other than a mobile number (no row without
    // a number counts), so that the list taking these numbers can say so.
    qint64 invalidRows() const { return m_invalidRows; }
    void setInvalidRows(qint64 n) { m_invalidRows = n; }

private:
    static constexpr quint64 kAside = quint64(1) << 63;
    std::vector<quint64> m_numbers;  // a code, or kAside | the index into m_aside
    std::vector<QString> m_aside;
    std::vector<std::pair<qsizetype, QString>> m_names;  // (position, name), positions ascending
    qint64 m_invalidRows = 0;
};

}  // namespace tavo
