#pragma once

// The directory of an .xlsx archive, read once: where each entry is, found by a hash of its
// name (ASCII letters in either case alike, as the parts are named). The hash is SipHash-2-4
// under a key drawn from the system's random source for each index: the names are the file's,
// and under a hash without a secret key a file can give thousands of entries one hash, which
// every lookup of another name of that hash would compare one by one.

#include <QByteArrayView>
#include <QtGlobal>

#include <cstddef>
#include <span>
#include <vector>

namespace tavo::sheets {

class PartIndex {
public:
    // Where an entry is in the archive's directory (minizip's unz64_file_pos).
    struct Place {
        quint64 hash;
        quint64 directoryAt;
        quint64 number;
    };

    // A fresh key.
    PartIndex();

    void reserve(std::size_t entries) { m_places.reserve(entries); }
    // The entries in the directory's order, then seal() once.
    void add(QByteArrayView name, quint64 directoryAt, quint64 number);
    void seal();

    // The entries whose names hash as `name` does, in the directory's order: the entries of that
    // name and any whose name shares its hash. The caller compares the names.
    std::span<const Place> candidates(QByteArrayView name) const;

    quint64 hashOf(QByteArrayView name) const;

private:
    quint64 m_key[2];
    std::vector<Place> m_places;  // sorted by hash, in the directory's order among equals
};

}  // namespace tavo::sheets
