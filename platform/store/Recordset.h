#pragma once

#include "platform/store/Predicate.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace tavo {

namespace detail {
class RowStore;
struct RecordsetView;
struct RecordsetAccess;
}  // namespace detail

// The type of a recordset field. Dates and times are held as naive local date-times
// (no time zone), as the store writes them ("yyyy-MM-dd hh:mm:ss").
enum class FieldType : quint8 {
    Integer,  // 64-bit whole number (IDs, states, counts, codes kept as numbers)
    Double,
    Text,
    DateTime,
    Boolean,
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;  // defined size: maximum characters of a text field; 0 = not limited / not applicable
};

// The pending state of a row, written by DataSets::DatSave.
enum class RowState : quint8 {
    Unchanged,  // as read (or accepted by a save)
    Added,      // made by addNew(), not yet saved
    Modified,   // a field was set since it was read
    Deleted,    // markDeleted() since it was read; no longer visible
};

// Stable identity of a row within its row set (shared by clones); valid across sort,
// filter and the saves of DataSets. Use it as a bookmark.
using RowId = qint64;
inline constexpr RowId kNoRow = -1;

// A client-side table of rows with named, typed fields: the one container for local data,
// for service replies in the XML rowset form, and for lists built in memory.
//
// - Rows are held column by column (no heap object per row or cell), so lists of a
//   million rows stay compact.
// - A cursor stands on one row of the *view*: the rows that pass the filter, in the sort
//   order (or in read order when unsorted). eof()/bof() are true past either end.
// - Edits are immediate: setValue() changes the row, which becomes Modified; addNew()
//   appends an Added row and moves to it; markDeleted() marks the current row Deleted,
//   hiding it from every view (the cursor stays on it until moved). DataSets::DatSave
//   writes exactly the rows whose state is not Unchanged.
// - clone() gives a second cursor over the same rows: edits, additions and deletions made
//   through either are seen by both. A clone starts without filter or sort, on its first row.
// - Recordsets are moved, not copied; share one through RecordsetPtr, or clone() it.
//   A moved-from recordset may only be assigned to or destroyed.
//
// Field names are matched ignoring case, as the callers' criteria and field reads do.
class Recordset {
public:
    // An empty recordset without fields.
    Recordset();
    // A recordset built in memory: define the fields, then appendRow() or addNew().
    explicit Recordset(const QList<FieldDef>& fields);
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;
    ~Recordset();

    // ---- Building in memory -------------------------------------------------------------
    // Adds a field; only before the first row exists. Returns its index, or -1 when a field
    // of that name exists already or rows exist.
    int appendField(const FieldDef& field);
    // Room for this many rows, so a reader that knows the count avoids regrowth.
    void reserve(qsizetype rows);
    // Appends a row that counts as read (Unchanged), values in field order; missing values
    // are null, a value that does not convert to its field's type is null. The cursor does
    // not move, except that a set filled from empty stands on its first row, as a set that
    // was read does. Returns the row's id.
    RowId appendRow(const QVariantList& values);

    // ---- Fields --------------------------------------------------------------------------
    int fieldCount() const;
    // Index of the field of that name (ignoring case), -1 when there is none.
    int fieldIndex(QStringView name) const;
    const FieldDef& field(int index) const;
    QStringList fieldNames() const;

    // ---- Position ------------------------------------------------------------------------
    // Rows of the view: passing the filter, not deleted.
    qsizetype recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    bool eof() const;
    bool bof() const;
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    // 1-based position of the current row in the view; 0 at BOF/EOF.
    qsizetype absolutePosition() const;
    // Moves to that 1-based position; out of range goes to EOF (or BOF for values < 1).
    void setAbsolutePosition(qsizetype position);
    // The current row's id (kNoRow at BOF/EOF); moveTo() comes back to it.
    RowId bookmark() const;
    // Moves to the row; false (and EOF) when the row is not in the view.
    bool moveTo(RowId row);

    // ---- The current row ------------------------------------------------------------------
    // Reads of a field that does not exist, or at BOF/EOF, give a null/empty value.
    QVariant value(int field) const;
    QVariant value(QStringView name) const;
    bool isNull(int field) const;
    bool isNull(QStringView name) const;
    // Typed reads; null reads as empty text / 0 / invalid date-time / false.
    QString text(int field) const;
    QString text(QStringView name) const;
    qint64 integer(int field) const;
    qint64 integer(QStringView name) const;
    double real(int field) const;
    QDateTime dateTime(int field) const;
    QDateTime dateTime(QStringView name) const;
    bool boolean(int field) const;

    // Writes a field of the current row, converting to the field's type (the text "1" into
    // an Integer field stores 1; a date text into a DateTime field stores that date-time).
    // A null QVariant stores null. Returns false, changing nothing, at BOF/EOF, for an
    // unknown field, or when the value does not convert (e.g. "abc" into an Integer field).
    bool setValue(int field, const QVariant& value);
    bool setValue(QStringView name, const QVariant& value);
    bool setNull(int field);

    RowState rowState() const;
    // The value the field held when the row was read (the current value for Added and
    // Unchanged rows).
    QVariant originalValue(int field) const;

    // ---- Editing -------------------------------------------------------------------------
    // Appends an Added row (all fields null) and moves to it. The row is shown by every
    // view whose filter it passes, after the rows that were there before.
    void addNew();
    // Marks the current row Deleted: it leaves every view at once and is removed by the next
    // DatSave. An Added row that is deleted is simply dropped. No-op at BOF/EOF.
    void markDeleted();
    // Undoes every pending change of the rows (shared with clones): Added rows go, Modified
    // rows get their read values back, Deleted rows come back. Every view is rebuilt and
    // this cursor goes to the first row.
    void cancelPending();

    // ---- Sort, filter, find --------------------------------------------------------------
    // Sort by "Field", "Field DESC", "A, B DESC" (names only: not SQL). Text fields sort in
    // Chinese pinyin order (zh_CN collation, whatever the process locale); nulls first.
    // Empty text restores read order. Returns false, changing nothing, for an unknown field.
    // The cursor goes to the first row.
    bool setSort(const QString& spec);
    QString sort() const;
    // Only rows matching the predicate are in the view; the cursor goes to the first row.
    // A predicate naming a field the set does not have shows no rows and returns false.
    bool setFilter(const Predicate& filter);
    void clearFilter();
    bool hasFilter() const;
    // Searches from the current row (included) forward in the view; a miss leaves the
    // cursor at EOF. Equality on a field is answered from a hash index, so a find per
    // recipient over 100,000 cards stays linear overall.
    bool find(const Predicate& criterion);
    // moveFirst() then find().
    bool findFirst(const Predicate& criterion);

    // A second cursor over the same rows (see above).
    Recordset clone() const;

    // ---- Random access for list models (0-based view positions; no cursor move) ---------
    RowId rowAt(qsizetype position) const;
    QVariant valueAt(qsizetype position, int field) const;
    QString textAt(qsizetype position, int field) const;
    bool isNullAt(qsizetype position, int field) const;
    // The date and the time of a DateTime field as parts, read without making a QDateTime (so
    // without a time-zone look-up per row); false when null or not a DateTime field.
    bool dateTimePartsAt(qsizetype position, int field, QDate* date, QTime* time) const;

    // ---- Properties ------------------------------------------------------------------------
    // The table that edits of a joined set belong to (kept for the callers that name it;
    // DataSets knows each set's table).
    void setUniqueTable(const QString& table);
    QString uniqueTable() const;

    // ---- For the store -----------------------------------------------------------------------
    // Rows whose state is not Unchanged (Added, Modified, Deleted), in row order.
    QList<RowId> pendingRows() const;
    RowState rowState(RowId row) const;
    QVariant valueOf(RowId row, int field) const;
    QVariant originalValueOf(RowId row, int field) const;
    // Sets a field of any row without changing its state (IDs and defaults filled by a save).
    void storeValue(RowId row, int field, const QVariant& value);
    // After a save: Added/Modified rows become Unchanged, Deleted rows are dropped.
    void acceptChanges();
    // Drops rows (as if they had never been read), e.g. after a save removed them.
    void dropRows(const QList<RowId>& rows);
    // Every row that is not deleted, in row order.
    QList<RowId> liveRows() const;
    // Id of the row last added by addNew() (kNoRow when none); the save stands the cursor
    // on it.
    RowId lastAdded() const;

private:
    std::shared_ptr<detail::RowStore> m_rows;
    std::unique_ptr<detail::RecordsetView> m_view;

    friend struct detail::RecordsetAccess;
};

using RecordsetPtr = std::shared_ptr<Recordset>;

}  // namespace tavo
