/*
 * Gives phrase-library tests a store fixture with a shared data set, a keyed tree and a list
 * model, plus a PhraseLibrary built over them whose phrase and directory-name prompts answer from
 * queues. Tests call seed to write directory and phrase rows straight into the store, then open to
 * build and load a library. open also records that library as current, so select can refresh the
 * list as a click would. The queued answers are taken front to back: an empty queue answers
 * nullopt, as a cancelled dialog, and every phrase prompt is logged in asked.
 */
#pragma once

// A store with a small phrase library, a tree and a list, and a library controller over them
// whose dialogs answer from queues.

#include "client/catalog/PhraseLibrary.h"
#include "client/widgets/KeyedTree.h"
#include "client/widgets/ListModels.h"
#include "platform/core/Prompter.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ScriptedPrompter.h"

#include <QStringList>

namespace tavo::test {

class PhraseFixture : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // The data set runs on the fixture's clock and is shared with every library that deps()
        // builds.
        store = std::make_shared<DataSets>(&clock);
    }

    // Directory rows (code, name) and phrases (directory code or "" for the root, text).
    void seed(const QList<QPair<QString, QString>>& dirs, const QList<QPair<QString, QString>>& phrases) {
        // Names go in as bound parameters, so text with apostrophes is stored exactly as given.
        for (const auto& [code, name] : dirs)
            ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO tblDctLB (LBID, Name) VALUES (?1, ?2)"), {code, name}));
        for (const auto& [code, text] : phrases) {
            // Root phrases carry directory ID 0; any other phrase takes the numeric ID of the row
            // whose code matches, so its directory must be listed in dirs.
            const qint64 lb =
                code.isEmpty() ? 0
                               : scalar(QStringLiteral("SELECT ID FROM tblDctLB WHERE LBID=?1"), {code}).toLongLong();
            ASSERT_TRUE(
                db().exec(QStringLiteral("INSERT INTO tblDiction (LBID, Content) VALUES (?1, ?2)"), {lb, text}));
        }
    }

    PhraseLibrary::Deps deps() {
        PhraseLibrary::Deps d{prompter, store};
        // Logs each prompt as "edit:" or "add:" plus its initial text, then hands out the next
        // queued answer.
        d.askPhrase = [this](const QString& initial, bool edit) -> std::optional<QString> {
            asked << (edit ? QStringLiteral("edit:") : QStringLiteral("add:")) + initial;
            if (phraseAnswers.isEmpty()) return std::nullopt;
            return phraseAnswers.takeFirst();
        };
        d.askDirectoryName = [this]() -> std::optional<QString> {
            if (nameAnswers.isEmpty()) return std::nullopt;
            return nameAnswers.takeFirst();
        };
        return d;
    }

    std::unique_ptr<PhraseLibrary> open() {
        // Each call builds a fresh library over the same tree and list.
        auto lib = std::make_unique<PhraseLibrary>(deps(), tree, list);
        // EXPECT rather than ASSERT, so a failed load still returns the library to the test.
        EXPECT_TRUE(lib->load()) << lib->lastError().toStdString();
        // The newest library becomes current, so select drives it.
        current = lib.get();
        return lib;
    }

    // Selects a node and shows its phrases, as a click does.
    void select(const QString& key) {
        tree.setCurrentItem(tree.node(key));
        // Without an opened library only the tree's current item changes.
        if (current) current->showSelected();
    }
    void selectRows(const QList<int>& rows, int current) {
        list.clearSelection();
        for (const int r : rows) list.setSelected(r, true);
        // NoUpdate moves the current row without selecting it, so current and selected can differ:
        // selectRows({}, 2) leaves row 2 current with nothing selected.
        list.selectionModel()->setCurrentIndex(list.index(current, 0), QItemSelectionModel::NoUpdate);
    }
    QStringList listTexts() const {
        QStringList out;
        for (int i = 0; i < list.count(); ++i) out << list.item(i).text;
        return out;
    }
    QStringList storedPhrases(const QString& where = QStringLiteral("1")) {
        // where is pasted into the SQL as text, and the default "1" matches every row; rows come
        // back ordered by ID.
        return column(QStringLiteral("SELECT Content FROM tblDiction WHERE %1 ORDER BY ID").arg(where));
    }

    std::shared_ptr<DataSets> store;
    ScriptedPrompter prompter;
    KeyedTree tree;
    ListModel list;
    QStringList phraseAnswers, nameAnswers, asked;
    PhraseLibrary* current = nullptr;
};

}  // namespace tavo::test
