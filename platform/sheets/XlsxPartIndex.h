#pragma once

// The directory of an .xlsx archive, read once: where each entry is, found by a hash of its
// name (ASCII letters in either case alike, as the parts are named).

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
    std::vector<Place> m_places;  // sorted by hash, in the directory's order among equals
};

}  // namespace tavo::sheets
