/*
 * Test doubles and store helpers for the options tests. FakeSqlExchange records each statement and
 * returns one preset reply, and FakeAutostart keeps an in-memory entry whose writes and removals
 * fail while writable is false. The inline helpers read, set or delete a SysOpt row by Title and
 * build a one-row tblRevOpt reply. The set and delete helpers only touch a row that already
 * exists, return false when it is missing, and save through DatSave.
 */
#pragma once

#include "client/shell/options/Autostart.h"
#include "client/shell/options/OptionsController.h"
#include "client/shell/options/SqlExchange.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Predicate.h"
#include "platform/store/Recordset.h"

#include <QStringList>

#include <memory>

namespace tavo::test {

// Records every statement; answers from `next` (default: no reply).
class FakeSqlExchange final : public ISqlExchange {
public:
    // The timeout argument is ignored, and the same `next` is returned for every call until the
    // test replaces it. A default-constructed result stands for no reply.
    SqlExchangeResult run(const QString& sql, int) override {
        sent.append(sql);
        return next;
    }
    QStringList sent;
    SqlExchangeResult next;
};

class FakeAutostart final : public IAutostart {
public:
    // The folder argument is ignored: the answer is only whether an entry is currently present.
    bool namesFolder(const QString&) const override { return present; }
    // Writes are counted even when they fail, and a failed write leaves present and written as
    // they were, so a test can count attempts apart from successes.
    bool write(const QString& program) override {
        ++writes;
        if (!writable) return false;
        present = true;
        written = program;
        return true;
    }
    // Removals are counted and fail the same way as writes while writable is false.
    bool remove() override {
        ++removes;
        if (!writable) return false;
        present = false;
        return true;
    }
    bool present = false;
    bool writable = true;
    int writes = 0;
    int removes = 0;
    QString written;
};

// The Content of an option row of the store; a null QString when the row is missing.
inline QString optionRow(DataSets& store, const QString& title) {
    // Each helper looks the row up by Title through a fresh recordset of the table.
    RecordsetPtr rows = store.GetRs(QStringLiteral("SysOpt"));
    if (!rows || !rows->findFirst(Predicate::equal(QStringLiteral("Title"), title))) return QString();
    const QString text = rows->text(u"Content");
    // A missing row gives a null QString, while a row with null Content gives an empty non-null
    // one, so a test can tell a deleted row from an empty one.
    return text.isNull() ? QStringLiteral("") : text;
}

inline bool setOptionRow(DataSets& store, const QString& title, const QString& content) {
    RecordsetPtr rows = store.GetRs(QStringLiteral("SysOpt"));
    if (!rows || !rows->findFirst(Predicate::equal(QStringLiteral("Title"), title))) return false;
    rows->setValue(u"Content", content);
    // The change only reaches the store through DatSave, and its result is the helper's result.
    return store.DatSave(QStringLiteral("SysOpt"), rows);
}

inline bool deleteOptionRow(DataSets& store, const QString& title) {
    RecordsetPtr rows = store.GetRs(QStringLiteral("SysOpt"));
    if (!rows || !rows->findFirst(Predicate::equal(QStringLiteral("Title"), title))) return false;
    // The row is only marked, and the delete happens when DatSave writes the recordset back.
    rows->markDeleted();
    return store.DatSave(QStringLiteral("SysOpt"), rows);
}

// A row reply of the SQL link with the columns of tblRevOpt.
inline SqlExchangeResult revOptRow(const QString& isAll, const QString& revCode, const QString& reCt) {
    // Every column is typed as text, and usID and Account are fixed to the fixture's 2046 and
    // li_ming. The cursor is moved to the single row and replied is set, while isOK is left as
    // constructed.
    auto rs = std::make_shared<Recordset>();
    for (const char* name : {"usID", "Account", "isAll", "RevCode", "ReCt"}) {
        FieldDef f;
        f.name = QString::fromLatin1(name);
        f.type = FieldType::Text;
        rs->appendField(f);
    }
    rs->appendRow({QStringLiteral("2046"), QStringLiteral("li_ming"), isAll, revCode, reCt});
    rs->moveFirst();
    SqlExchangeResult r;
    r.replied = true;
    r.rows = rs;
    return r;
}

}  // namespace tavo::test
