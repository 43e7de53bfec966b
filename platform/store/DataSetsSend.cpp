// The send records (tblSendSM): the batch list's walk, the record query and the deletions.

#include "platform/store/DataSetsImpl.h"

#include <QSet>

#include <algorithm>
#include <chrono>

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

// The lowest and the highest ID of the send records (0 and 0 when there are none): each one
// look-up at an end of the table (together in one select they would make a scan).
bool sendIdSpan(SqliteDb& db, qint64* low, qint64* high, QString* error) {
    SqliteStatement span(db, "SELECT (SELECT min(ID) FROM tblSendSM), (SELECT max(ID) FROM tblSendSM)");
    if (span.step()) {
        *low = span.int64(0);
        *high = span.int64(1);
    }
    if (!span.ok()) {
        *error = span.error();
        return false;
    }
    return true;
}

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

RecordsetPtr DataSets::ReadSentRecordsAfter(qint64 afterId, qint64 limit) {
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return nullptr;
    // A range of the rowid in its order; the "+" keeps the planner off the state index, which
    // would visit the whole table's states before the first row.
    SqliteStatement rows(*db,
                         "SELECT s.ID, s.SmID, s.RevCode, s.UserNames, s.Content, s.SendDate, s.Note, s.State, s.Num, "
                         "c.Name FROM tblSendSM s LEFT JOIN tblCdDat c ON c.CellPhone = s.RevCode "
                         "WHERE s.ID > ?1 AND +s.State IN (1, 2) ORDER BY s.ID LIMIT ?2");
    if (!rows.isValid()) {
        d->error = rows.error();
        return nullptr;
    }
    rows.bindAll({afterId, std::max<qint64>(limit, 0)});
    RowReader reader(rows, {});
    {
        const ReadLock lock(*db);
        if (!reader.readAll(rows)) {
            d->error = rows.error();
            return nullptr;
        }
    }
    return reader.finish();
}

qint64 DataSets::CountSentRecords(const std::function<void()>& between) {
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return -1;
    qint64 low = 0, high = 0;
    if (!sets::sendIdSpan(*db, &low, &high, &d->error)) return -1;
    // A range of IDs at a time: a count of a large table in one statement is a long stretch.
    constexpr qint64 kCountRange = 65536;
    SqliteStatement count(*db, "SELECT count(*) FROM tblSendSM WHERE State IN (1, 2) AND ID > ?1 AND ID <= ?2");
    if (!count.isValid()) {
        d->error = count.error();
        return -1;
    }
    qint64 total = 0;
    for (qint64 from = low - 1; from < high; from += kCountRange) {
        count.rewind();
        count.bindAll({from, std::min(high, from + kCountRange)});
        if (!count.step()) {
            d->error = count.ok() ? QStringLiteral("no count") : count.error();
            return -1;
        }
        total += count.int64(0);
        count.rewind();
        if (between) between();
    }
    return total;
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
    // filter is checked on every row whichever way the rows are found. The dates are compared
    // as the texts they are stored as: the column's numeric affinity would have SQLite try the
    // bound texts as numbers again on every row, and they never are numbers.
    QString filter = QStringLiteral("+SendDate >= ?1 AND +SendDate < ?2 AND ") +
                     (oneState ? QStringLiteral("+State = ?3") : QStringLiteral("+State IN (1, 2)"));
    if (!query.name.isEmpty()) filter += QStringLiteral(" AND instr(lower(UserNames), lower(?4)) > 0");
    if (!query.number.isEmpty()) filter += QStringLiteral(" AND instr(RevCode, ?5) > 0");
    const QString cols = QStringLiteral("ID, SmID, RevCode, UserNames, Content, SendDate, Note, State, Num");

    // Every stretch between two progress calls is cut once its time is up (after the day or
    // the few rows under way), whatever it went to: the first steps on a cold cache, a chunk of
    // rows that all match, the text store taking in a new block.
    using Clock = std::chrono::steady_clock;
    const Clock::duration budget = std::chrono::milliseconds(std::max(0, query.stretchMs));
    Clock::time_point since = Clock::now();
    const auto due = [&] { return Clock::now() - since >= budget; };
    // A progress call; false when the read ends there.
    const auto turn = [&](qint64 done, qint64 total) {
        if (query.progress) query.progress(done, total);
        since = Clock::now();
        if (!query.stopped || !query.stopped()) return true;
        d->error = QStringLiteral("stopped");
        return false;
    };

    // The IDs the table spans: a scan in ID order visits the rows between them.
    qint64 low = 0, high = 0;
    if (!sets::sendIdSpan(*db, &low, &high, &d->error)) return nullptr;
    qint64 spanned = high - low + 1;

    // A narrow range is found on the date index and its rows looked up by ID; a wide one is
    // read by one pass over the table in ID order, which beats a look-up per row once the
    // range holds more than a fifth of the table. The IDs in the range are counted on the
    // index up to that share, and kept when the range stays below it. The look goes through
    // the range a few days at a time: a piece that gave few IDs is followed by one twice as
    // long (a long range with few records takes few pieces), one that gave many by one half
    // as long.
    const qint64 indexLimit = spanned / kQueryIndexShare;
    std::vector<qint64> ids;
    {
        SqliteStatement inRange(
            *db, QStringLiteral("SELECT ID FROM tblSendSM INDEXED BY ixSendSMSendDate WHERE SendDate >= ?1 AND "
                                "SendDate < ?2 AND State %1 LIMIT ?4")
                     .arg(oneState ? QStringLiteral("= ?3") : QStringLiteral("IN (1, 2)")));
        if (!inRange.isValid()) {
            d->error = inRange.error();
            return nullptr;
        }
        const QDate last = query.end.addDays(1);  // the day after the range
        QDate from = query.begin;
        qint64 days = 1;
        while (from < last && qint64(ids.size()) <= indexLimit) {
            {
                const ReadLock lock(*db);
                do {
                    const QDate to = from.daysTo(last) <= days ? last : from.addDays(days);
                    const qint64 before = qint64(ids.size());
                    inRange.reset();
                    inRange.bindAll(
                        {QDateTime(from, QTime(0, 0)), QDateTime(to, QTime(0, 0)), binds[2], indexLimit + 1 - before});
                    while (inRange.step()) ids.push_back(inRange.int64(0));
                    if (!inRange.ok()) {
                        d->error = inRange.error();
                        return nullptr;
                    }
                    const qint64 found = qint64(ids.size()) - before;
                    if (found < kQueryChunkRows / 2)
                        days *= 2;
                    else if (found > kQueryChunkRows && days > 1)
                        days /= 2;
                    from = to;
                } while (from < last && qint64(ids.size()) <= indexLimit && !due());
            }
            if (from < last && qint64(ids.size()) <= indexLimit && !turn(0, spanned)) return nullptr;
        }
    }
    bool narrow = qint64(ids.size()) <= indexLimit;
    if (narrow) {
        // The pieces of the look were read apart: an ID that moved between two of them is
        // looked up once.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        // Records are written as they are sent, so a range's IDs mostly lie side by side: when
        // they fill at least half of the span from the first to the last, one pass over that
        // span in ID order (each row checked against the filter) costs less than a look-up
        // for each.
        if (!ids.empty() && ids.back() - ids.front() + 1 <= 2 * qint64(ids.size())) {
            narrow = false;
            low = ids.front();
            high = ids.back();
            spanned = high - low + 1;
        }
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
    // Room for every row that can come: all of them are moved at once otherwise each time the
    // columns grow, a long stretch without a progress call. Memory is only used as the rows are
    // written, so a bound far above the rows found costs nothing.
    reader.reserve(narrow ? qint64(ids.size()) : spanned);
    if (narrow) {
        const qint64 total = qint64(ids.size());
        // The look at the range is a stretch of its own.
        if (!turn(0, total)) return nullptr;
        constexpr qint64 kDueCheckIds = 16;
        for (qint64 done = 0; done < total;) {
            const qint64 chunkEnd = std::min(total, done + kQueryChunkRows);
            {
                const ReadLock lock(*db);
                while (done < chunkEnd) {
                    rows.rewind();
                    rows.bind(6, ids[size_t(done)]);
                    if (!reader.readAll(rows)) {
                        d->error = rows.error();
                        return nullptr;
                    }
                    ++done;
                    if (done % kDueCheckIds == 0 && due()) break;
                }
            }
            if (!turn(done, total)) return nullptr;
        }
    } else {
        ids = {};
        if (!turn(0, spanned)) return nullptr;
        for (qint64 from = low - 1; from < high;) {
            const qint64 to = std::min(high, from + kQueryChunkRows);
            rows.rewind();
            rows.bind(6, from);
            rows.bind(7, to);
            bool cut = false;
            if (!reader.readUntil(rows, due, &cut)) {
                d->error = rows.error();
                return nullptr;
            }
            // Cut short: the next chunk goes on after the last row read (the first column).
            from = cut ? rows.int64(0) : to;
            rows.rewind();
            if (!turn(from - low + 1, spanned)) return nullptr;
        }
    }
    RecordsetPtr rs = reader.finish();
    rs->setUniqueTable(QStringLiteral("tblSendSM"));
    return rs;
}

}  // namespace tavo
