#pragma once

// The card export "导出": the cards of the shown directory, in name order, written as the sheet
// "客户-名片资料" of an .xlsx workbook, one column per shown-able definition. An existing
// workbook keeps its other sheets (their values; formatting is not carried over). It shows no
// window: messages and the save dialog go through the prompter, the progress through signals.

#include "platform/sheets/XlsxWriter.h"
#include "platform/store/Recordset.h"

#include <QObject>

#include <functional>

namespace tavo {

class IPrompter;
class WorkScope;

// One exported column: the card field, its header and how its cells are written.
struct ExportColumn {
    enum class Kind { Text, Number, Date };
    QString field;
    QString header;  // the trimmed display name
    Kind kind = Kind::Text;
};

// The exported columns: every definition with a display name and fldType other than 2, in
// the definitions' order (hidden and custom columns too), typed from the card field.
QList<ExportColumn> CardExportColumns(const Recordset& definitions, const Recordset& cards);

class CardExport : public QObject {
    Q_OBJECT
public:
    static constexpr int kProgressCards = 10;  // more cards than this show the progress window
    static inline const QString kSheet = QStringLiteral("客户-名片资料");

    struct Deps {
        IPrompter& prompter;
        // True while the export runs: the main window disabled, the busy cursor shown.
        std::function<void(bool)> busy = {};
        // Called between cards instead of turning the event loop (tests act there); unset: the
        // export's work scope turns it.
        std::function<void()> yield = {};
        // The most cards one sheet takes; more are refused before anything is written.
        qsizetype maxCards = sheets::XlsxWriter::kMaxDataRows;
        // The window the export keeps from input while it turns the loop.
        QObject* window = nullptr;
    };

    explicit CardExport(Deps deps, QObject* parent = nullptr);

    // definitions: the page's column definitions; cards: the shown directory's cards (all of
    // them, whatever a find shows); gridRows: the rows the card grid shows. True when written.
    bool run(const Recordset& definitions, const RecordsetPtr& cards, qsizetype gridRows);
    // The same from a chosen path (the save dialog's answer).
    bool writeTo(const QString& path, const Recordset& definitions, const RecordsetPtr& cards);
    // Stops the export under way at its next turn (the progress window's 取消): no file is
    // written, and the box says so.
    void stop();

signals:
    // label: how far the export is (the cards written of the cards).
    void progressShown(const QString& label, int maximum);
    void progressValue(int value, const QString& label);
    void progressClosed();

private:
    bool fail(const QString& why);
    // Closes the progress window and gives the main window back.
    void finish();

    Deps m_deps;
    bool m_busy = false;
    bool m_progress = false;
    WorkScope* m_work = nullptr;  // the export's, while it runs
};

}  // namespace tavo
