// The reading and writing machinery every DataSets family uses: rows in and out of recordsets.

#include "platform/store/DataSetsImpl.h"

#include <QStringEncoder>

#include <cstdio>
#include <string>

namespace tavo::sets {

namespace {

// Text columns with a UNIQUE constraint: a save that swaps two values (two directories
// changing places, two cards exchanging numbers) parks the changed rows first.
QStringList uniqueTextColumns(const QString& table) {
    if (table == QLatin1String("tblOpt")) return {QStringLiteral("Title")};
    if (table == QLatin1String("tblCdDat")) return {QStringLiteral("CellPhone")};
    if (table == QLatin1String("tblCdGroup")) return {QStringLiteral("GpID")};
    if (table == QLatin1String("tblDctLB")) return {QStringLiteral("LBID")};
    if (table == QLatin1String("tblCMIdx")) return {QStringLiteral("CellPhone")};
    return {};
}

// Texts are handed to SQLite as UTF-8 from buffers reused row after row, so a save of many
// rows makes no conversion allocation per cell.
// One buffer per parameter, made before any is bound: growing the list later would move
// short strings that statements already point into.
struct TextBuffers {
    explicit TextBuffers(size_t params) : bufs(params + 1) {}
    std::vector<std::string> bufs;
    std::string& at(int pos) { return bufs.at(size_t(pos)); }
};

void bindCell(SqliteStatement& h, int pos, const RowStore& st, int c, RowId r, TextBuffers& tb) {
    if (st.isNull(c, r)) {
        h.bindNull(pos);
        return;
    }
    switch (st.cols[size_t(c)].def.type) {
        case FieldType::Integer:
        case FieldType::Boolean:
            h.bind(pos, st.intAt(c, r));
            break;
        case FieldType::Double:
            h.bind(pos, st.realAt(c, r));
            break;
        case FieldType::DateTime: {
            char buf[32];
            const int n = detail::formatDateTimeUtf8(st.intAt(c, r), buf);
            h.bindUtf8(pos, buf, n, SqliteStatement::Bytes::Copied);
            break;
        }
        case FieldType::Text: {
            st.withText(c, r, [&](QStringView v) {
                if (v.isEmpty()) {
                    h.bindUtf8(pos, "", 0, SqliteStatement::Bytes::Kept);
                    return;
                }
                thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
                std::string& b = tb.at(pos);
                b.resize(size_t(v.size()) * 3);
                char* end = encoder.appendToBuffer(b.data(), v);
                // The buffer stays untouched until the statement has run.
                h.bindUtf8(pos, b.data(), int(end - b.data()), SqliteStatement::Bytes::Kept);
            });
            break;
        }
    }
}

bool cellIsNull(const Recordset& rs, RowId r, int f) {
    return RecordsetAccess::store(rs).isNull(f, r);
}

}  // namespace

QString quoteIdent(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString placeholders(int first, int count) {
    QStringList p;
    for (int i = 0; i < count; ++i) p.append(QLatin1Char('?') + QString::number(first + i));
    return p.join(QLatin1Char(','));
}

// Texts as one JSON array of strings, bound as a single value where a statement takes a list
// of any length (json_each).
QByteArray jsonTexts(const QStringList& texts) {
    QByteArray out;
    out.reserve(texts.size() * 16 + 2);
    out += '[';
    for (const QString& text : texts) {
        if (out.size() > 1) out += ',';
        out += '"';
        for (const char c : text.toUtf8()) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (u < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                out += escaped;
            } else {
                out += c;
            }
        }
        out += '"';
    }
    out += ']';
    return out;
}

// Runs a query into a new recordset.
RecordsetPtr runQuery(SqliteDb& db, const QString& sql, const QVariantList& binds, QString* error,
                      const std::vector<TypeOverride>& overrides) {
    SqliteStatement st(db, sql);
    if (!st.isValid()) {
        *error = st.error();
        return nullptr;
    }
    st.bindAll(binds);
    RowReader reader(st, overrides);
    if (!reader.readAll(st)) {
        *error = st.error();
        return nullptr;
    }
    return reader.finish();
}

// ---- Writing ---------------------------------------------------------------------------------------------

QStringList tableColumns(SqliteDb& db, const QString& table) {
    QStringList cols;
    SqliteStatement st(db, QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
    st.bind(1, table);
    while (st.step()) cols.append(st.text(0));
    return cols;
}

void tableFields(const QStringList& tcols, const Recordset& rs, std::vector<int>* fields, QStringList* names) {
    const int idField = rs.fieldIndex(u"ID");
    for (int f = 0; f < rs.fieldCount(); ++f) {
        if (f == idField) continue;
        const QString& fname = rs.field(f).name;
        for (const QString& tc : tcols) {
            if (tc.compare(fname, Qt::CaseInsensitive) == 0 &&
                tc.compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0) {
                fields->push_back(f);
                names->append(tc);
                break;
            }
        }
    }
}

QString insertSql(const QString& table, const QStringList& names) {
    if (names.isEmpty()) return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdent(table));
    QStringList quoted;
    for (const QString& n : names) quoted.append(quoteIdent(n));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoteIdent(table), quoted.join(QLatin1Char(',')), placeholders(1, int(names.size())));
}

// Writes the pending rows of rs to table: deletions, then changes, then additions.
bool writeRows(SaveRun& run, Recordset& rs, const QString& table, const Hooks& hooks, RowId* lastInserted) {
    const QList<RowId> pending = rs.pendingRows();
    if (pending.isEmpty()) return true;
    RowStore& st = RecordsetAccess::store(rs);
    const int idField = rs.fieldIndex(u"ID");

    // The recordset's fields that are columns of the table (a joined name column is not).
    const QStringList tcols = tableColumns(run.db, table);
    if (tcols.isEmpty()) return run.fail(QStringLiteral("no table ") + table);
    std::vector<int> fields;
    QStringList names;
    tableFields(tcols, rs, &fields, &names);
    const std::vector<int>& updFields = fields;
    const QStringList& updNames = names;

    TextBuffers buffers(fields.size() + 1);
    run.newIds.reserve(run.newIds.size() + size_t(pending.size()));
    auto idOf = [&](RowId r, qint64* id) {
        if (idField < 0) return false;
        const QVariant v = rs.originalValueOf(r, idField);
        bool ok = false;
        *id = v.toLongLong(&ok);
        return v.isValid() && ok;
    };

    // Deletions.
    {
        SqliteStatement del(run.db, QStringLiteral("DELETE FROM %1 WHERE ID=?1").arg(quoteIdent(table)));
        for (const RowId r : pending) {
            if (rs.rowState(r) != RowState::Deleted) continue;
            qint64 id = 0;
            if (!idOf(r, &id)) return run.fail(QStringLiteral("a deleted row has no ID"));
            del.reset();
            del.bind(1, id);
            del.step();
            if (!del.ok()) return run.fail(del.error());
        }
    }

    // Changes. Rows whose unique text changes are parked on a value of their own first.
    {
        const QStringList unique = uniqueTextColumns(table);
        for (const QString& u : unique) {
            const int f = rs.fieldIndex(u);
            if (f < 0 || !updNames.contains(u, Qt::CaseInsensitive)) continue;
            SqliteStatement park(
                run.db,
                QStringLiteral("UPDATE %1 SET %2=char(1)||ID WHERE ID=?1").arg(quoteIdent(table), quoteIdent(u)));
            for (const RowId r : pending) {
                if (rs.rowState(r) != RowState::Modified || rs.valueOf(r, f) == rs.originalValueOf(r, f)) continue;
                qint64 id = 0;
                if (!idOf(r, &id)) return run.fail(QStringLiteral("a changed row has no ID"));
                park.reset();
                park.bind(1, id);
                park.step();
                if (!park.ok()) return run.fail(park.error());
            }
        }
        if (!updFields.empty()) {
            QStringList sets;
            for (int i = 0; i < updNames.size(); ++i)
                sets.append(quoteIdent(updNames[i]) + QLatin1String("=?") + QString::number(i + 1));
            SqliteStatement upd(run.db, QStringLiteral("UPDATE %1 SET %2 WHERE ID=?%3")
                                            .arg(quoteIdent(table), sets.join(QLatin1Char(',')))
                                            .arg(updNames.size() + 1));
            if (!upd.isValid()) return run.fail(upd.error());
            for (const RowId r : pending) {
                if (rs.rowState(r) != RowState::Modified) continue;
                qint64 id = 0;
                if (!idOf(r, &id)) return run.fail(QStringLiteral("a changed row has no ID"));
                if (hooks.beforeUpdate && !hooks.beforeUpdate(r)) return false;
                upd.reset();
                for (size_t i = 0; i < updFields.size(); ++i) bindCell(upd, int(i + 1), st, updFields[i], r, buffers);
                upd.bind(int(updFields.size() + 1), id);
                upd.step();
                if (!upd.ok()) return run.fail(upd.error());
                if (hooks.afterUpdate && !hooks.afterUpdate(r, id)) return false;
            }
        }
    }

    // Additions.
    {
        SqliteStatement ins(run.db, insertSql(table, names));
        if (!ins.isValid()) return run.fail(ins.error());
        for (const RowId r : pending) {
            if (rs.rowState(r) != RowState::Added) continue;
            if (hooks.beforeInsert && !hooks.beforeInsert(r)) return false;
            ins.reset();
            for (size_t i = 0; i < fields.size(); ++i) bindCell(ins, int(i + 1), st, fields[i], r, buffers);
            ins.step();
            if (!ins.ok()) return run.fail(ins.error());
            const qint64 id = run.db.lastInsertId();
            run.setNewId(rs, r, idField, id);
            if (lastInserted) *lastInserted = r;
            if (hooks.afterInsert && !hooks.afterInsert(r, id)) return false;
        }
    }
    return true;
}

// Default of a field of a new row, when the caller left it null.
void defaultIfNull(SaveRun& run, Recordset& rs, RowId r, QStringView field, const QVariant& v) {
    const int f = rs.fieldIndex(field);
    if (f >= 0 && cellIsNull(rs, r, f)) run.set(rs, r, f, v);
}

// A date-time field of a new row left null takes the moment of the save.
void dateIfNull(SaveRun& run, Recordset& rs, RowId r, QStringView field) {
    const int f = rs.fieldIndex(field);
    if (f < 0 || !cellIsNull(rs, r, f)) return;
    if (rs.field(f).type == FieldType::DateTime) {
        run.undo.push_back({&rs, r, f, QVariant()});
        RecordsetAccess::store(rs).setIntCell(f, r, run.now);
    } else {
        run.set(rs, r, f, detail::formatDateTime(run.now));
    }
}

void defaultIfEmpty(SaveRun& run, Recordset& rs, RowId r, QStringView field, const QVariant& v) {
    const int f = rs.fieldIndex(field);
    if (f >= 0 && rs.valueOf(r, f).toString().isEmpty()) run.set(rs, r, f, v);
}

// The hooks of a table whose only default is 0 in one field of a new row left null.
Hooks zeroIfNullHooks(SaveRun& run, Recordset& rs, QStringView field) {
    Hooks h;
    h.beforeInsert = [&run, &rs, field](RowId r) {
        defaultIfNull(run, rs, r, field, 0);
        return true;
    };
    return h;
}

}  // namespace tavo::sets
