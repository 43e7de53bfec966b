#include "platform/sheets/XlsxPartIndex.h"

#include <algorithm>

namespace tavo::sheets {

namespace {

unsigned char asciiLower(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

PartIndex::PartIndex() = default;

quint64 PartIndex::hashOf(QByteArrayView name) const {
    quint64 h = 14695981039346656037ull;
    for (const char ch : name) {
        h ^= asciiLower(ch);
        h *= 1099511628211ull;
    }
    return h;
}

void PartIndex::add(QByteArrayView name, quint64 directoryAt, quint64 number) {
    m_places.push_back({hashOf(name), directoryAt, number});
}

void PartIndex::seal() {
    std::stable_sort(m_places.begin(), m_places.end(), [](const Place& a, const Place& b) { return a.hash < b.hash; });
}

std::span<const PartIndex::Place> PartIndex::candidates(QByteArrayView name) const {
    const quint64 hash = hashOf(name);
    const auto [from, to] = std::equal_range(m_places.begin(), m_places.end(), Place{hash, 0, 0},
                                             [](const Place& a, const Place& b) { return a.hash < b.hash; });
    return {from, to};
}

}  // namespace tavo::sheets
