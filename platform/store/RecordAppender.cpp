#include "platform/store/RecordAppender.h"

#include "platform/store/DataSetsImpl.h"

#include <QStringEncoder>

#include <string>
#include <vector>

namespace tavo {

using namespace sets;

// ---- Appending in chunks ---------------------------------------------------------------------------------------

struct RecordAppender::Impl {
    std::shared_ptr<SqliteDb> db;
    SqliteTransaction tx;
    SaveRun run;
    QString table;
    QList<FieldDef> fields;
    Recordset chunk;
    qint64 written = 0;
    bool failed = false;
    bool cards = false;  // "CdIn": new cards (State 0 when left null), then links

    Impl(std::shared_ptr<SqliteDb> store, qint64 now, QString tableName, QList<FieldDef> defs)
        : db(std::move(store)),
          tx(*db),
          run(*db, now),
          table(std::move(tableName)),
          fields(std::move(defs)),
          chunk(fields) {}

    // Runs sql once over the numbers, bound as a JSON array in ?1, with gid as ?2 where it asks.
    bool withNumbers(const QString& sql, const QStringList& numbers, qint64 gid) {
        if (!cards) return run.fail(QStringLiteral("links are appended with CdIn only"));
        if (!write()) return false;
        if (numbers.isEmpty()) return true;
        const QByteArray json = jsonTexts(numbers);
        // Beside, as the rows are written: many links may spill the page cache, which syncs
        // the journal. Without a yield the pacer is idle and the statement runs right here.
        const QByteArray text = sql.toUtf8();
        Pacer pacer(yield, yieldEveryMs);
        QString why;
        const bool ok = RunLent(
            *db, pacer,
            [&](sqlite3* connection, QString* error) {
                sqlite3_stmt* st = nullptr;
                int rc = sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &st, nullptr);
                if (rc == SQLITE_OK) {
                    sqlite3_bind_text(st, 1, json.constData(), int(json.size()), SQLITE_STATIC);
                    if (sqlite3_bind_parameter_count(st) >= 2) sqlite3_bind_int64(st, 2, gid);
                    rc = sqlite3_step(st);
                }
                if (rc != SQLITE_DONE) *error = QString::fromUtf8(sqlite3_errmsg(connection));
                sqlite3_finalize(st);
                return rc == SQLITE_DONE;
            },
            &why);
        if (!ok) {
            failed = true;
            return run.fail(why);
        }
        return true;
    }

    // The turns of the caller's event loop while a chunk is written and at the commit.
    std::function<void()> yield;
    int yieldEveryMs = 50;
    // The INSERT of the table's columns that the set has, and the fields bound to it: made once.
    QByteArray insertSql;
    std::vector<int> insertFields;

    bool prepareInsert() {
        if (!insertSql.isEmpty()) return true;
        const QStringList tcols = tableColumns(*db, table);
        if (tcols.isEmpty()) return run.fail(QStringLiteral("no table ") + table);
        QStringList names;
        tableFields(tcols, chunk, &insertFields, &names);
        insertSql = sets::insertSql(table, names).toUtf8();
        return true;
    }

    // Inserts the chunk's added rows on the raw connection (on the borrower's thread).
    bool insertRows(sqlite3* connection, const QList<RowId>& rows, QString* why) const {
        const RowStore& st = RecordsetAccess::store(chunk);
        sqlite3_stmt* ins = nullptr;
        if (sqlite3_prepare_v2(connection, insertSql.constData(), int(insertSql.size()), &ins, nullptr) != SQLITE_OK) {
            *why = QString::fromUtf8(sqlite3_errmsg(connection));
            return false;
        }
        QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        std::vector<std::string> texts(insertFields.size());
        // A column's last text as encoded: a batch's rows mostly repeat the one before (the same
        // content and note), and the same text is not encoded again.
        std::vector<std::u16string> lastText(insertFields.size());
        std::vector<int> lastBytes(insertFields.size(), -1);
        bool ok = true;
        for (const RowId r : rows) {
            for (size_t i = 0; i < insertFields.size(); ++i) {
                const int c = insertFields[i], pos = int(i + 1);
                if (st.isNull(c, r)) {
                    sqlite3_bind_null(ins, pos);
                    continue;
                }
                switch (st.cols[size_t(c)].def.type) {
                    case FieldType::Integer:
                    case FieldType::Boolean:
                        sqlite3_bind_int64(ins, pos, st.intAt(c, r));
                        break;
                    case FieldType::Double:
                        sqlite3_bind_double(ins, pos, st.realAt(c, r));
                        break;
                    case FieldType::DateTime: {
                        char buf[32];
                        const int n = detail::formatDateTimeUtf8(st.intAt(c, r), buf);
                        sqlite3_bind_text(ins, pos, buf, n, SQLITE_TRANSIENT);
                        break;
                    }
                    case FieldType::Text: {
                        std::string& b = texts[i];
                        st.withText(c, r, [&](QStringView v) {
                            if (lastBytes[i] >= 0 && v == QStringView(lastText[i])) return;
                            b.resize(size_t(v.size()) * 3);
                            char* end = v.isEmpty() ? b.data() : encoder.appendToBuffer(b.data(), v);
                            lastText[i].assign(v.utf16(), v.utf16() + v.size());
                            lastBytes[i] = int(end - b.data());
                        });
                        // The buffer stays untouched until the row is stepped.
                        sqlite3_bind_text(ins, pos, b.data(), lastBytes[i], SQLITE_STATIC);
                        break;
                    }
                }
            }
            const int rc = sqlite3_step(ins);
            sqlite3_reset(ins);
            if (rc != SQLITE_DONE) {
                *why = QString::fromUtf8(sqlite3_errmsg(connection));
                ok = false;
                break;
            }
        }
        sqlite3_finalize(ins);
        return ok;
    }

    bool write() {
        if (failed) return false;
        if (chunk.recordCount() == 0) return true;
        if (!prepareInsert()) {
            failed = true;
            return false;
        }
        QList<RowId> added;
        added.reserve(chunk.recordCount());
        for (const RowId r : chunk.pendingRows()) {
            if (chunk.rowState(r) != RowState::Added) continue;
            defaultIfNull(run, chunk, r, u"State", 0);
            if (!cards) dateIfNull(run, chunk, r, u"SendDate");
            added.append(r);
        }
        // The rows go in on the connection lent to a thread of its own while the caller turns:
        // a chunk's write may spill the page cache, and that syncs the journal.
        Pacer pacer(yield, yieldEveryMs);
        QString why;
        if (!RunLent(
                *db, pacer, [&](sqlite3* connection, QString* error) { return insertRows(connection, added, error); },
                &why)) {
            failed = true;
            return run.fail(why);
        }
        written += added.size();
        // The rows are in the transaction now: nothing of them is kept, not even the undo log.
        run.undo.clear();
        run.newIds.clear();
        chunk = Recordset(fields);
        return true;
    }
};

RecordAppender::RecordAppender(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
RecordAppender::~RecordAppender() = default;  // an open transaction rolls back

Recordset& RecordAppender::rows() {
    return d->chunk;
}

bool RecordAppender::append() {
    return d->write();
}

void RecordAppender::setYield(std::function<void()> yield, int yieldEveryMs) {
    d->yield = std::move(yield);
    d->yieldEveryMs = yieldEveryMs;
}

bool RecordAppender::commit(const std::function<void()>& yield, int yieldEveryMs) {
    if (yield) setYield(yield, yieldEveryMs);
    if (!d->write()) return false;
    Pacer pacer(d->yield, d->yieldEveryMs);
    const bool committed = d->tx.commit(
        [&](const char* sql, QString* error) { return ExecBeside(*d->db, QString::fromLatin1(sql), pacer, error); });
    if (!committed) {
        d->failed = true;
        d->run.fail(d->db->lastError());
        return false;
    }
    return true;
}

bool RecordAppender::link(qint64 gid, const QStringList& numbers) {
    // In the order given (json_each walks the array in order), so the links' IDs follow it.
    return d->withNumbers(
        QStringLiteral("INSERT OR IGNORE INTO tblCMIdx (GID, CellPhone) SELECT ?2, value FROM json_each(?1)"), numbers,
        gid);
}

bool RecordAppender::dropRootLinks(const QStringList& numbers) {
    return d->withNumbers(
        QStringLiteral("DELETE FROM tblCMIdx WHERE GID = 0 AND CellPhone IN (SELECT value FROM json_each(?1))"),
        numbers, 0);
}

bool RecordAppender::dropLinks(qint64 gid, const QStringList& numbers) {
    return d->withNumbers(
        QStringLiteral("DELETE FROM tblCMIdx WHERE GID = ?2 AND CellPhone IN (SELECT value FROM json_each(?1))"),
        numbers, gid);
}

qint64 RecordAppender::written() const {
    return d->written;
}

QString RecordAppender::error() const {
    return d->run.error.isEmpty() && d->failed ? d->db->lastError() : d->run.error;
}

std::unique_ptr<RecordAppender> DataSets::BeginAppend(const QString& name) {
    const bool cards = name.compare(QLatin1String("CdIn"), Qt::CaseInsensitive) == 0;
    if (!cards && name.compare(QLatin1String("SendSm"), Qt::CaseInsensitive) != 0) {
        d->error = QStringLiteral("dataset cannot be appended to: ") + name;
        return nullptr;
    }
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return nullptr;
    // The empty set to append to: a card has every field that "CardData" reads.
    const RecordsetPtr shape = cards ? runQuery(*db, QStringLiteral("SELECT * FROM tblCdDat WHERE 0"), {}, &d->error)
                                     : GetRs(QStringLiteral("SendSm"));
    if (!shape) return nullptr;
    if (db->inTransaction()) {
        d->error = kBusy;
        return nullptr;
    }
    QList<FieldDef> fields;
    for (int f = 0; f < shape->fieldCount(); ++f) fields.append(shape->field(f));
    const QDateTime now = d->clockRef().now();
    auto impl = std::make_unique<RecordAppender::Impl>(
        db, detail::packDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())),
        QString::fromLatin1(cards ? "tblCdDat" : "tblSendSM"), fields);
    impl->cards = cards;
    if (!impl->tx.isActive()) {
        d->error = db->lastError();
        return nullptr;
    }
    return std::make_unique<RecordAppender>(std::move(impl));
}

}  // namespace tavo
