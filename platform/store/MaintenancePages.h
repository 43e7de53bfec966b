#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

namespace tavo {

// The pages of a store file, read and written whole by number (1 is the first).
class PageFile {
public:
    virtual ~PageFile() = default;
    virtual bool read(quint32 page, unsigned char* into) = 0;
    virtual bool write(quint32 page, const unsigned char* from) = 0;
};

enum class ClearResult {
    Done,
    Unsupported,  // a layout this does not walk (auto-vacuum, bytes reserved at the page ends)
    Damaged,      // the pages do not make one sound store: nothing can be said of what is unused
    Failed,       // a page could not be read or written
};

// Zeroes every byte of a store file of pages pages of pageSize bytes that holds no data: free
// pages, the unused room and freed cells inside the pages of tables and indexes, the unused end
// of the last page of a long value. What the file's tables and indexes hold, and the structure
// that finds it, stay byte for byte. roots: the first page of every table and index (those of
// the schema table, page 1, is always walked). Each page is read once; memory is a byte per
// page and two pages. done(pages) reports progress now and then, from the calling thread.
// On anything but Done the file may be partly cleared and is to be thrown away.
ClearResult ClearUnusedSpace(PageFile& file, quint32 pageSize, quint32 pages, const std::vector<quint32>& roots,
                             const std::function<void(quint32 pagesDone)>& done = {});

// The pages of the table or index whose first page is root, counted from its inner pages alone
// (a page of a long value's overflow is not counted): about one page in a hundred is read.
// -1 when the pages met do not make a tree.
qint64 CountTreePages(PageFile& file, quint32 pageSize, quint32 pages, quint32 root);

}  // namespace tavo
