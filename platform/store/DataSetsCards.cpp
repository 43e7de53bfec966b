// Cards, their directories and links, the card columns, and the phrase directories.

#include "platform/store/DataSetsImpl.h"

#include <QRegularExpression>

#include <algorithm>

namespace tavo {

namespace sets {

namespace {

// Matches a custom card field name: "fld" then one to nine digits, in any letter case, with the
// number in capture group 1. For example "FLD12" yields 12, while "fld" alone or "fldX" does not
// match.
const QRegularExpression kCustomField(QStringLiteral("^fld([0-9]{1,9})$"), QRegularExpression::CaseInsensitiveOption);

// Finds the highest custom field number in use. It takes the largest of the stored CustomField
// counter, every fld<k> column that tblCdDat actually has, and every fld<k> name that tblColDef
// defines for tblCdDat.
qint64 highestCustomField(SqliteDb& db) {
    qint64 k = db.scalar(QStringLiteral("SELECT Value FROM tblIndex WHERE Name='CustomField'")).toLongLong();
    auto consider = [&](const QString& name) {
        const QRegularExpressionMatch m = kCustomField.match(name);
        if (m.hasMatch()) k = std::max(k, m.captured(1).toLongLong());
    };
    // The table's own columns are counted as well, so a column that has no definition row still
    // blocks its number.
    for (const QString& c : tableColumns(db, QStringLiteral("tblCdDat"))) consider(c);
    SqliteStatement st(db, QStringLiteral("SELECT fldName FROM tblColDef WHERE tblName='tblCdDat'"));
    while (st.step()) consider(st.text(0));
    return k;
}

}  // namespace

// The editable card columns: renames, widths and hide flags; a new row becomes a new custom
// card field; a deleted custom column takes its card field with it.
bool saveColumnDefs(SaveRun& run, Recordset& rs, RowId* lastInserted) {
    // A negative index means the recordset lacks that field. Type, table, Note and vwIco are
    // optional, and each use of them checks for >= 0.
    const int idF = rs.fieldIndex(u"ID"), nameF = rs.fieldIndex(u"fldName"), typeF = rs.fieldIndex(u"fldType"),
              tblF = rs.fieldIndex(u"tblName"), vwNameF = rs.fieldIndex(u"vwName"), hideF = rs.fieldIndex(u"isHide"),
              widthF = rs.fieldIndex(u"vwWidth"), noteF = rs.fieldIndex(u"Note"), icoF = rs.fieldIndex(u"vwIco");
    // Only these five fields are required; without any one of them nothing is written.
    if (idF < 0 || nameF < 0 || vwNameF < 0 || hideF < 0 || widthF < 0)
        return run.fail(QStringLiteral("not a set of column definitions"));
    // The pending rows are taken once, and three passes walk the same list: deletions, then
    // changes, then additions.
    const QList<RowId> pending = rs.pendingRows();
    QStringList cardColumns = tableColumns(run.db, QStringLiteral("tblCdDat"));
    // Makes sure tblIndex and its CustomField row exist, so that the counter read and the closing
    // upsert both have their table.
    if (!run.db.exec(kEnsureCounters)) return run.fail(run.db.lastError());

    for (const RowId r : pending) {
        if (rs.rowState(r) != RowState::Deleted) continue;
        // A deleted row's current values are not used; its ID comes from the original value.
        const qint64 id = rs.originalValueOf(r, idF).toLongLong();
        SqliteStatement q(run.db, QStringLiteral("SELECT fldName, fldType, tblName FROM tblColDef WHERE ID=?1"));
        q.bind(1, id);
        if (!q.step()) {
            if (!q.ok()) return run.fail(q.error());
            // When no definition row is left, nothing else is done for this row.
            continue;  // gone already
        }
        const QString name = q.text(0);
        // A row may be deleted only if it is a custom card column: type 1, table tblCdDat, and a
        // name of the form fld<digits>. Any other row fails the whole save.
        if (q.int64(1) != 1 || q.text(2) != QLatin1String("tblCdDat") || !kCustomField.match(name).hasMatch())
            return run.fail(QStringLiteral("系统默认列不能删除"));
        // The definition row goes first, then the card column, and both are inside the caller's
        // transaction.
        if (!run.db.exec(QStringLiteral("DELETE FROM tblColDef WHERE ID=?1"), {id}))
            return run.fail(run.db.lastError());
        // The column is dropped only if the card table holds it, compared without regard to case.
        // The local list is then kept in step for later rows.
        if (cardColumns.contains(name, Qt::CaseInsensitive)) {
            if (!run.db.exec(QStringLiteral("ALTER TABLE tblCdDat DROP COLUMN %1").arg(quoteIdent(name))))
                return run.fail(run.db.lastError());
            cardColumns.removeAll(name);
        }
    }

    for (const RowId r : pending) {
        // The second pass handles rows that were changed but not added or deleted.
        if (rs.rowState(r) != RowState::Modified) continue;
        // The field name, kind and table are fixed once written; a change to any one of them that
        // is present fails the whole save.
        for (const int f : {nameF, typeF, tblF})
            if (f >= 0 && rs.valueOf(r, f) != rs.originalValueOf(r, f))
                return run.fail(QStringLiteral("the field, kind and table of a column cannot change"));
        // The values bind to ?1..?6 in order. An absent Note or vwIco binds null, so COALESCE
        // keeps the stored value.
        QVariantList v{rs.valueOf(r, vwNameF),
                       rs.valueOf(r, hideF),
                       rs.valueOf(r, widthF),
                       noteF >= 0 ? rs.valueOf(r, noteF) : QVariant(),
                       icoF >= 0 ? rs.valueOf(r, icoF) : QVariant(),
                       rs.originalValueOf(r, idF)};
        // A null display name is written as an empty text, while a null hide flag, width, note or
        // icon keeps its stored value.
        if (!run.db.exec(QStringLiteral("UPDATE tblColDef SET vwName=COALESCE(?1,''), isHide=COALESCE(?2,isHide), "
                                        "vwWidth=COALESCE(?3,vwWidth), Note=COALESCE(?4,Note), "
                                        "vwIco=COALESCE(?5,vwIco) WHERE ID=?6"),
                         v))
            return run.fail(run.db.lastError());
    }

    // New columns: the number is above the counter and every fld<k> the store holds, so a
    // deleted column's number is never given again, also for several new columns at once.
    qint64 k = -1;
    // The third pass handles added rows.
    for (const RowId r : pending) {
        if (rs.rowState(r) != RowState::Added) continue;
        // The highest number is found once, at the first added row; k stays -1 when nothing is
        // added. For example, a counter of 5 with columns fld3 and fld7 gives k=7, two new rows
        // become fld8 and fld9, and 9 is stored.
        if (k < 0) k = highestCustomField(run.db);
        ++k;
        const QString name = QStringLiteral("fld") + QString::number(k);
        // run.set logs each old value, so a later failure can restore the recordset through
        // undoValues.
        run.set(rs, r, nameF, name);
        run.set(rs, r, typeF, 1);
        run.set(rs, r, tblF, QStringLiteral("tblCdDat"));
        // Defaults go only into fields the caller left null. They are read back below as the
        // values to insert.
        defaultIfNull(run, rs, r, u"vwName", QString(QLatin1String("")));
        defaultIfNull(run, rs, r, u"isHide", false);
        defaultIfNull(run, rs, r, u"vwWidth", 1200);
        defaultIfNull(run, rs, r, u"vwIco", 0);
        defaultIfNull(run, rs, r, u"Note", QString(QLatin1String("")));
        const QVariantList v{name,
                             rs.valueOf(r, vwNameF),
                             rs.valueOf(r, hideF),
                             rs.valueOf(r, widthF),
                             icoF >= 0 ? rs.valueOf(r, icoF) : QVariant(0),
                             noteF >= 0 ? rs.valueOf(r, noteF) : QVariant(QString(QLatin1String("")))};
        if (!run.db.exec(QStringLiteral("INSERT INTO tblColDef (fldName, fldType, vwName, isHide, vwWidth, vwIco, "
                                        "tblName, Note) VALUES (?1, 1, ?2, ?3, ?4, ?5, 'tblCdDat', ?6)"),
                         v))
            return run.fail(run.db.lastError());
        // The new row takes the ID the database assigned, and lastInserted ends on the last row
        // added.
        run.set(rs, r, idF, run.db.lastInsertId());
        *lastInserted = r;
        // The card column is added after its definition row, as TEXT(255).
        if (!run.db.exec(QStringLiteral("ALTER TABLE tblCdDat ADD COLUMN %1 TEXT(255)").arg(quoteIdent(name))))
            return run.fail(run.db.lastError());
    }
    // The counter is written only when a column was added. It takes the last number given, so that
    // number is never handed out again.
    if (k >= 0 && !run.db.exec(QStringLiteral("INSERT INTO tblIndex (Name, Value) VALUES ('CustomField', ?1) "
                                              "ON CONFLICT(Name) DO UPDATE SET Value=excluded.Value"),
                               {k}))
        return run.fail(run.db.lastError());
    return true;
}

}  // namespace sets

using namespace sets;

// Deletes card directories through the CataLog set and relinks their cards in the same
// transaction. With no yield callback the directory ID is bound as a parameter; with one, the
// statements run through ExecBeside, paced by a Pacer.
bool DataSets::DeleteCardDirectory(Recordset& dirs, qint64 directoryId, const std::function<void()>& yield,
                                   int yieldEveryMs) {
    // Links elsewhere keep the card listed; a card with no other link goes to the root.
    static const QString kDrop = QStringLiteral(
        "DELETE FROM tblCMIdx WHERE GID=%1 AND EXISTS (SELECT 1 FROM tblCMIdx o WHERE o.CellPhone=tblCMIdx.CellPhone "
        "AND o.GID<>%1)");
    static const QString kRoot = QStringLiteral("UPDATE tblCMIdx SET GID=0 WHERE GID=%1");
    if (!yield)
        return saveTogether(QStringLiteral("CataLog"), dirs, nullptr, [directoryId](SqliteDb& db) {
            // The drop must run before the move to the root. For example, card A is linked to
            // directories 5 and 7, and card B only to 5. Deleting 5 removes A's link to 5 and
            // turns B's link into GID 0; reversing the two steps would send A to the root too.
            return db.exec(kDrop.arg(QStringLiteral("?1")), {directoryId}) &&
                   db.exec(kRoot.arg(QStringLiteral("?1")), {directoryId});
        });
    // The directory is a whole number, written into the statements, which run beside.
    Pacer pacer(yield, yieldEveryMs);
    // The ID goes into the text as its decimal digits, because the paced statements carry no bound
    // values.
    const QString id = QString::number(directoryId);
    return saveTogether(
        QStringLiteral("CataLog"), dirs, nullptr,
        [&](SqliteDb& db) {
            QString why;
            if (ExecBeside(db, kDrop.arg(id) + QLatin1Char(';') + kRoot.arg(id), pacer, &why)) return true;
            // The reason goes onto the connection, so saveTogether's run.fail(db->lastError())
            // reports it.
            db.setError(why);
            return false;
        },
        &pacer);
}

namespace {

// A read transaction around many look-ups: one statement reset after each number would
// otherwise take and drop the file's lock and check it afresh for every one. It writes
// nothing, so it ends as it began, whatever happens.
struct ReadOnce {
    SqliteDb& db;
    bool begun;
    // A transaction is begun only when the connection is in autocommit. One already open is left
    // alone, and begun stays false.
    explicit ReadOnce(SqliteDb& d) : db(d), begun(d.autocommit() && d.exec("BEGIN DEFERRED")) {}
    ~ReadOnce() {
        if (begun) db.exec("ROLLBACK");
    }
    // Copying is deleted so that only one object can issue the rollback.
    ReadOnce(const ReadOnce&) = delete;
    ReadOnce& operator=(const ReadOnce&) = delete;
};

// Runs a prepared statement once with these values bound from ?1.
bool runWith(SqliteStatement& st, const QVariantList& values) {
    // The reset comes before binding, so one prepared statement serves every call. Only ok()
    // matters here, not whether a row came back.
    st.reset();
    for (int i = 0; i < values.size(); ++i) st.bind(i + 1, values[i]);
    st.step();
    return st.ok();
}

// For each number: a link to gid is added (an existing link is ignored), then the card's root link
// at GID 0 is removed. The first failure stops the loop and returns false.
bool linkEach(SqliteDb& db, qint64 gid, const QStringList& numbers) {
    SqliteStatement add(db, QStringLiteral("INSERT OR IGNORE INTO tblCMIdx (GID, CellPhone) VALUES (?1, ?2)"));
    SqliteStatement root(db, QStringLiteral("DELETE FROM tblCMIdx WHERE GID=0 AND CellPhone=?1"));
    for (const QString& n : numbers)
        if (!runWith(add, {gid, n}) || !runWith(root, {n})) return false;
    return true;
}

// For each number: if the card has a link elsewhere, its link to gid is deleted; otherwise that
// link is moved to GID 0. This way a card is never left without a link.
bool unlinkEach(SqliteDb& db, qint64 gid, const QStringList& numbers) {
    SqliteStatement drop(db, QStringLiteral("DELETE FROM tblCMIdx WHERE GID=?1 AND CellPhone=?2 AND EXISTS (SELECT 1 "
                                            "FROM tblCMIdx o WHERE o.CellPhone=?2 AND o.GID<>?1)"));
    SqliteStatement keep(db, QStringLiteral("UPDATE tblCMIdx SET GID=0 WHERE GID=?1 AND CellPhone=?2"));
    for (const QString& n : numbers)
        if (!runWith(drop, {gid, n}) || !runWith(keep, {gid, n})) return false;
    return true;
}

}  // namespace

// Returns false both when the number is absent and when the look-up fails; only d->error tells the
// two apart.
bool DataSets::CardNumberTaken(const QString& number) {
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return false;
    SqliteStatement st(*db, QStringLiteral("SELECT 1 FROM tblCdDat WHERE CellPhone=?1 LIMIT 1"));
    st.bind(1, number);
    const bool taken = st.step();
    if (!st.ok()) d->error = st.error();
    return taken;
}

// Maps each number that some card holds to its State. Missing numbers get no entry, empty and
// repeated numbers are skipped, and a failure stops the loop with the entries so far and the error
// set.
QHash<QString, qint64> DataSets::CardStatesOf(const QStringList& numbers) {
    QHash<QString, qint64> states;
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db || numbers.isEmpty()) return states;
    // One read transaction, so the file's lock is taken once, not once a number.
    const ReadOnce once(*db);
    SqliteStatement st(*db, QStringLiteral("SELECT State FROM tblCdDat WHERE CellPhone=?1"));
    if (!st.isValid()) {
        d->error = st.error();
        return states;
    }
    QSet<QString> asked;
    for (const QString& number : numbers) {
        if (number.isEmpty() || asked.contains(number)) continue;
        asked.insert(number);
        st.reset();
        st.bind(1, number);
        if (st.step()) states.insert(number, st.value(0).toLongLong());
        if (!st.ok()) {
            d->error = st.error();
            break;
        }
    }
    return states;
}

// Fills flags[0..count) for the numbers given by number(i). CardKnown means a card holds the
// number, CardLinked that it is linked to directoryId, and CardRooted that it is linked at GID 0.
// A negative count is clamped so nothing is written.
bool DataSets::ReadCardImportNumbers(qint64 directoryId, qsizetype count,
                                     const std::function<std::string_view(qsizetype)>& number, quint8* flags) {
    d->error.clear();
    std::fill(flags, flags + std::max<qsizetype>(count, 0), quint8(0));
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return false;
    // One read transaction for them all.
    const ReadOnce once(*db);
    // A row only for a number a card holds (its unique index), with two look-ups of the links'
    // (GID, CellPhone) key.
    SqliteStatement st(*db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM tblCMIdx WHERE GID = ?2 AND CellPhone = ?1), "
                                           "EXISTS (SELECT 1 FROM tblCMIdx WHERE GID = 0 AND CellPhone = ?1) FROM "
                                           "tblCdDat WHERE CellPhone = ?1"));
    if (!st.isValid()) {
        d->error = st.error();
        return false;
    }
    for (qsizetype i = 0; i < count; ++i) {
        const std::string_view text = number(i);
        // An empty number keeps its flag at 0 without a look-up.
        if (text.empty()) continue;
        st.reset();
        st.bindUtf8(1, text.data(), int(text.size()), SqliteStatement::Bytes::Kept);
        st.bind(2, directoryId);
        if (st.step()) flags[i] = quint8(CardKnown | (st.int64(0) ? CardLinked : 0) | (st.int64(1) ? CardRooted : 0));
        if (!st.ok()) {
            d->error = st.error();
            // On failure every flag is zeroed again, so a partly filled array is never returned.
            std::fill(flags, flags + count, quint8(0));
            return false;
        }
    }
    return true;
}

// Appends the numbers of the cards with the given IDs, in order. An ID with no card is skipped, so
// fewer than count may be added. On failure the list is cut back to its earlier size.
bool DataSets::ReadCardNumbersById(const qint64* ids, qsizetype count, QStringList* numbers) {
    d->error.clear();
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return false;
    // One read transaction for them all, as for the import's look-up.
    const ReadOnce once(*db);
    SqliteStatement st(*db, QStringLiteral("SELECT CellPhone FROM tblCdDat WHERE ID = ?1"));
    if (!st.isValid()) {
        d->error = st.error();
        return false;
    }
    const qsizetype before = numbers->size();
    for (qsizetype i = 0; i < count; ++i) {
        st.reset();
        st.bind(1, ids[i]);
        if (st.step()) numbers->append(st.value(0).toString());
        if (!st.ok()) {
            d->error = st.error();
            numbers->resize(before);
            return false;
        }
    }
    return true;
}

bool DataSets::LinkCards(qint64 gid, const QStringList& numbers) {
    return linksTransaction([&](SqliteDb& db) { return linkEach(db, gid, numbers); });
}

bool DataSets::UnlinkCards(qint64 gid, const QStringList& numbers) {
    return linksTransaction([&](SqliteDb& db) { return unlinkEach(db, gid, numbers); });
}

// Moving to the same directory does nothing and succeeds. Otherwise the cards are linked into
// toGid first, which drops their root links, and then their fromGid links are deleted.
bool DataSets::MoveCards(qint64 fromGid, qint64 toGid, const QStringList& numbers) {
    if (fromGid == toGid) return true;
    return linksTransaction([&](SqliteDb& db) {
        if (!linkEach(db, toGid, numbers)) return false;
        SqliteStatement drop(db, QStringLiteral("DELETE FROM tblCMIdx WHERE GID=?1 AND CellPhone=?2"));
        for (const QString& n : numbers)
            if (!runWith(drop, {fromGid, n})) return false;
        return true;
    });
}

// Runs work in a transaction of its own and refuses, with kBusy, when the connection is already
// inside one. A failure at begin, in work or at commit takes its error from the connection and
// returns without committing.
bool DataSets::linksTransaction(const std::function<bool(SqliteDb&)>& work) {
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return false;
    if (db->inTransaction()) {
        d->error = kBusy;
        return false;
    }
    SqliteTransaction tx(*db);
    if (!tx.isActive() || !work(*db) || !tx.commit()) {
        d->error = db->lastError();
        return false;
    }
    return true;
}

// Saves the DtML directories together with their phrases, with no extra statements.
bool DataSets::DeletePhraseDirectory(Recordset& dirs, Recordset& phrases) {
    return saveTogether(QStringLiteral("DtML"), dirs, &phrases, {});
}

// Writes the directory rows to the set's table, then the phrase rows to tblDiction (a null LBID
// becomes 0), then runs more, then commits. The commit is paced through ExecBeside when a pacer is
// given.
bool DataSets::saveTogether(const QString& dirSet, Recordset& dirs, Recordset* phrases,
                            const std::function<bool(SqliteDb&)>& more, Pacer* pacer) {
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return false;
    if (db->inTransaction()) {
        d->error = kBusy;
        return false;
    }
    const SetDef* def = findSet(dirSet);
    // A SaveRun with a moment of 0.
    SaveRun run(*db, 0);
    RowId last = kNoRow;
    SqliteTransaction tx(*db);
    // run.fail records the first error and returns false, so the steps after it are skipped.
    bool ok = tx.isActive() || run.fail(db->lastError());
    ok = ok && writeRows(run, dirs, QString::fromLatin1(def->table), Hooks(), &last);
    if (ok && phrases)
        ok = writeRows(run, *phrases, QStringLiteral("tblDiction"), zeroIfNullHooks(run, *phrases, u"LBID"), &last);
    if (ok && more) ok = more(*db) || run.fail(db->lastError());
    if (ok) {
        const bool committed = pacer ? tx.commit([&](const char* sql, QString* error) {
            return ExecBeside(*db, QString::fromLatin1(sql), *pacer, error);
        })
                                     : tx.commit();
        if (!committed) ok = run.fail(db->lastError());
    }
    if (!ok) {
        // On any failure the values the save wrote into the recordsets are restored. The error is
        // the run's first one, or else the connection's.
        run.undoValues();
        d->error = run.error.isEmpty() ? db->lastError() : run.error;
        return false;
    }
    // Changes are accepted only after the commit, so a failed save leaves the rows pending.
    dirs.acceptChanges();
    if (phrases) phrases->acceptChanges();
    return true;
}

}  // namespace tavo
