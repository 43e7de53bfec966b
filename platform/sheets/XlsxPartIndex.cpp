/*
 * Maps archive entry names to their places in the archive's directory. add() records each name's
 * keyed hash with its place, seal() sorts the records by hash once, and candidates()
 * binary-searches them for a name's hash. Each index draws its own key, so a hash means something
 * only within the index that made it.
 */
#include "platform/sheets/XlsxPartIndex.h"

#include <QRandomGenerator>

#include <algorithm>
#include <bit>

namespace tavo::sheets {

namespace {

// Only A–Z are lowered and other bytes pass unchanged, so "XL/Workbook.xml" and "xl/workbook.xml"
// hash alike.
unsigned char asciiLower(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

struct SipState {
    quint64 v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    // Absorbs one 64-bit message word with two rounds, the "2" of SipHash-2-4.
    void take(quint64 m) {
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
};

}  // namespace

PartIndex::PartIndex() {
    // The key is drawn once, so every later call on this index hashes a given name the same way.
    QRandomGenerator::system()->generate(std::begin(m_key), std::end(m_key));
}

// SipHash-2-4 of the name with ASCII letters lowered, its bytes taken as little-endian words.
quint64 PartIndex::hashOf(QByteArrayView name) const {
    SipState s{m_key[0] ^ 0x736f6d6570736575ull, m_key[1] ^ 0x646f72616e646f6dull, m_key[0] ^ 0x6c7967656e657261ull,
               m_key[1] ^ 0x7465646279746573ull};
    const qsizetype length = name.size();
    quint64 word = 0;
    int filled = 0;
    for (qsizetype i = 0; i < length; ++i) {
        word |= quint64(asciiLower(name[i])) << (8 * filled);
        if (++filled == 8) {
            s.take(word);
            word = 0;
            filled = 0;
        }
    }
    // The last word holds the leftover bytes in its low end and the length's low byte in its top
    // byte. A 10-byte name gives one full word of bytes 0–7, then a word with bytes 8 and 9 and
    // the value 10 on top.
    s.take(word | quint64(length & 0xff) << 56);
    s.v2 ^= 0xff;
    // Four finishing rounds after v2 is flipped, the "4" of SipHash-2-4.
    for (int i = 0; i < 4; ++i) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

void PartIndex::add(QByteArrayView name, quint64 directoryAt, quint64 number) {
    m_places.push_back({hashOf(name), directoryAt, number});
}

void PartIndex::seal() {
    // The sort is stable, so equal hashes keep the directory's order. It must follow the last
    // add() and come before candidates(), whose binary search needs the order.
    std::stable_sort(m_places.begin(), m_places.end(), [](const Place& a, const Place& b) { return a.hash < b.hash; });
}

std::span<const PartIndex::Place> PartIndex::candidates(QByteArrayView name) const {
    const quint64 hash = hashOf(name);
    // An index with no entries, or no entry of this hash, gives an empty span.
    const auto [from, to] = std::equal_range(m_places.begin(), m_places.end(), Place{hash, 0, 0},
                                             [](const Place& a, const Place& b) { return a.hash < b.hash; });
    return {from, to};
}

}  // namespace tavo::sheets
