/*
 * Fills list and grid models from Recordset rows, and copies, clears and removes list items.
 * FillListFromRecordset reads a definitions recordset into a table, keyed by lowercased field
 * name, of whether each field is shown and of its caption, width and icon. It rebuilds the list's
 * columns when gRebuildColumns is set or the list has none. It then makes one item per record, up
 * to kListRowCap, keyed by the row's ID and the field name, with a numbering column last.
 * FillGridFromRecordset writes each record's fields into the grid's cells by matching column keys
 * to field names, and on success both leave the recordset positioned just past the rows read.
 */
#include "client/widgets/ListHelpers.h"

#include "client/common/Session.h"
#include "client/widgets/BusyCursor.h"
#include "client/widgets/ListModels.h"
#include "platform/store/Recordset.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <optional>

namespace tavo {

namespace {

// Null is false; text is true for "true" in any case or for a nonzero number, so " 2 " is true and
// "0.0" or "yes" is false; other types go by their numeric value.
bool truthy(const QVariant& v) {
    if (v.isNull()) return false;
    switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool();
        case QMetaType::QString: {
            const QString s = v.toString().trimmed();
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
            bool ok = false;
            const double d = s.toDouble(&ok);
            return ok && d != 0;
        }
        default:
            return v.toDouble() != 0;
    }
}

// One row of the column definitions, as far as the list needs it.
struct ColumnDef {
    bool shown = false;
    QString caption;
    int width = 0;
    int icon = 0;
};

// The definitions by field name (ignoring case, as the store's finds do); the first row of
// a name wins, as a search from the first row would find it.
QHash<QString, ColumnDef> readDefinitions(Recordset* defs) {
    QHash<QString, ColumnDef> out;
    if (!defs) return out;
    const int fName = defs->fieldIndex(u"fldName");
    const int fType = defs->fieldIndex(u"fldType");
    const int fHide = defs->fieldIndex(u"isHide");
    const int fCaption = defs->fieldIndex(u"vwName");
    const int fWidth = defs->fieldIndex(u"vwWidth");
    const int fIcon = defs->fieldIndex(u"vwIco");
    // Without a name column no definition is read, and a column rebuild then fails on the first
    // field.
    if (fName < 0) return out;
    const qsizetype n = defs->recordCount();
    for (qsizetype i = 0; i < n; ++i) {
        const QString name = defs->textAt(i, fName).toLower();
        if (out.contains(name)) continue;
        ColumnDef d;
        // A field whose type is 2 is never shown, whatever isHide says; a missing type, hide,
        // caption, width or icon column leaves that value at its default.
        const bool neverShown = fType >= 0 && !defs->isNullAt(i, fType) && defs->valueAt(i, fType).toLongLong() == 2;
        const bool hidden = fHide >= 0 && truthy(defs->valueAt(i, fHide));
        d.shown = !neverShown && !hidden;
        d.caption = fCaption >= 0 ? defs->textAt(i, fCaption) : QString();
        d.width = fWidth >= 0 ? int(defs->valueAt(i, fWidth).toLongLong()) : 0;
        d.icon = fIcon >= 0 ? int(defs->valueAt(i, fIcon).toLongLong()) : 0;
        out.insert(name, d);
    }
    return out;
}

// The row's ID as a whole number, as it goes into keys ("0012" gives 12).
std::optional<qint64> idNumber(const QVariant& v) {
    // Integer types pass as they are. Doubles and number text are rounded by nearbyint in the
    // current rounding mode, so "12.6" gives 13, while text that is no number, NaN or infinity
    // gives no ID.
    if (v.isNull()) return std::nullopt;
    bool ok = false;
    switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return v.toLongLong();
        case QMetaType::Double: {
            const double d = v.toDouble();
            if (!std::isfinite(d)) return std::nullopt;
            return qint64(std::nearbyint(d));
        }
        default:
            break;
    }
    const QString s = v.toString().trimmed();
    const qint64 n = s.toLongLong(&ok);
    if (ok) return n;
    const double d = s.toDouble(&ok);
    if (ok && std::isfinite(d)) return qint64(std::nearbyint(d));
    return std::nullopt;
}

// One shown field of the recordset: its position and name, whether it is the State field read
// through CardStateWord, and its icon from the definitions.
struct ShownField {
    int index;
    QString name;
    bool isState;
    int icon;
};

}  // namespace

QString CardStateWord(const QVariant& state) {
    if (state.isNull()) return {};
    bool ok = false;
    // The state is read from its text as a whole number, so 1 and "1" map alike, while the text
    // "1.0" or any number other than 0, 1 or 2 gives an empty word.
    const qint64 n = state.toString().trimmed().toLongLong(&ok);
    if (!ok) return {};
    switch (n) {
        case 0:
            return QStringLiteral("订阅");
        case 1:
            return QStringLiteral("退订");
        case 2:
            return QStringLiteral("无效");
        default:
            return {};
    }
}

bool FillListFromRecordset(ListModel* list, Recordset* rows, Recordset* definitions) {
    // The busy cursor pushed here is popped, and gRebuildColumns cleared, by Finish's destructor
    // on every way out, including the early returns and a caught exception.
    PushBusyCursor();
    struct Finish {
        ~Finish() {
            PopBusyCursor();
            gRebuildColumns = false;
        }
    } finish;
    if (!list) return false;
    try {
        const QHash<QString, ColumnDef> defs = readDefinitions(definitions);

        if (gRebuildColumns || list->columnTotal() == 0) {
            list->clearColumns();
            // The columns are cleared even when there are no rows, and a field with no definition
            // stops the rebuild with only the columns added so far.
            if (!rows) return false;
            for (const QString& field : rows->fieldNames()) {
                const auto d = defs.constFind(field.toLower());
                if (d == defs.cend()) return false;
                if (d->shown) list->addColumn(field, d->caption, d->width);
            }
            // The numbering column is always added last on a rebuild, after the shown fields in
            // the recordset's field order.
            list->addColumn(QStringLiteral("Num"), QStringLiteral("序号"), 600);
        }
        if (!rows) return false;

        list->clearItems();
        list->clearSelection();

        QVector<ShownField> shown;
        for (int f = 0; f < rows->fieldCount(); ++f) {
            const QString name = rows->field(f).name;
            const auto d = defs.constFind(name.toLower());
            if (d == defs.cend() || !d->shown) continue;
            shown.push_back({f, name, name.compare(QLatin1String("State"), Qt::CaseInsensitive) == 0, d->icon});
        }
        const int idField = rows->fieldIndex(u"ID");

        const qsizetype n = std::min<qsizetype>(rows->recordCount(), kListRowCap);
        QVector<ListItem> items;
        items.reserve(n);
        // Without an ID field the fill fails, unless there are no rows to read.
        bool ok = idField >= 0 || n == 0;
        for (qsizetype pos = 0; ok && pos < n; ++pos) {
            const auto id = idNumber(rows->valueAt(pos, idField));
            if (!id) {
                ok = false;
                break;
            }
            // For ID 12 and a field Name the key is "12;Name", and the numbering sub-item's key is
            // "12;Num".
            const QString keyBase = QString::number(*id) + QLatin1Char(';');
            ListItem item;
            item.tag = rows->textAt(pos, idField);
            item.subItems.reserve(shown.size());
            for (int s = 0; s < shown.size(); ++s) {
                const ShownField& f = shown[s];
                QString text = f.isState ? CardStateWord(rows->valueAt(pos, f.index))
                                         : (rows->isNullAt(pos, f.index) ? QString() : rows->textAt(pos, f.index));
                // The first shown field gives the item its own key, text and icon; the others
                // follow as sub-items in field order.
                if (s == 0) {
                    item.key = keyBase + f.name;
                    item.text = std::move(text);
                    item.icon = f.icon;
                } else {
                    item.subItems.push_back({keyBase + f.name, std::move(text)});
                }
            }
            // Numbers count from 1 in read order: the record at position 0 is numbered "1".
            const QString number = QString::number(pos + 1);
            if (shown.isEmpty()) {
                // No field is shown: the item itself carries the numbering, under "序号".
                item.key = keyBase + QStringLiteral("Num");
                item.text = number;
            } else {
                item.subItems.push_back({keyBase + QStringLiteral("Num"), number});
            }
            items.push_back(std::move(item));
        }
        const qsizetype made = items.size();
        // If fewer items are taken than were made, the fill reports false.
        if (list->appendItems(std::move(items)) != made) ok = false;
        // The cursor ends past the rows read, as after reading them one by one.
        rows->setAbsolutePosition(n + 1);
        if (!ok) return false;

        if (list->columnTotal() > 0) list->setDisplayPosition(list->columnTotal() - 1, 1);
        list->clearSelection();
        return true;
    } catch (...) {
        return false;
    }
}

bool FillGridFromRecordset(GridModel* grid, Recordset* rows, QString* error) {
    // A null grid, null rows or an empty recordset counts as done and leaves the grid as it was.
    if (!grid || !rows || rows->isEmpty()) return true;
    rows->moveFirst();
    // The old rows go in a reset; the new ones come in one insertion, which a view takes in
    // far more cheaply than a reset of 100,000 rows.
    grid->setRows(grid->fixedRows());
    grid->setRedraw(2);

    const int cols = grid->cols();
    QVector<QString> keys(cols);
    QVector<int> fieldOf(cols, -1);
    for (int c = 0; c < cols; ++c) {
        keys[c] = grid->colKey(c);
        if (!keys[c].isEmpty()) fieldOf[c] = rows->fieldIndex(keys[c]);
    }
    const qsizetype n = rows->recordCount();
    // Sized once and written through a pointer: one allocation for all cells, none per push.
    QVector<QString> cells(n * cols);
    QString* out = cells.data();
    QString failure;
    for (qsizetype pos = 0; pos < n && failure.isEmpty(); ++pos) {
        // ++out in the loop header also passes columns with no key, so each record takes exactly
        // cols cells and those columns stay empty.
        for (int c = 0; c < cols; ++c, ++out) {
            if (keys[c].isEmpty()) continue;
            // A column whose field is missing, or a null value, stops the fill at that cell.
            if (fieldOf[c] < 0) {
                failure = QStringLiteral("记录中没有字段“%1”").arg(keys[c]);
            } else if (rows->isNullAt(pos, fieldOf[c])) {
                failure = QStringLiteral("字段“%1”没有值").arg(keys[c]);
            }
            if (!failure.isEmpty()) {
                // The row was added before its cells were written: it stays, filled so far.
                cells.resize((pos + 1) * cols);
                break;
            }
            *out = rows->textAt(pos, fieldOf[c]);
        }
    }
    grid->appendRows(std::move(cells));
    // On failure the error text goes to error when one is given, and the recordset's position is
    // not moved.
    if (!failure.isEmpty()) {
        if (error) *error = failure;
        return false;
    }
    rows->setAbsolutePosition(n + 1);
    return true;
}

void CopyCheckedItems(ListModel* source, ListModel* target) {
    if (!source || !target) return;
    // Any exception ends the copy with nothing reported, and items already unticked stay unticked.
    try {
        // Tags already in the target and tags copied so far both block a copy.
        QSet<QString> tags;
        tags.reserve(target->count());
        for (int i = 0; i < target->count(); ++i) tags.insert(target->item(i).tag);
        QSet<QString> newKeys;
        QVector<ListItem> copies;
        const int n = source->count();
        for (int i = 0; i < n; ++i) {
            const ListItem& it = source->item(i);
            // Unchecked items are passed over, and every checked one is unticked, whether it is
            // copied or not.
            if (!it.checked) continue;
            // A checked item is copied only when its tag is new to the target and its non-empty
            // key is taken neither in the target nor by an earlier copy, so two checked items with
            // one tag give one copy.
            const bool keyTaken = !it.key.isEmpty() && (target->containsKey(it.key) || newKeys.contains(it.key));
            if (!tags.contains(it.tag) && !keyTaken) {
                ListItem copy;
                copy.key = it.key;
                copy.text = it.text;
                copy.icon = it.icon;
                copy.tag = it.tag;
                tags.insert(copy.tag);
                if (!copy.key.isEmpty()) newKeys.insert(copy.key);
                // Only the key, text, icon and tag are copied; sub-items are not.
                copies.push_back(std::move(copy));
            }
            source->setChecked(i, false);
        }
        target->appendItems(std::move(copies));
        target->clearSelection();
    } catch (...) {
    }
}

void ClearListItems(ListModel* list) {
    if (list) list->clearItems();
}

void RemoveSelectedItems(ListModel* list) {
    if (!list) return;
    try {
        // Removes the selected rows in one call; an exception is swallowed with nothing reported.
        list->removeItemsAt(list->selectedRows());
    } catch (...) {
    }
}

int FindGridColByCaption(const GridModel* grid, const QString& caption) {
    if (!grid) return -1;
    for (int c = 0; c < grid->cols(); ++c) {
        // Captions are read from row 0, starting at column 0; the first match wins, and -1 means
        // none matched.
        if (grid->textMatrix(0, c) == caption) return c;
    }
    return -1;
}

int FindGridCol(const GridModel* grid, const QString& key) {
    if (!grid) return -1;
    // The search starts at column 1, so column 0's key is never matched.
    for (int c = 1; c < grid->cols(); ++c) {
        if (grid->colKey(c) == key) return c;
    }
    return -1;
}

}  // namespace tavo
