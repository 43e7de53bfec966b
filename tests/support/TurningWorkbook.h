#pragma once

// A workbook for the import windows' tests whose opening and sheet reads turn the window's
// event loop through the progress hook, as the reader child's answers do, so a test can act
// from inside the turn: pick another file, choose another sheet, press a button, close the
// window. It knows when a read runs on it after it was destroyed (a window that let go of the
// book under the read), without touching the freed object.

#include "client/widgets/SheetImport.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <memory>
#include <set>

namespace tavo::test {

class TurningWorkbook final : public sheets::Workbook {
public:
    // The sheets: each a name and its rows (the first row names the columns).
    using Sheets = QList<std::pair<QString, QList<QStringList>>>;

    // Books alive now, and reads that went on after their book had gone.
    static std::set<const void*>& alive() {
        static std::set<const void*> books;
        return books;
    }
    static int& readsOnFreedBooks() {
        static int n = 0;
        return n;
    }

    TurningWorkbook(Sheets sheets, int turns) : Workbook(sheets::SheetLimits{}), m_sheets(std::move(sheets)), m_turns(turns) {
        for (const auto& s : m_sheets) m_names.append(s.first);
        alive().insert(this);
    }
    ~TurningWorkbook() override { alive().erase(this); }

    // Turns the hook `turns` times as the opening of a file would; false when it was stopped.
    static bool turn(const sheets::ReadProgress& progress, int turns) {
        for (int i = 0; i < turns; ++i)
            if (progress.callback && !progress.callback(double(i) / turns)) return false;
        return true;
    }

protected:
    bool doReadSheet(int index, sheets::SheetRows* rows, sheets::SheetStatus* status,
                     const sheets::ReadProgress& progress) override {
        const void* self = this;
        const bool going = turn(progress, m_turns);
        // `this` is only compared, never followed, until it is known to be alive.
        if (!alive().count(self)) {
            ++readsOnFreedBooks();
            return false;
        }
        if (!going) {
            *status = {sheets::SheetError::Cancelled, QStringLiteral("cancelled")};
            return false;
        }
        for (const QStringList& r : m_sheets.at(index).second) rows->append(r);
        return true;
    }

private:
    Sheets m_sheets;
    int m_turns;
};

// An opener of TurningWorkbooks by path: opening turns the hook `openTurns` times (as the
// reader child does while it opens a file), then gives the book of that path.
inline OpenWorkbook turningOpener(QHash<QString, TurningWorkbook::Sheets> books, int openTurns, int readTurns) {
    return [books = std::move(books), openTurns, readTurns](const QString& path, sheets::BookKind,
                                                           sheets::SheetStatus* status,
                                                           const sheets::ReadProgress& progress)
               -> std::unique_ptr<sheets::Workbook> {
        if (!TurningWorkbook::turn(progress, openTurns)) {
            *status = {sheets::SheetError::Cancelled, QStringLiteral("cancelled")};
            return nullptr;
        }
        if (!books.contains(path)) {
            *status = {sheets::SheetError::NotAWorkbook, QStringLiteral("not a workbook")};
            return nullptr;
        }
        return std::make_unique<TurningWorkbook>(books.value(path), readTurns);
    };
}

}  // namespace tavo::test
