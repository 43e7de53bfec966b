/*
 * Sets record-page tests up on a StoreFixture store. SetUp creates each list model that
 * SetupListColumns asks for by name and keeps it in lists, so a test reaches the same model
 * through list(name). addRecord and addCard insert rows with bound parameters. keys and texts read
 * a list's items, and selectOnly sets its selection. The ScriptedPrompter collects the texts shown
 * and hands out queued file names.
 */
#pragma once

// A fresh store with send records built in code, the record lists with their columns, and
// a scripted prompter: what the record pages' tests start from.

#include "client/widgets/ListModels.h"
#include "client/widgets/SetupListColumns.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ScriptedPrompter.h"

#include <QHash>

namespace tavo::test {

class RecordsFixture : public StoreFixture {
protected:
    void SetUp() override {
        // The store must exist before any list or record is made.
        StoreFixture::SetUp();
        SetupListColumns([this](const QString& name) {
            // A model is made once per name; a repeated name gets the same model.
            if (!lists.contains(name)) lists.insert(name, std::make_shared<ListModel>());
            return lists.value(name).get();
        });
    }

    ListModel& list(const QString& name) { return *lists.value(name); }

    // One send record; returns its ID.
    qint64 addRecord(const QString& smId, int state, const QString& sendDate,
                     const QString& number = QStringLiteral("13900000001"),
                     const QString& content = QStringLiteral("text"), const QString& name = QString(),
                     const QString& note = QString()) {
        // A null name is stored as SQL NULL, and a null note is stored as a copy of the content.
        EXPECT_TRUE(
            db().exec(QStringLiteral("INSERT INTO tblSendSM (SmID, RevCode, UserNames, Content, SendDate, Note, State) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
                      {smId, number, name.isNull() ? QVariant() : QVariant(name), content, sendDate,
                       note.isNull() ? QVariant(content) : QVariant(note), state}));
        return db().lastInsertId();
    }
    void addCard(const QString& name, const QString& number, int state = 0) {
        EXPECT_TRUE(db().exec(QStringLiteral("INSERT INTO tblCdDat (Name, CellPhone, State) VALUES (?1, ?2, ?3)"),
                              {name, number, state}));
    }
    QStringList keys(const QString& name) {
        QStringList out;
        for (int r = 0; r < list(name).count(); ++r) out.append(list(name).item(r).key);
        return out;
    }
    QStringList texts(const QString& name) {
        QStringList out;
        for (int r = 0; r < list(name).count(); ++r) out.append(list(name).item(r).text);
        return out;
    }
    // The row of an item by its key, selected alone.
    void selectOnly(const QString& name, QList<int> rows) {
        // Clears the selection first, so only the given row indexes end up selected.
        list(name).clearSelection();
        for (const int r : rows) list(name).setSelected(r, true);
    }

    // Owns the list models; SetupListColumns receives only raw pointers to them.
    QHash<QString, std::shared_ptr<ListModel>> lists;
    ScriptedPrompter prompter;
};

}  // namespace tavo::test
