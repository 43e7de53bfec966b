#include "platform/store/RecordAppender.h"

#include "platform/store/DataSetsImpl.h"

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
        SqliteStatement st(*db, sql);
        const QByteArray json = jsonTexts(numbers);
        st.bindUtf8(1, json.constData(), int(json.size()), SqliteStatement::Bytes::Kept);
        if (st.parameterCount() >= 2) st.bind(2, gid);
        st.step();
        if (!st.ok()) {
            failed = true;
            return run.fail(st.error());
        }
        return true;
    }

    bool write() {
        if (failed) return false;
        if (chunk.recordCount() == 0) return true;
        Hooks h;
        h.beforeInsert = [this](RowId r) {
            defaultIfNull(run, chunk, r, u"State", 0);
            if (!cards) dateIfNull(run, chunk, r, u"SendDate");
            return true;
        };
        RowId last = kNoRow;
        if (!writeRows(run, chunk, table, h, &last)) {
            failed = true;
            return false;
        }
        written += chunk.recordCount();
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

bool RecordAppender::commit(const std::function<void()>& yield, int yieldEveryMs) {
    if (!d->write()) return false;
    Pacer pacer(yield, yieldEveryMs);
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
