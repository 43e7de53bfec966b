#pragma once

// Writes a large number of new send records, or of imported cards, in one transaction, a
// chunk at a time, so a batch of any size is recorded without holding all its rows in memory.
// Made by DataSets::BeginAppend.
//
// Fill rows() with addNew()/setValue(), call append() whenever it holds a chunk's worth, and
// commit() at the end. The rows are written as DatSave writes added rows of the same set
// (the same columns and defaults, one moment for every default date), in the order added.
// Until commit() nothing is visible; an appender destroyed without commit(), or one whose
// append() failed, leaves the store as it was. While it is open, other saves on the store are
// refused as busy, as they are during a backup.

#include "platform/store/Recordset.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tavo {

class RecordAppender {
public:
    struct Impl;
    explicit RecordAppender(std::unique_ptr<Impl> impl);
    ~RecordAppender();
    RecordAppender(const RecordAppender&) = delete;
    RecordAppender& operator=(const RecordAppender&) = delete;

    // The chunk being filled: the dataset's fields, no rows but those added since the last
    // append(). Field indices stay the same from chunk to chunk.
    Recordset& rows();
    // The caller's event loop, turned at least every yieldEveryMs while a chunk's rows are
    // written (append(), and before a link or the commit) and at the commit: the writes run on the connection
    // lent to a thread of its own meanwhile, and the store refuses every call, as it does
    // during a backup. The yield should take no user input that could start more work on the
    // store. Without one, everything runs on the caller's thread.
    void setYield(std::function<void()> yield, int yieldEveryMs = 50);
    // Writes the chunk's added rows and empties it (its memory goes back). False on failure;
    // the appender then takes nothing more and commit() fails.
    bool append();
    // Writes what is left and commits (the journal's and the file's writes and syncs, long for
    // a large batch). False (nothing written at all) on failure. A yield given here is used as
    // setYield()'s.
    bool commit(const std::function<void()>& yield = {}, int yieldEveryMs = 50);

    // "CdIn" only, each after the rows added so far: links the numbers into directory gid, in
    // the order given (a number linked there already keeps its one link), and drops the
    // numbers' links to no directory (GID 0). False on failure, as append().
    bool link(qint64 gid, const QStringList& numbers);
    bool dropRootLinks(const QStringList& numbers);
    // Drops the numbers' links to directory gid.
    bool dropLinks(qint64 gid, const QStringList& numbers);

    // Rows written so far.
    qint64 written() const;
    QString error() const;

private:
    std::unique_ptr<Impl> d;
};

}  // namespace tavo
