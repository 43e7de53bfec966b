#include "platform/store/MaintenancePages.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tavo {

namespace {

// What a page was found to be, once something points to it.
enum Kind : unsigned char { Unseen = 0, TreePage, OverflowPage, FreeTrunk, FreeLeaf };

quint32 be32(const unsigned char* p) {
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}
quint32 be16(const unsigned char* p) {
    return (quint32(p[0]) << 8) | quint32(p[1]);
}

// A variable-length whole number of the file format at p, at most end - p bytes long: its
// length, 0 when it runs past end.
int varint(const unsigned char* p, const unsigned char* end, quint64* value) {
    quint64 v = 0;
    for (int i = 0; i < 9; ++i) {
        if (p + i >= end) return 0;
        if (i == 8) {
            *value = (v << 8) | p[i];
            return 9;
        }
        v = (v << 7) | (p[i] & 0x7f);
        if (!(p[i] & 0x80)) {
            *value = v;
            return i + 1;
        }
    }
    return 0;
}

class Clearer {
public:
    Clearer(PageFile& file, quint32 pageSize, quint32 pages, const std::function<void(quint32)>& done)
        : m_file(file),
          m_size(pageSize),
          m_pages(pages),
          m_done(done),
          m_kind(pages, Unseen),
          m_page(pageSize),
          m_clean(pageSize) {}

    ClearResult run(const std::vector<quint32>& roots) {
        if (m_size < 512 || m_size > 65536 || (m_size & (m_size - 1)) != 0 || m_pages == 0) return ClearResult::Damaged;
        if (!load(1)) return m_result;
        unsigned char header[100];
        std::memcpy(header, m_page.data(), sizeof header);
        const quint32 declaredSize = be16(header + 16) == 1 ? 65536 : be16(header + 16);
        if (declaredSize != m_size) return ClearResult::Damaged;
        // Bytes kept at each page's end for another use, and pointer-map pages, are not walked.
        if (header[20] != 0 || be32(header + 52) != 0) return ClearResult::Unsupported;
        if (be32(header + 28) != m_pages) return ClearResult::Damaged;

        if (!walkTree(1)) return m_result;
        for (const quint32 root : roots)
            if (root != 1 && !walkTree(root)) return m_result;
        if (!walkFreeList(be32(header + 32), be32(header + 36))) return m_result;
        // Free leaves, and pages nothing points to (the page kept for file locks): all zero.
        std::fill(m_clean.begin(), m_clean.end(), 0);
        for (quint32 p = 1; p <= m_pages; ++p) {
            const Kind k = Kind(m_kind[p - 1]);
            if (k != Unseen && k != FreeLeaf) continue;
            if (!load(p)) return m_result;
            if (std::memcmp(m_page.data(), m_clean.data(), m_size) != 0 && !m_file.write(p, m_clean.data()))
                return ClearResult::Failed;
            tick();
        }
        return ClearResult::Done;
    }

private:
    bool load(quint32 page) {
        if (!m_file.read(page, m_page.data())) {
            m_result = ClearResult::Failed;
            return false;
        }
        return true;
    }

    bool damaged() {
        m_result = ClearResult::Damaged;
        return false;
    }

    // Notes what page is; a page met a second time (or out of the file) means a damaged file.
    bool claim(quint32 page, Kind kind) {
        if (page < 1 || page > m_pages || m_kind[page - 1] != Unseen) return false;
        m_kind[page - 1] = kind;
        return true;
    }

    void tick() {
        if (m_done && ++m_ticks % 256 == 0) m_done(m_ticks);
    }

    // Writes the page back with every byte outside the kept ranges zeroed (when that changes it).
    bool keepOnly(quint32 page) {
        std::sort(m_keep.begin(), m_keep.end());
        std::fill(m_clean.begin(), m_clean.end(), 0);
        quint32 end = 0;
        for (const auto& [from, to] : m_keep) {
            if (from < end) return damaged();  // two things claim the same bytes
            std::memcpy(m_clean.data() + from, m_page.data() + from, to - from);
            end = to;
        }
        if (std::memcmp(m_page.data(), m_clean.data(), m_size) != 0 && !m_file.write(page, m_clean.data())) {
            m_result = ClearResult::Failed;
            return false;
        }
        tick();
        return true;
    }

    // A long value's pages past the part kept in its cell: bytes of it still to come.
    bool walkOverflow(quint32 first, quint64 bytes) {
        quint32 page = first;
        while (bytes > 0) {
            if (!claim(page, OverflowPage)) return damaged();
            if (!load(page)) return false;
            const quint32 next = be32(m_page.data());
            const quint64 here = std::min<quint64>(bytes, m_size - 4);
            bytes -= here;
            if (bytes == 0 && next != 0) return damaged();
            m_keep.clear();
            m_keep.push_back({0, quint32(4 + here)});
            if (!keepOnly(page)) return false;
            page = next;
        }
        return true;
    }

    // The payload of a cell kept on its page, by the kind of tree: its length, and whether the
    // rest is on overflow pages.
    void localPayload(bool tableLeaf, quint64 payload, quint64* local, bool* overflows) const {
        const quint64 usable = m_size;
        const quint64 maxLocal = tableLeaf ? usable - 35 : (usable - 12) * 64 / 255 - 23;
        const quint64 minLocal = (usable - 12) * 32 / 255 - 23;
        if (payload <= maxLocal) {
            *local = payload;
            *overflows = false;
            return;
        }
        const quint64 surplus = minLocal + (payload - minLocal) % (usable - 4);
        *local = surplus <= maxLocal ? surplus : minLocal;
        *overflows = true;
    }

    // Walks the table or index whose first page is root, keeping of each page its header, cell
    // pointers, cells and the links of its freed blocks, and zeroing the rest.
    bool walkTree(quint32 root) {
        if (!claim(root, TreePage)) return damaged();
        std::vector<quint32> stack{root};
        bool table = false;
        bool first = true;
        while (!stack.empty()) {
            const quint32 page = stack.back();
            stack.pop_back();
            if (!load(page)) return false;
            const unsigned char* d = m_page.data();
            const unsigned char* const end = d + m_size;
            const quint32 hdr = page == 1 ? 100 : 0;
            const unsigned char type = d[hdr];
            const bool isTable = type == 0x05 || type == 0x0d;
            if (!isTable && type != 0x02 && type != 0x0a) return damaged();
            if (first) table = isTable;
            first = false;
            if (isTable != table) return damaged();
            const bool leaf = type == 0x0a || type == 0x0d;
            const quint32 headerSize = leaf ? 8 : 12;
            const quint32 cells = be16(d + hdr + 3);
            const quint32 pointersEnd = hdr + headerSize + 2 * cells;
            quint32 contentStart = be16(d + hdr + 5);
            if (contentStart == 0) contentStart = 65536;
            if (pointersEnd > contentStart || contentStart > m_size) return damaged();

            m_keep.clear();
            m_keep.push_back({0, pointersEnd});
            // Children are taken from the stack in the order of their keys, which is mostly the
            // order of their pages in the file: pushed last to first.
            const size_t below = stack.size();
            if (!leaf) {
                const quint32 right = be32(d + hdr + 8);
                if (!claim(right, TreePage)) return damaged();
                stack.push_back(right);
            }
            for (quint32 i = 0; i < cells; ++i) {
                const quint32 at = be16(d + hdr + headerSize + 2 * i);
                if (at < contentStart || at >= m_size) return damaged();
                const unsigned char* c = d + at;
                quint32 size = 0;
                quint64 payload = 0, local = 0;
                bool overflows = false;
                if (!leaf) {
                    if (c + 4 > end) return damaged();
                    const quint32 child = be32(c);
                    if (!claim(child, TreePage)) return damaged();
                    stack.push_back(child);
                    size = 4;
                }
                if (type == 0x05) {
                    quint64 key = 0;
                    const int n = varint(c + size, end, &key);
                    if (n == 0) return damaged();
                    size += n;
                } else {
                    const int n = varint(c + size, end, &payload);
                    if (n == 0) return damaged();
                    size += n;
                    if (type == 0x0d) {
                        quint64 key = 0;
                        const int k = varint(c + size, end, &key);
                        if (k == 0) return damaged();
                        size += k;
                    }
                    // No value is longer than the file.
                    if (payload > quint64(m_pages) * m_size) return damaged();
                    localPayload(type == 0x0d, payload, &local, &overflows);
                    if (quint64(size) + local + (overflows ? 4 : 0) > m_size) return damaged();
                    size += quint32(local) + (overflows ? 4 : 0);
                }
                size = std::max<quint32>(size, 4);
                if (at + size > m_size) return damaged();
                m_keep.push_back({at, at + size});
                if (overflows) m_chains.push_back({be32(c + size - 4), payload - local});
            }
            // The freed blocks: in ascending order, each a link and its size, inside the content.
            quint32 block = be16(d + hdr + 1);
            quint32 previous = 0;
            while (block != 0) {
                if (block <= previous || block < contentStart || block + 4 > m_size) return damaged();
                const quint32 size = be16(d + block + 2);
                if (size < 4 || block + size > m_size) return damaged();
                m_keep.push_back({block, block + 4});
                previous = block;
                block = be16(d + block);
            }
            std::reverse(stack.begin() + qsizetype(below) + (leaf ? 0 : 1), stack.end());
            if (!keepOnly(page)) return false;
            // The long values of this page's cells, while their page numbers are at hand.
            std::vector<std::pair<quint32, quint64>> chains;
            chains.swap(m_chains);
            for (const auto& [firstPage, bytes] : chains)
                if (!walkOverflow(firstPage, bytes)) return false;
        }
        return true;
    }

    // The free-page list: each trunk keeps its link, count and leaf numbers; leaves are zeroed
    // with the pages nothing points to.
    bool walkFreeList(quint32 trunk, quint32 total) {
        quint64 seen = 0;
        while (trunk != 0) {
            if (!claim(trunk, FreeTrunk)) return damaged();
            if (!load(trunk)) return false;
            const unsigned char* d = m_page.data();
            const quint32 leaves = be32(d + 4);
            if (leaves > m_size / 4 - 2) return damaged();
            for (quint32 i = 0; i < leaves; ++i)
                if (!claim(be32(d + 8 + 4 * i), FreeLeaf)) return damaged();
            seen += 1 + leaves;
            const quint32 next = be32(d);
            m_keep.clear();
            m_keep.push_back({0, 8 + 4 * leaves});
            if (!keepOnly(trunk)) return false;
            trunk = next;
        }
        return seen == total || damaged();
    }

    PageFile& m_file;
    const quint32 m_size;
    const quint32 m_pages;
    const std::function<void(quint32)>& m_done;
    std::vector<unsigned char> m_kind;
    std::vector<unsigned char> m_page;
    std::vector<unsigned char> m_clean;
    std::vector<std::pair<quint32, quint32>> m_keep;
    std::vector<std::pair<quint32, quint64>> m_chains;
    quint32 m_ticks = 0;
    ClearResult m_result = ClearResult::Damaged;
};

}  // namespace

qint64 CountTreePages(PageFile& file, quint32 pageSize, quint32 pages, quint32 root) {
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0 || root < 1 || root > pages) return -1;
    std::vector<unsigned char> page(pageSize), child(pageSize);
    std::vector<bool> seen(pages, false);
    const auto isTree = [](unsigned char t) { return t == 0x02 || t == 0x05 || t == 0x0a || t == 0x0d; };
    const auto isLeaf = [](unsigned char t) { return t == 0x0a || t == 0x0d; };
    std::vector<quint32> stack{root};
    seen[root - 1] = true;
    qint64 counted = 0;
    while (!stack.empty()) {
        const quint32 at = stack.back();
        stack.pop_back();
        if (!file.read(at, page.data())) return -1;
        const quint32 hdr = at == 1 ? 100 : 0;
        const unsigned char type = page[hdr];
        if (!isTree(type)) return -1;
        ++counted;
        if (isLeaf(type)) continue;
        const quint32 cells = be16(page.data() + hdr + 3);
        if (hdr + 12 + 2 * cells > pageSize) return -1;
        std::vector<quint32> children;
        children.reserve(cells + 1);
        for (quint32 i = 0; i < cells; ++i) {
            const quint32 offset = be16(page.data() + hdr + 12 + 2 * i);
            if (offset + 4 > pageSize) return -1;
            children.push_back(be32(page.data() + offset));
        }
        children.push_back(be32(page.data() + hdr + 8));
        for (const quint32 c : children) {
            if (c < 1 || c > pages || seen[c - 1]) return -1;
            seen[c - 1] = true;
        }
        // Every child of a page lies at the same depth: when the first is a leaf, all are.
        if (!file.read(children.front(), child.data())) return -1;
        if (isLeaf(child[0])) {
            counted += qint64(children.size());
            continue;
        }
        stack.insert(stack.end(), children.begin(), children.end());
    }
    return counted;
}

ClearResult ClearUnusedSpace(PageFile& file, quint32 pageSize, quint32 pages, const std::vector<quint32>& roots,
                             const std::function<void(quint32 pagesDone)>& done) {
    Clearer clearer(file, pageSize, pages, done);
    return clearer.run(roots);
}

}  // namespace tavo
