// The send records (tblSendSM): the batch list's walk, the record query and the deletions.

#include "platform/store/DataSetsImpl.h"

#include <QSet>

#include <algorithm>

namespace tavo {

namespace sets {

namespace {

// The newest `limit` batches of sent and failed records without grouping the whole table.
// The date index (date, batch, state) is walked from its newest end one (date, batch) pair at
// a time, each step a seek past every record of the pair just met, so the cost follows the
// number of pairs and not the size of the batches. A pair counts when it holds a sent or
// failed record; a batch is first met at its latest such date, so the batches come in the
// order of the full grouping: date descending, ties to the greater batch, the records without
// a batch after those with one, undated records last. Each batch gives the ID of its first
// record of that latest date (the last record when none is dated), as the grouping, which
// visits a batch's records in the order written, takes its Note from. rows: those IDs, a JSON
// array.
class BatchWalk {
public:
    explicit BatchWalk(SqliteDb& db)
        : m_first(db,
                  "SELECT SendDate, SmID FROM tblSendSM INDEXED BY ixSendSMSendDate WHERE SendDate IS NOT NULL "
                  "ORDER BY SendDate DESC, SmID DESC LIMIT 1"),
          m_sameDate(db,
                     "SELECT SendDate, SmID FROM tblSendSM INDEXED BY ixSendSMSendDate "
                     "WHERE SendDate = ?1 AND SmID < ?2 ORDER BY SmID DESC LIMIT 1"),
          m_noBatch(db,
                    "SELECT SendDate FROM tblSendSM INDEXED BY ixSendSMSendDate "
                    "WHERE SendDate IS ?1 AND SmID IS NULL LIMIT 1"),
          m_older(db,
                  "SELECT SendDate, SmID FROM tblSendSM INDEXED BY ixSendSMSendDate WHERE SendDate < ?1 "
                  "ORDER BY SendDate DESC, SmID DESC LIMIT 1"),
          m_undated(db,
                    "SELECT SendDate, SmID FROM tblSendSM INDEXED BY ixSendSMSendDate "
                    "WHERE SendDate IS NULL AND SmID < ?1 ORDER BY SmID DESC LIMIT 1"),
          m_undatedFirst(db,
                         "SELECT SendDate, SmID FROM tblSendSM INDEXED BY ixSendSMSendDate "
                         "WHERE SendDate IS NULL ORDER BY SmID DESC LIMIT 1"),
          m_firstId(db,
                    "SELECT ID FROM tblSendSM INDEXED BY ixSendSMSendDate "
                    "WHERE SendDate IS ?1 AND SmID IS ?2 AND State = ?3 ORDER BY ID LIMIT 1"),
          m_lastId(db,
                   "SELECT ID FROM tblSendSM INDEXED BY ixSendSMSendDate "
                   "WHERE SendDate IS ?1 AND SmID IS ?2 AND State = ?3 ORDER BY ID DESC LIMIT 1") {}

    struct Pair {
        QVariant date;  // null: undated
        QVariant smId;  // null: no batch
    };

    // The first pair of the walk; false at the end or on a failure (see failed()).
    bool first(Pair* p) {
        if (seek(m_first, {}, p)) return true;
        return !failed() && seek(m_undatedFirst, {}, p);
    }

    // The pair after p in the walk's order.
    bool next(Pair* p) {
        const Pair at = *p;
        if (!at.date.isNull()) {
            // Past the pair: its date with a lesser batch, then its date without a batch (last
            // within a date), then an older date. Each is a seek on both leading columns; a
            // row-value bound would seek on the date alone and step through the whole pair.
            if (!at.smId.isNull()) {
                if (seek(m_sameDate, {at.date, at.smId}, p)) return true;
                if (failed()) return false;
                if (seek(m_noBatch, {at.date}, nullptr)) {
                    *p = {at.date, QVariant()};
                    return true;
                }
                if (failed()) return false;
            }
            if (seek(m_older, {at.date}, p)) return true;
            return !failed() && seek(m_undatedFirst, {}, p);
        }
        if (at.smId.isNull()) return false;
        if (seek(m_undated, {at.smId}, p)) return true;
        if (failed() || !seek(m_noBatch, {QVariant()}, nullptr)) return false;
        *p = {QVariant(), QVariant()};
        return true;
    }

    // The record whose Note stands for the batch at pair p: its first sent or failed record
    // there (its last when p is undated); 0 when the pair holds none.
    qint64 recordOf(const Pair& p) {
        SqliteStatement& st = p.date.isNull() ? m_lastId : m_firstId;
        qint64 best = 0;
        for (const int state : {1, 2}) {
            st.reset();
            st.bind(1, p.date);
            st.bind(2, p.smId);
            st.bind(3, state);
            if (!st.step()) {
                if (!st.ok()) m_error = st.error();
                continue;
            }
            const qint64 id = st.int64(0);
            if (best == 0 || (p.date.isNull() ? id > best : id < best)) best = id;
        }
        return best;
    }

    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    bool valid() {
        for (SqliteStatement* st :
             {&m_first, &m_sameDate, &m_noBatch, &m_older, &m_undated, &m_undatedFirst, &m_firstId, &m_lastId})
            if (!st->isValid()) {
                m_error = st->error();
                return false;
            }
        return true;
    }

private:
    bool seek(SqliteStatement& st, const QVariantList& binds, Pair* out) {
        st.reset();
        st.bindAll(binds);
        if (!st.step()) {
            if (!st.ok()) m_error = st.error();
            return false;
        }
        if (out) *out = {st.value(0), st.columnCount() > 1 ? st.value(1) : QVariant()};
        return true;
    }

    SqliteStatement m_first, m_sameDate, m_noBatch, m_older, m_undated, m_undatedFirst, m_firstId, m_lastId;
    QString m_error;
};

}  // namespace

bool newestBatchRows(SqliteDb& db, qint64 limit, QString* rows, QString* error) {
    QByteArray list = "[";
    if (limit > 0) {
        const ReadLock lock(db);
        BatchWalk walk(db);
        if (!walk.valid()) {
            *error = walk.error();
            return false;
        }
        QSet<QString> seen;
        bool noBatchSeen = false;
        qint64 found = 0;
        BatchWalk::Pair p;
        for (bool more = walk.first(&p); more && found < limit; more = walk.next(&p)) {
            const bool noBatch = p.smId.isNull();
            const QString smId = noBatch ? QString() : p.smId.toString();
            if (noBatch ? noBatchSeen : seen.contains(smId)) continue;
            const qint64 id = walk.recordOf(p);
            if (walk.failed()) break;
            if (id == 0) continue;  // pending or timed records only
            if (noBatch)
                noBatchSeen = true;
            else
                seen.insert(smId);
            if (list.size() > 1) list += ',';
            list += QByteArray::number(id);
            ++found;
        }
        if (walk.failed()) {
            *error = walk.error();
            return false;
        }
    }
    list += ']';
    *rows = QString::fromLatin1(list);
    return true;
}

}  // namespace sets

using namespace sets;

// One delete of send records in its own transaction; never inside a maintenance one.
bool DataSets::Impl::deleteSent(const QString& sql, const QVariantList& binds, qint64* removed) {
    const std::shared_ptr<SqliteDb> store = beginCall();
    if (!store) return false;
    if (store->inTransaction()) {
        error = kBusy;
        return false;
    }
    SqliteTransaction tx(*store);
    if (!tx.isActive() || !store->exec(sql, binds)) {
        error = store->lastError();
        return false;
    }
    const qint64 n = store->changes();
    if (!tx.commit()) {
        error = store->lastError();
        return false;
    }
    if (removed) *removed = n;
    return true;
}

// ---- Named operations -----------------------------------------------------------------------------------------

bool DataSets::PurgeSentRecords(qint64* removed) {
    return d->deleteSent(QStringLiteral("DELETE FROM tblSendSM WHERE State IN (1, 2)"), {}, removed);
}

bool DataSets::DeleteSentRecordsOfBatch(const QString& smId, qint64* removed) {
    return d->deleteSent(QStringLiteral("DELETE FROM tblSendSM WHERE SmID = ?1 AND State IN (1, 2)"), {smId}, removed);
}

bool DataSets::DeleteSentRecords(const QList<qint64>& ids, qint64* removed) {
    // The IDs travel as one bound JSON array, so any number of them is still one statement.
    QByteArray list = "[";
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i) list += ',';
        list += QByteArray::number(ids.at(i));
    }
    list += ']';
    return d->deleteSent(
        QStringLiteral("DELETE FROM tblSendSM WHERE State IN (1, 2) AND ID IN (SELECT value FROM json_each(?1))"),
        {QString::fromLatin1(list)}, removed);
}

RecordsetPtr DataSets::QuerySentRecords(const SentRecordQuery& query) {
    d->error.clear();
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return nullptr;
    if (!query.begin.isValid() || !query.end.isValid()) {
        d->error = QStringLiteral("invalid date range");
        return nullptr;
    }
    const bool oneState = query.state == 1 || query.state == 2;
    const QVariantList binds{QDateTime(query.begin, QTime(0, 0)), QDateTime(query.end.addDays(1), QTime(0, 0)),
                             oneState ? query.state : 0, query.name, query.number};
    // Names and numbers are literal parts (instr, not LIKE), so "%", "_", "*" and "'" are
    // ordinary characters; the range takes the begin day from its midnight on. The same
    // filter is checked on every row whichever way the rows are found.
    QString filter = QStringLiteral("SendDate >= ?1 AND SendDate < ?2 AND ") +
                     (oneState ? QStringLiteral("+State = ?3") : QStringLiteral("+State IN (1, 2)"));
    if (!query.name.isEmpty()) filter += QStringLiteral(" AND instr(lower(UserNames), lower(?4)) > 0");
    if (!query.number.isEmpty()) filter += QStringLiteral(" AND instr(RevCode, ?5) > 0");
    const QString cols = QStringLiteral("ID, SmID, RevCode, UserNames, Content, SendDate, Note, State, Num");

    // The IDs the table spans: a scan in ID order visits the rows between them. (Each of min
    // and max alone is one look-up at an end of the table; together in one select they would
    // make a scan.)
    qint64 low = 0, high = 0;
    std::vector<qint64> ids;
    bool narrow = true;
    {
        const ReadLock lock(*db);
        SqliteStatement span(*db, "SELECT (SELECT min(ID) FROM tblSendSM), (SELECT max(ID) FROM tblSendSM)");
        if (span.step()) {
            low = span.int64(0);
            high = span.int64(1);
        }
        if (!span.ok()) {
            d->error = span.error();
            return nullptr;
        }
        // A narrow range is found on the date index and its rows looked up by ID; a wide one is
        // read by one pass over the table in ID order, which beats a look-up per row once the
        // range holds more than a fifth of the table. The IDs in the range are counted on the
        // index up to that share, and kept when the range stays below it.
        const qint64 indexLimit = (high - low + 1) / kQueryIndexShare;
        SqliteStatement inRange(
            *db, QStringLiteral("SELECT ID FROM tblSendSM INDEXED BY ixSendSMSendDate WHERE SendDate >= ?1 AND "
                                "SendDate < ?2 AND State %1 LIMIT ?4")
                     .arg(oneState ? QStringLiteral("= ?3") : QStringLiteral("IN (1, 2)")));
        inRange.bindAll({binds[0], binds[1], binds[2], indexLimit + 1});
        while (inRange.step()) ids.push_back(inRange.int64(0));
        if (!inRange.ok()) {
            d->error = inRange.error();
            return nullptr;
        }
        narrow = qint64(ids.size()) <= indexLimit;
    }

    // The rows are read in chunks of at most kQueryChunkRows rows visited, each its own run
    // of a statement: between chunks no statement is open, so the caller may let its window
    // repaint (and anything else use the store) in the progress hook.
    SqliteStatement rows(*db, narrow ? QStringLiteral("SELECT %1 FROM tblSendSM WHERE ID = ?6 AND %2").arg(cols, filter)
                                     : QStringLiteral("SELECT %1 FROM tblSendSM NOT INDEXED WHERE ID > ?6 AND ID <= ?7 "
                                                      "AND %2 ORDER BY ID")
                                           .arg(cols, filter));
    if (!rows.isValid()) {
        d->error = rows.error();
        return nullptr;
    }
    RowReader reader(rows, {});
    rows.bindAll(binds);  // kept by each run: only the IDs change
    const auto run = [&](qint64 from, qint64 to) {
        rows.rewind();
        rows.bind(6, from);
        if (!narrow) rows.bind(7, to);
        if (reader.readAll(rows)) return true;
        d->error = rows.error();
        return false;
    };
    // Room for every row that can come: all of them are moved at once otherwise each time the
    // columns grow, a long stretch without a progress call. Memory is only used as the rows are
    // written, so a bound far above the rows found costs nothing.
    reader.reserve(narrow ? qint64(ids.size()) : high - low + 1);
    const auto stop = [&] {
        if (!query.stopped || !query.stopped()) return false;
        d->error = QStringLiteral("stopped");
        return true;
    };
    // The look at the range is a stretch of its own.
    if (query.progress) query.progress(0, narrow ? qint64(ids.size()) : high - low + 1);
    if (stop()) return nullptr;
    if (narrow) {
        std::sort(ids.begin(), ids.end());
        const qint64 total = qint64(ids.size());
        for (qint64 done = 0; done < total;) {
            const qint64 chunkEnd = std::min(total, done + kQueryChunkRows);
            {
                const ReadLock lock(*db);
                for (; done < chunkEnd; ++done)
                    if (!run(ids[size_t(done)], 0)) return nullptr;
            }
            if (query.progress) query.progress(done, total);
            if (stop()) return nullptr;
        }
    } else {
        ids = {};
        const qint64 total = high - low + 1;
        for (qint64 from = low - 1; from < high;) {
            const qint64 to = std::min(high, from + kQueryChunkRows);
            if (!run(from, to)) return nullptr;
            from = to;
            if (query.progress) query.progress(from - low + 1, total);
            if (stop()) return nullptr;
        }
    }
    RecordsetPtr rs = reader.finish();
    rs->setUniqueTable(QStringLiteral("tblSendSM"));
    return rs;
}

}  // namespace tavo
