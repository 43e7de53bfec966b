/*
 * Keeps a table of typed rows in a RowStore that clones share, and gives each Recordset its own
 * cursor view over those rows: optionally filtered by a compiled predicate and sorted by field
 * keys. Views update lazily: sync picks up rows appended to the shared store, compact drops rows
 * hidden since the last look, and a changed reset generation forces a full rebuild. Edits mark
 * rows Added, Modified or Deleted and keep originals, so the store can read pendingRows, write
 * back values, then acceptChanges or dropRows. Cursor slots run from -1 (BOF) to kEof, and
 * positions count visible rows only.
 */
#include "platform/store/Recordset.h"

#include "platform/store/RowStore.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <limits>
#include <optional>

namespace tavo {
namespace detail {

// ---- Compiled criteria ---------------------------------------------------------------------------------

struct CompiledPred {
    Predicate::Op op = Predicate::Op::All;
    int field = -1;
    FieldType type = FieldType::Text;
    Qt::CaseSensitivity cs = Qt::CaseSensitive;
    bool never = false;  // the criterion's value does not convert to the field's type
    // Only the operands matching the field's type are filled: i1/i2 for int-like fields (Boolean
    // as 0 or 1), d1/d2 for Double, s1/s2 for Text; the second of each is used only by Between.
    qint64 i1 = 0, i2 = 0;
    double d1 = 0, d2 = 0;
    QString s1, s2;
    std::vector<qint64> ints;   // In, sorted
    std::vector<double> reals;  // In
    QStringList texts;          // In
    // For And, one compiled part per sub-predicate; if any part fails to compile, the whole
    // predicate fails.
    std::vector<CompiledPred> parts;
};

namespace {

// Types that the store keeps as 64-bit integers, so they compare numerically through intAt.
bool isIntLike(FieldType t) {
    return t == FieldType::Integer || t == FieldType::DateTime || t == FieldType::Boolean;
}

// Writes only the output that matches the field's type and returns false when the value does not
// convert; Text always succeeds through variantText.
bool convertForField(FieldType t, const QVariant& v, qint64* i, double* d, QString* s) {
    switch (t) {
        case FieldType::Integer:
            return toInt(v, i);
        case FieldType::DateTime:
            return toPackedDateTime(v, i);
        case FieldType::Boolean: {
            bool b = false;
            if (!toBool(v, &b)) return false;
            *i = b ? 1 : 0;
            return true;
        }
        case FieldType::Double:
            return toReal(v, d);
        case FieldType::Text:
            *s = variantText(v);
            return true;
    }
    return false;
}

// Returns false only when a named field is missing, here or in any And part; a value that does not
// convert still compiles, with never set. For example, Equal "abc" on an Integer field compiles
// with never = true.
bool compile(const Predicate& p, const RowStore& st, CompiledPred* out) {
    out->op = p.op();
    if (p.op() == Predicate::Op::All) return true;
    if (p.op() == Predicate::Op::And) {
        for (const Predicate& part : p.parts()) {
            CompiledPred c;
            if (!compile(part, st, &c)) return false;
            out->parts.push_back(std::move(c));
        }
        return true;
    }
    out->field = st.fieldIndex(p.fieldName());
    // A missing field makes setFilter mark the filter bad, so its view shows no rows, and makes
    // find end at EOF.
    if (out->field < 0) return false;
    out->type = st.cols[size_t(out->field)].def.type;
    out->cs = p.caseSensitivity();
    const QVariantList& vals = p.values();
    switch (p.op()) {
        case Predicate::Op::IsNull:
        case Predicate::Op::NotNull:
            return true;
        case Predicate::Op::Prefix:
        case Predicate::Op::Contains:
            // Text matching; a non-text field is matched on its written form.
            out->s1 = vals.isEmpty() ? QString() : variantText(vals.first());
            return true;
        case Predicate::Op::In:
            for (const QVariant& v : vals) {
                qint64 i = 0;
                double d = 0;
                QString s;
                // Values that do not convert are skipped, so In ["abc", 5] on an Integer field
                // keeps only 5; if none convert, never is set and no row matches.
                if (!convertForField(out->type, v, &i, &d, &s)) continue;
                if (isIntLike(out->type))
                    out->ints.push_back(i);
                else if (out->type == FieldType::Double)
                    out->reals.push_back(d);
                else
                    out->texts.append(s);
            }
            // Sorted so eval can binary-search; reals and texts are scanned linearly.
            std::sort(out->ints.begin(), out->ints.end());
            out->never = out->ints.empty() && out->reals.empty() && out->texts.isEmpty();
            return true;
        case Predicate::Op::Between:
            // Between needs two values that both convert; otherwise it matches nothing.
            if (vals.size() < 2 || !convertForField(out->type, vals[0], &out->i1, &out->d1, &out->s1) ||
                !convertForField(out->type, vals[1], &out->i2, &out->d2, &out->s2))
                out->never = true;
            return true;
        default:
            // Equal, NotEqual and the four orderings use only the first value.
            if (vals.isEmpty() || !convertForField(out->type, vals[0], &out->i1, &out->d1, &out->s1)) out->never = true;
            return true;
    }
}

int cmpText(QStringView a, QStringView b, Qt::CaseSensitivity cs) {
    return a.compare(b, cs);
}

// Evaluates a compiled predicate on one row. A null cell fails every comparison, NotEqual
// included; only IsNull matches it.
bool eval(const RowStore& st, RowId r, const CompiledPred& p) {
    using Op = Predicate::Op;
    switch (p.op) {
        case Op::All:
            return true;
        case Op::And:
            for (const CompiledPred& part : p.parts)
                if (!eval(st, r, part)) return false;
            return true;
        case Op::IsNull:
            return st.isNull(p.field, r);
        case Op::NotNull:
            return !st.isNull(p.field, r);
        default:
            break;
    }
    if (st.isNull(p.field, r)) return false;
    // An operand that did not convert can equal no stored value, so NotEqual holds for every
    // non-null row and every other operator fails.
    if (p.never) return p.op == Op::NotEqual;
    if (p.op == Op::Prefix || p.op == Op::Contains) {
        if (p.type == FieldType::Text) {
            return st.withText(p.field, r, [&p](QStringView v) {
                return p.op == Op::Prefix ? v.startsWith(p.s1, p.cs) : v.contains(p.s1, p.cs);
            });
        }
        // A non-text field is matched on its text form, so Prefix "12" on an Integer field matches
        // 123.
        const QString v = variantText(st.value(p.field, r));
        return p.op == Op::Prefix ? v.startsWith(p.s1, p.cs) : v.contains(p.s1, p.cs);
    }
    int c1 = 0, c2 = 0;  // value compared with the first and second operand
    if (isIntLike(p.type)) {
        const qint64 v = st.intAt(p.field, r);
        // In on an int-like field is a binary search of the sorted ints.
        if (p.op == Op::In) return std::binary_search(p.ints.begin(), p.ints.end(), v);
        c1 = v < p.i1 ? -1 : (v > p.i1 ? 1 : 0);
        c2 = v < p.i2 ? -1 : (v > p.i2 ? 1 : 0);
    } else if (p.type == FieldType::Double) {
        const double v = st.realAt(p.field, r);
        // Doubles match In only by exact equality.
        if (p.op == Op::In) return std::find(p.reals.begin(), p.reals.end(), v) != p.reals.end();
        c1 = v < p.d1 ? -1 : (v > p.d1 ? 1 : 0);
        c2 = v < p.d2 ? -1 : (v > p.d2 ? 1 : 0);
    } else {
        // The lambda's result is used only for In; for the comparisons it sets c1 and c2 by
        // reference, and it returns false.
        const bool in = st.withText(p.field, r, [&](QStringView v) {
            if (p.op == Op::In) {
                for (const QString& t : p.texts)
                    if (cmpText(v, t, p.cs) == 0) return true;
                return false;
            }
            c1 = cmpText(v, p.s1, p.cs);
            // c2 is needed only by Between and otherwise stays 0.
            if (p.op == Op::Between) c2 = cmpText(v, p.s2, p.cs);
            return false;
        });
        if (p.op == Op::In) return in;
    }
    switch (p.op) {
        case Op::Equal:
            return c1 == 0;
        case Op::NotEqual:
            return c1 != 0;
        case Op::Less:
            return c1 < 0;
        case Op::LessEqual:
            return c1 <= 0;
        case Op::Greater:
            return c1 > 0;
        case Op::GreaterEqual:
            return c1 >= 0;
        case Op::Between:
            // Both ends are inclusive: with i1 = 10 and i2 = 20, the value 20 gives c1 = 1 and c2
            // = 0, so it passes.
            return c1 >= 0 && c2 <= 0;
        default:
            return false;
    }
}

// An equality on a field that a hash index can answer (exact text, or a whole number).
const CompiledPred* indexableEquality(const CompiledPred& p) {
    // Only exact matches can be answered by the hash index: Double and case-insensitive text are
    // left to a scan. For And, the first such part is used, and eval checks the rest on each
    // candidate.
    if (p.op == Predicate::Op::Equal && !p.never &&
        (isIntLike(p.type) || (p.type == FieldType::Text && p.cs == Qt::CaseSensitive)))
        return &p;
    if (p.op == Predicate::Op::And)
        for (const CompiledPred& part : p.parts)
            if (const CompiledPred* e = indexableEquality(part)) return e;
    return nullptr;
}

// One key of setSort: the field's index and whether it sorts descending.
struct SortKeyDef {
    int field;
    bool desc;
};

}  // namespace

// ---- The view of one cursor ------------------------------------------------------------------------------

struct RecordsetView {
    // The largest qsizetype, so a slot at EOF fails every `slot < count` test.
    static constexpr qsizetype kEof = std::numeric_limits<qsizetype>::max();

    // In identity, slot s is RowId s, so no row list is stored, and hidden rows are skipped as the
    // cursor moves.
    bool identity = true;     // every row in read order: no filter, no sort, no tombstones kept
    std::vector<RowId> rows;  // when not identity: the rows of the view (may hold hidden rows)
    bool ordered = true;      // rows are in increasing RowId order (not sorted)
    // The store's rowCount when the view last synced; rows at or beyond it were appended since and
    // still have to be filtered in.
    qint64 seenRows = 0;      // store rows already considered
    // The store's hideGen at the last compaction; a different value means rows were hidden since,
    // so positions must be recounted.
    quint64 compactGen = 0;
    // The store's resetGen at the last rebuild; a cancelPending on any cursor sharing the store
    // changes it and makes this view rebuild.
    quint64 resetGen = 0;
    qsizetype slot = 0;  // -1 = BOF, kEof = EOF

    // hasFilter is false for a predicate that matches everything; filterBad means compiling
    // failed, and then the view holds no rows.
    bool hasFilter = false;
    bool filterBad = false;
    Predicate filter;
    CompiledPred compiled;

    // The spec as given, trimmed, returned by sort(); empty when there are no keys.
    QString sortSpec;
    std::vector<SortKeyDef> sortKeys;
};

namespace {

using View = RecordsetView;

// An identity view counts every store row, hidden ones too, so callers skip invisible slots with
// isVisible.
qsizetype slotCount(const RowStore& st, const View& v) {
    return v.identity ? qsizetype(st.rowCount) : qsizetype(v.rows.size());
}
RowId rowAtSlot(const View& v, qsizetype s) {
    return v.identity ? RowId(s) : v.rows[size_t(s)];
}

bool passes(const RowStore& st, const View& v, RowId r) {
    if (!v.hasFilter) return true;
    // A filter that failed to compile passes no row.
    if (v.filterBad) return false;
    return eval(st, r, v.compiled);
}

// Stops on the first visible slot at or after the current one, or goes to EOF; a slot already at
// kEof stays there.
void skipForward(const RowStore& st, View& v) {
    const qsizetype n = slotCount(st, v);
    while (v.slot < n && !st.isVisible(rowAtSlot(v, v.slot))) ++v.slot;
    if (v.slot >= n) v.slot = View::kEof;
}

// Stops on the last visible slot at or before the current one, or goes to BOF (-1).
void skipBackward(const RowStore& st, View& v) {
    while (v.slot >= 0 && !st.isVisible(rowAtSlot(v, v.slot))) --v.slot;
    if (v.slot < 0) v.slot = -1;
}

// Computes the collation key of each text value once per sort instead of once per comparison. It
// then sorts a permutation of indices and rebuilds rows from it, so the key vectors stay indexed
// like the unsorted rows.
void applySort(const RowStore& st, View& v) {
    if (v.sortKeys.empty()) return;
    const size_t n = v.rows.size();
    // One key vector per sort key, filled only for Text keys and indexed like v.rows.
    std::vector<std::vector<QCollatorSortKey>> textKeys(v.sortKeys.size());
    std::optional<QCollator> collator;
    for (size_t k = 0; k < v.sortKeys.size(); ++k) {
        const int f = v.sortKeys[k].field;
        if (st.cols[size_t(f)].def.type != FieldType::Text) continue;
        if (!collator) {
            // Chinese names sort by pinyin whatever the process locale is.
            collator.emplace(QLocale(QLocale::Chinese, QLocale::China));
        }
        textKeys[k].reserve(n);
        for (size_t i = 0; i < n; ++i) textKeys[k].push_back(collator->sortKey(st.text(f, v.rows[i])));
    }
    std::vector<quint32> perm(n);
    for (size_t i = 0; i < n; ++i) perm[i] = quint32(i);
    // Stable, so rows that are equal on every key keep their earlier increasing-RowId order.
    std::stable_sort(perm.begin(), perm.end(), [&](quint32 a, quint32 b) {
        const RowId ra = v.rows[a], rb = v.rows[b];
        for (size_t k = 0; k < v.sortKeys.size(); ++k) {
            const int f = v.sortKeys[k].field;
            const bool desc = v.sortKeys[k].desc;
            const bool na = st.isNull(f, ra), nb = st.isNull(f, rb);
            // Ascending, a null a against a non-null b gives true (a first); descending, it gives
            // nb, which is false, so b comes first.
            if (na != nb) return desc ? nb : na;  // nulls first ascending, last descending
            if (na) continue;
            int c = 0;
            switch (st.cols[size_t(f)].def.type) {
                case FieldType::Text:
                    c = textKeys[k][a].compare(textKeys[k][b]);
                    break;
                case FieldType::Double: {
                    const double x = st.realAt(f, ra), y = st.realAt(f, rb);
                    c = x < y ? -1 : (x > y ? 1 : 0);
                    break;
                }
                default: {
                    const qint64 x = st.intAt(f, ra), y = st.intAt(f, rb);
                    c = x < y ? -1 : (x > y ? 1 : 0);
                }
            }
            // A positive c puts a after b when ascending, so a descending sort reverses the
            // result.
            if (c != 0) return desc ? c > 0 : c < 0;
        }
        return false;
    });
    std::vector<RowId> sorted(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = v.rows[perm[i]];
    v.rows.swap(sorted);
    // Once sorted, RowIds no longer increase along rows, so moveTo searches linearly and find does
    // not use the hash index.
    v.ordered = false;
}

// Builds the view afresh from the filter and the sort; the cursor goes to the first row.
void rebuild(const RowStore& st, View& v) {
    // Records the store's current counts and generations so that sync and compact have nothing to
    // redo afterwards.
    v.seenRows = st.rowCount;
    v.compactGen = st.hideGen;
    v.resetGen = st.resetGen;
    v.rows.clear();
    if (!v.hasFilter && v.sortKeys.empty()) {
        v.identity = true;
        v.ordered = true;
        // Swapping with an empty vector frees the capacity, which clear() keeps.
        std::vector<RowId>().swap(v.rows);
    } else {
        v.identity = false;
        v.ordered = true;
        // A bad filter leaves rows empty, so the view shows nothing.
        if (!(v.hasFilter && v.filterBad)) {
            for (RowId r = 0; r < st.rowCount; ++r)
                if (st.isVisible(r) && passes(st, v, r)) v.rows.push_back(r);
        }
        applySort(st, v);
    }
    // The cursor goes to the first visible row, or to EOF when there is none.
    v.slot = 0;
    skipForward(st, v);
}

// Picks up rows appended to the shared store since the view last looked, and rebuilds the
// view after a cancel of pending changes.
void sync(const RowStore& st, View& v) {
    // Any cancelPending on the shared store lands here for every other cursor: the view is rebuilt
    // and its cursor returns to the first row.
    if (v.resetGen != st.resetGen) {
        rebuild(st, v);
        return;
    }
    if (v.seenRows == st.rowCount) return;
    // An identity view needs no work, since slotCount reads rowCount directly. In other views, new
    // rows that pass the filter are added after the existing ones without sorting, even when the
    // view is sorted, until the next rebuild.
    if (!v.identity) {
        for (RowId r = v.seenRows; r < st.rowCount; ++r)
            if (st.isVisible(r) && passes(st, v, r)) v.rows.push_back(r);
    }
    v.seenRows = st.rowCount;
}

// Removes the rows that left the view, so that positions count visible rows only.
void compact(const RowStore& st, View& v) {
    sync(st, v);
    // Nothing to do when nothing was hidden since the last compaction, except for an identity view
    // that still counts hidden rows, which must be turned into a list.
    if (v.compactGen == st.hideGen && !(v.identity && st.hiddenCount > 0)) return;
    v.compactGen = st.hideGen;
    // An identity view with nothing hidden stays identity, with no list built.
    if (v.identity && st.hiddenCount == 0) return;
    const qsizetype oldSlot = v.slot;
    qsizetype newSlot = oldSlot;
    std::vector<RowId> kept;
    const qsizetype n = slotCount(st, v);
    kept.reserve(size_t(n - (v.identity ? st.hiddenCount : 0)));
    for (qsizetype s = 0; s < n; ++s) {
        // The slot keeps pointing at the same row, or at the next kept one if its own row was
        // hidden. For example, with old slots 0 to 4, slot 2 hidden and the cursor on slot 2,
        // newSlot is 2, which is the row that was at old slot 3.
        if (s == oldSlot) newSlot = qsizetype(kept.size());
        const RowId r = rowAtSlot(v, s);
        if (st.isVisible(r)) kept.push_back(r);
    }
    v.rows.swap(kept);
    // An identity view that reaches this point now holds an explicit list without its hidden rows.
    v.identity = false;
    // BOF and EOF stay as they are; a cursor left past the last kept row goes to EOF.
    if (oldSlot >= 0 && oldSlot != View::kEof) {
        v.slot = newSlot;
        if (v.slot >= qsizetype(v.rows.size())) v.slot = View::kEof;
    }
}

// Returns kNoRow at BOF or EOF. A row that was hidden after the cursor reached it is still
// returned, so setValue and markDeleted check isVisible themselves.
RowId currentRow(const RowStore& st, View& v) {
    sync(st, v);
    if (v.slot < 0 || v.slot >= slotCount(st, v)) return kNoRow;
    return rowAtSlot(v, v.slot);
}

}  // namespace

// Called once the store has filled the rows: builds the view and puts the cursor on the first row.
void RecordsetAccess::loaded(Recordset& rs) {
    rebuild(*rs.m_rows, *rs.m_view);
}

}  // namespace detail

using detail::RecordsetView;
using detail::RowStore;

// ---- Construction -----------------------------------------------------------------------------------------

Recordset::Recordset() : m_rows(std::make_shared<RowStore>()), m_view(std::make_unique<RecordsetView>()) {}

Recordset::Recordset(const QList<FieldDef>& fields) : Recordset() {
    // A field that appendField refuses (empty or duplicate name) is skipped, so later fields take
    // lower indices.
    for (const FieldDef& f : fields) appendField(f);
}

Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::~Recordset() = default;

int Recordset::appendField(const FieldDef& field) {
    // Fields can only be added while there are no rows, since the existing rows would have no cell
    // for the new field. Returns the new field's index, or -1.
    if (m_rows->rowCount > 0 || field.name.isEmpty() || m_rows->fieldIndex(field.name) >= 0) return -1;
    RowStore::Column c;
    c.def = field;
    m_rows->cols.push_back(std::move(c));
    return int(m_rows->cols.size() - 1);
}

void Recordset::reserve(qsizetype rows) {
    m_rows->reserve(rows);
}

// Adds a loaded row in the unchanged state, so it is not pending.
RowId Recordset::appendRow(const QVariantList& values) {
    RowStore& st = *m_rows;
    // True only when the cursor is at EOF and no row is visible, as for a fresh empty set.
    const bool wasEmptyAtEnd = m_view->slot == RecordsetView::kEof && recordCount() == 0;
    const RowId r = st.appendEmptyRow(detail::kUnchanged);
    // Extra values are ignored; fields without a value keep what appendEmptyRow gave them; a value
    // that does not convert is stored as null.
    const int n = std::min(int(values.size()), int(st.cols.size()));
    for (int c = 0; c < n; ++c)
        if (!st.setCell(c, r, values[c])) st.setNullCell(c, r);
    if (wasEmptyAtEnd) {
        // A set being filled from empty stands on its first row, as a set that was read does.
        moveFirst();
    }
    return r;
}

// ---- Fields -----------------------------------------------------------------------------------------------

int Recordset::fieldCount() const {
    return int(m_rows->cols.size());
}
int Recordset::fieldIndex(QStringView name) const {
    return m_rows->fieldIndex(name);
}
const FieldDef& Recordset::field(int index) const {
    return m_rows->cols[size_t(index)].def;
}

QStringList Recordset::fieldNames() const {
    QStringList names;
    for (const auto& c : m_rows->cols) names.append(c.def.name);
    return names;
}

// ---- Position ---------------------------------------------------------------------------------------------

qsizetype Recordset::recordCount() const {
    // An identity view counts visible rows without building a list; any other view is compacted
    // first so that hidden rows drop out of its count.
    RowStore& st = *m_rows;
    RecordsetView& v = *m_view;
    detail::sync(st, v);
    if (v.identity) return qsizetype(st.rowCount - st.hiddenCount);
    detail::compact(st, v);
    return qsizetype(v.rows.size());
}

namespace {
bool viewIsEmpty(const RowStore& st, RecordsetView& v) {
    // Scans every slot, so the cost grows with the view's size.
    const qsizetype n = detail::slotCount(st, v);
    for (qsizetype s = 0; s < n; ++s)
        if (st.isVisible(detail::rowAtSlot(v, s))) return false;
    return true;
}
}  // namespace

// An empty view is at both ends.
bool Recordset::eof() const {
    detail::sync(*m_rows, *m_view);
    // At or past the last slot, including kEof.
    if (m_view->slot >= detail::slotCount(*m_rows, *m_view)) return true;
    // A cursor at BOF on a view with no visible row is at EOF too.
    return m_view->slot < 0 && viewIsEmpty(*m_rows, *m_view);
}

bool Recordset::bof() const {
    detail::sync(*m_rows, *m_view);
    if (m_view->slot < 0) return true;
    // The mirror of eof(): a cursor at EOF on an empty view is also at BOF.
    return m_view->slot >= detail::slotCount(*m_rows, *m_view) && viewIsEmpty(*m_rows, *m_view);
}

void Recordset::moveFirst() {
    detail::sync(*m_rows, *m_view);
    m_view->slot = 0;
    // Goes to EOF when no row is visible.
    detail::skipForward(*m_rows, *m_view);
}

void Recordset::moveLast() {
    detail::sync(*m_rows, *m_view);
    // Starts at the last slot and moves back to a visible one; -1 when none is visible.
    m_view->slot = detail::slotCount(*m_rows, *m_view) - 1;
    detail::skipBackward(*m_rows, *m_view);
}

void Recordset::moveNext() {
    RecordsetView& v = *m_view;
    detail::sync(*m_rows, v);
    // Stays at EOF instead of wrapping around.
    if (v.slot == RecordsetView::kEof) return;
    ++v.slot;
    detail::skipForward(*m_rows, v);
}

void Recordset::movePrevious() {
    RecordsetView& v = *m_view;
    detail::sync(*m_rows, v);
    if (v.slot < 0) return;
    const qsizetype n = detail::slotCount(*m_rows, v);
    // From EOF, the previous row is the last one; from BOF, the cursor stays put.
    v.slot = v.slot >= n ? n - 1 : v.slot - 1;
    detail::skipBackward(*m_rows, v);
}

qsizetype Recordset::absolutePosition() const {
    RecordsetView& v = *m_view;
    // Compacting first makes the position count visible rows only; it is 1-based and 0 at BOF or
    // EOF.
    detail::compact(*m_rows, v);
    if (v.slot < 0 || v.slot >= detail::slotCount(*m_rows, v)) return 0;
    return v.slot + 1;
}

void Recordset::setAbsolutePosition(qsizetype position) {
    RecordsetView& v = *m_view;
    detail::compact(*m_rows, v);
    const qsizetype n = detail::slotCount(*m_rows, v);
    // Out-of-range positions go to an end: with 3 rows, position 0 gives BOF (-1) and position 5
    // gives EOF.
    if (position < 1)
        v.slot = -1;
    else if (position > n)
        v.slot = RecordsetView::kEof;
    else
        v.slot = position - 1;
}

RowId Recordset::bookmark() const {
    // The current row's RowId, an index into the shared store, so it stays valid across sort and
    // filter changes and across clones.
    return detail::currentRow(*m_rows, *m_view);
}

bool Recordset::moveTo(RowId row) {
    RowStore& st = *m_rows;
    RecordsetView& v = *m_view;
    detail::sync(st, v);
    // The row must exist and be visible; otherwise, or if the filter left it out of the view, the
    // cursor goes to EOF and the call returns false.
    if (row >= 0 && row < st.rowCount && st.isVisible(row)) {
        if (v.identity) {
            v.slot = qsizetype(row);
            return true;
        }
        // The rows are binary-searched only while they are in increasing RowId order; a sorted
        // view is searched linearly.
        if (v.ordered) {
            const auto it = std::lower_bound(v.rows.begin(), v.rows.end(), row);
            if (it != v.rows.end() && *it == row) {
                v.slot = qsizetype(it - v.rows.begin());
                return true;
            }
        } else {
            const auto it = std::find(v.rows.begin(), v.rows.end(), row);
            if (it != v.rows.end()) {
                v.slot = qsizetype(it - v.rows.begin());
                return true;
            }
        }
    }
    v.slot = RecordsetView::kEof;
    return false;
}

// ---- The current row --------------------------------------------------------------------------------------

QVariant Recordset::value(int field) const {
    const RowId r = detail::currentRow(*m_rows, *m_view);
    // Returns an invalid QVariant when there is no current row or the field index is out of range.
    if (r == kNoRow || field < 0 || field >= fieldCount()) return QVariant();
    return m_rows->value(field, r);
}
QVariant Recordset::value(QStringView name) const {
    return value(fieldIndex(name));
}

bool Recordset::isNull(int field) const {
    const RowId r = detail::currentRow(*m_rows, *m_view);
    if (r == kNoRow || field < 0 || field >= fieldCount()) return true;
    return m_rows->isNull(field, r);
}
bool Recordset::isNull(QStringView name) const {
    return isNull(fieldIndex(name));
}

QString Recordset::text(int field) const {
    const RowId r = detail::currentRow(*m_rows, *m_view);
    if (r == kNoRow || field < 0 || field >= fieldCount() || m_rows->isNull(field, r)) return QString();
    // Text fields are read directly; other types are given in their variantText form.
    if (m_rows->cols[size_t(field)].def.type == FieldType::Text) return m_rows->text(field, r);
    return detail::variantText(m_rows->value(field, r));
}
QString Recordset::text(QStringView name) const {
    return text(fieldIndex(name));
}

qint64 Recordset::integer(int field) const {
    const RowId r = detail::currentRow(*m_rows, *m_view);
    if (r == kNoRow || field < 0 || field >= fieldCount() || m_rows->isNull(field, r)) return 0;
    // Double values are rounded (2.6 gives 3), Text is parsed and gives 0 on failure, and DateTime
    // always gives 0.
    switch (m_rows->cols[size_t(field)].def.type) {
        case FieldType::Integer:
        case FieldType::Boolean:
            return m_rows->intAt(field, r);
        case FieldType::Double:
            return qRound64(m_rows->realAt(field, r));
        case FieldType::Text: {
            qint64 i = 0;
            return detail::toInt(QVariant(m_rows->text(field, r)), &i) ? i : 0;
        }
        case FieldType::DateTime:
            return 0;
    }
    return 0;
}
qint64 Recordset::integer(QStringView name) const {
    return integer(fieldIndex(name));
}

double Recordset::real(int field) const {
    const RowId r = detail::currentRow(*m_rows, *m_view);
    if (r == kNoRow || field < 0 || field >= fieldCount() || m_rows->isNull(field, r)) return 0;
    double d = 0;
    // Any type that toReal converts is accepted; 0 otherwise.
    return detail::toReal(m_rows->value(field, r), &d) ? d : 0;
}

QDateTime Recordset::dateTime(int field) const {
    const RowId r = detail::currentRow(*m_rows, *m_view);
    if (r == kNoRow || field < 0 || field >= fieldCount() || m_rows->isNull(field, r)) return QDateTime();
    // A DateTime field is unpacked directly; any other type is converted, giving an invalid
    // QDateTime when it cannot be.
    if (m_rows->cols[size_t(field)].def.type == FieldType::DateTime)
        return detail::unpackDateTime(m_rows->intAt(field, r));
    qint64 p = 0;
    return detail::toPackedDateTime(m_rows->value(field, r), &p) ? detail::unpackDateTime(p) : QDateTime();
}
QDateTime Recordset::dateTime(QStringView name) const {
    return dateTime(fieldIndex(name));
}

bool Recordset::boolean(int field) const {
    const RowId r = detail::currentRow(*m_rows, *m_view);
    if (r == kNoRow || field < 0 || field >= fieldCount() || m_rows->isNull(field, r)) return false;
    bool b = false;
    // False when the value does not convert to a boolean.
    return detail::toBool(m_rows->value(field, r), &b) && b;
}

bool Recordset::setValue(int field, const QVariant& value) {
    RowStore& st = *m_rows;
    const RowId r = detail::currentRow(st, *m_view);
    // Only a visible current row can be edited.
    if (r == kNoRow || field < 0 || field >= fieldCount() || !st.isVisible(r)) return false;
    const bool wasUnchanged = st.states[size_t(r)] == detail::kUnchanged;
    st.touch(r);
    if (st.setCell(field, r, value)) return true;
    // If the write failed, undoes what touch did to a row that was unchanged: its state goes back
    // to unchanged and its originals entry is erased, so a failed write leaves no pending change.
    // Added or modified rows keep their state.
    if (wasUnchanged) {
        st.states[size_t(r)] = detail::kUnchanged;
        st.originals.erase(r);
    }
    return false;
}
bool Recordset::setValue(QStringView name, const QVariant& value) {
    return setValue(fieldIndex(name), value);
}
bool Recordset::setNull(int field) {
    return setValue(field, QVariant());
}

// kGone rows, whether dropped after a save or cancelled additions, are reported as Deleted.
static RowState publicState(quint8 s) {
    switch (s) {
        case detail::kAdded:
            return RowState::Added;
        case detail::kModified:
            return RowState::Modified;
        case detail::kDeleted:
        case detail::kGone:
            return RowState::Deleted;
        default:
            return RowState::Unchanged;
    }
}

RowState Recordset::rowState() const {
    const RowId r = detail::currentRow(*m_rows, *m_view);
    // With no current row the state is Unchanged.
    return r == kNoRow ? RowState::Unchanged : publicState(m_rows->states[size_t(r)]);
}

QVariant Recordset::originalValue(int field) const {
    // At BOF or EOF the bookmark is kNoRow, so the result is an invalid QVariant.
    return originalValueOf(bookmark(), field);
}

// ---- Editing --------------------------------------------------------------------------------------------------

void Recordset::addNew() {
    RowStore& st = *m_rows;
    RecordsetView& v = *m_view;
    detail::sync(st, v);
    // The new row starts in the added state and is remembered as lastAdded.
    const RowId r = st.appendEmptyRow(detail::kAdded);
    st.lastAdded = r;
    if (v.identity) {
        v.seenRows = st.rowCount;
        v.slot = qsizetype(r);
    } else {
        // The row being added is this cursor's current row whatever the filter says.
        v.rows.push_back(r);
        // Advancing seenRows keeps sync from considering the row again, which in a filtered view
        // could otherwise add it a second time.
        v.seenRows = st.rowCount;
        v.slot = qsizetype(v.rows.size() - 1);
    }
}

void Recordset::markDeleted() {
    RowStore& st = *m_rows;
    const RowId r = detail::currentRow(st, *m_view);
    if (r == kNoRow || !st.isVisible(r)) return;
    // An added row has nothing to delete in the store, so it goes straight to gone and its
    // originals are dropped; any other row becomes a pending delete.
    if (st.states[size_t(r)] == detail::kAdded) {
        st.hide(r, detail::kGone);
        st.originals.erase(r);
    } else {
        st.hide(r, detail::kDeleted);
    }
}

// Reverts every row of the shared store, so the change reaches every cursor cloned from this one.
void Recordset::cancelPending() {
    RowStore& st = *m_rows;
    for (RowId r = 0; r < st.rowCount; ++r) {
        quint8& s = st.states[size_t(r)];
        switch (s) {
            case detail::kAdded:
                // A cancelled addition is hidden as gone.
                s = detail::kGone;
                ++st.hiddenCount;
                break;
            case detail::kModified:
            case detail::kDeleted: {
                const auto it = st.originals.find(r);
                // Restores the saved originals of modified and deleted rows, storing null for any
                // value that does not convert.
                if (it != st.originals.end())
                    for (int c = 0; c < int(st.cols.size()) && c < int(it->second.size()); ++c)
                        if (!st.setCell(c, r, it->second[size_t(c)])) st.setNullCell(c, r);
                // A deleted row was hidden and becomes visible again.
                if (s == detail::kDeleted) --st.hiddenCount;
                s = detail::kUnchanged;
                break;
            }
            default:
                break;
        }
    }
    st.originals.clear();
    // Bumping both generations makes every view of this store compact or rebuild on its next
    // access.
    ++st.hideGen;
    ++st.resetGen;
    detail::rebuild(st, *m_view);
}

// ---- Sort, filter, find -----------------------------------------------------------------------------------------

bool Recordset::setSort(const QString& spec) {
    std::vector<detail::SortKeyDef> keys;
    // The spec is a comma-separated list of `name [ASC|DESC]`, and a name may be bracketed:
    // "[Name] desc, Id" gives Name descending, then Id ascending. Because words split on spaces, a
    // bracketed name containing a space is refused. On any error the previous sort stays; an empty
    // spec clears the sort.
    const QStringList parts = spec.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QStringList words = part.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        if (words.size() > 2) return false;
        bool desc = false;
        if (words.size() == 2) {
            if (words[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)
                desc = true;
            else if (words[1].compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0)
                return false;
        }
        QString name = words[0];
        if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']'))) name = name.mid(1, name.size() - 2);
        const int f = fieldIndex(name);
        if (f < 0) return false;
        keys.push_back({f, desc});
    }
    RecordsetView& v = *m_view;
    v.sortKeys = std::move(keys);
    v.sortSpec = v.sortKeys.empty() ? QString() : spec.trimmed();
    // Rebuilding puts the cursor on the first row of the newly sorted view.
    detail::rebuild(*m_rows, v);
    return true;
}

QString Recordset::sort() const {
    return m_view->sortSpec;
}

bool Recordset::setFilter(const Predicate& filter) {
    RecordsetView& v = *m_view;
    v.filter = filter;
    v.compiled = detail::CompiledPred();
    // A predicate that matches everything counts as no filter.
    v.hasFilter = !filter.matchesAll();
    // If compiling fails (a missing field), the filter is kept but shows no rows, and the call
    // returns false.
    v.filterBad = v.hasFilter && !detail::compile(filter, *m_rows, &v.compiled);
    detail::rebuild(*m_rows, v);
    return !v.filterBad;
}

void Recordset::clearFilter() {
    RecordsetView& v = *m_view;
    v.filter = Predicate();
    v.compiled = detail::CompiledPred();
    v.hasFilter = false;
    v.filterBad = false;
    detail::rebuild(*m_rows, v);
}

bool Recordset::hasFilter() const {
    return m_view->hasFilter;
}

// Searches from the current row forward, that row included, and leaves the cursor on the first
// match or at EOF.
bool Recordset::find(const Predicate& criterion) {
    RowStore& st = *m_rows;
    RecordsetView& v = *m_view;
    detail::sync(st, v);
    const qsizetype n = detail::slotCount(st, v);
    if (v.slot >= n) {
        v.slot = RecordsetView::kEof;
        return false;
    }
    // From BOF, the search starts at the first slot.
    if (v.slot < 0) v.slot = 0;
    detail::CompiledPred p;
    if (!detail::compile(criterion, st, &p)) {
        v.slot = RecordsetView::kEof;
        return false;
    }
    // The index path needs the view's RowIds to increase with the slot, so it is skipped for
    // sorted views.
    const detail::CompiledPred* eq = v.ordered ? detail::indexableEquality(p) : nullptr;
    if (eq) {
        // Rows of this view are in read order: take the candidates from the hash index.
        detail::HashIndex& idx = st.indexFor(eq->field);
        QList<RowId> cands =
            st.cols[size_t(eq->field)].def.type == FieldType::Text ? idx.text.values(eq->s1) : idx.ints.values(eq->i1);
        // Sorted, so the first candidate at or after the current row is the nearest match.
        std::sort(cands.begin(), cands.end());
        const RowId from = detail::rowAtSlot(v, v.slot);
        for (const RowId r : cands) {
            // eval also checks the predicate's other And parts, which the index does not.
            if (r < from || !st.isVisible(r) || !detail::eval(st, r, p)) continue;
            if (v.identity) {
                v.slot = qsizetype(r);
                return true;
            }
            // In a filtered view, a candidate counts only if the view holds it at or after the
            // current slot; otherwise the next candidate is tried.
            const auto it = std::lower_bound(v.rows.begin() + v.slot, v.rows.end(), r);
            if (it != v.rows.end() && *it == r) {
                v.slot = qsizetype(it - v.rows.begin());
                return true;
            }
        }
        v.slot = RecordsetView::kEof;
        return false;
    }
    // Without a usable index, visible slots are scanned in view order.
    for (qsizetype s = v.slot; s < n; ++s) {
        const RowId r = detail::rowAtSlot(v, s);
        if (st.isVisible(r) && detail::eval(st, r, p)) {
            v.slot = s;
            return true;
        }
    }
    v.slot = RecordsetView::kEof;
    return false;
}

bool Recordset::findFirst(const Predicate& criterion) {
    moveFirst();
    return find(criterion);
}

Recordset Recordset::clone() const {
    // The clone shares the row store, so edits, appends and pending state are seen by both. Its
    // own view has no filter or sort and starts on the first row.
    Recordset c;
    c.m_rows = m_rows;
    RecordsetView& v = *c.m_view;
    detail::rebuild(*m_rows, v);
    return c;
}

// ---- Random access -------------------------------------------------------------------------------------------------

RowId Recordset::rowAt(qsizetype position) const {
    // Positions are 0-based, unlike absolutePosition, and count only visible rows because the view
    // is compacted first.
    detail::compact(*m_rows, *m_view);
    if (position < 0 || position >= detail::slotCount(*m_rows, *m_view)) return kNoRow;
    return detail::rowAtSlot(*m_view, position);
}

QVariant Recordset::valueAt(qsizetype position, int field) const {
    const RowId r = rowAt(position);
    if (r == kNoRow || field < 0 || field >= fieldCount()) return QVariant();
    return m_rows->value(field, r);
}

QString Recordset::textAt(qsizetype position, int field) const {
    const RowId r = rowAt(position);
    if (r == kNoRow || field < 0 || field >= fieldCount() || m_rows->isNull(field, r)) return QString();
    if (m_rows->cols[size_t(field)].def.type == FieldType::Text) return m_rows->text(field, r);
    return detail::variantText(m_rows->value(field, r));
}

bool Recordset::isNullAt(qsizetype position, int field) const {
    const RowId r = rowAt(position);
    return r == kNoRow || field < 0 || field >= fieldCount() || m_rows->isNull(field, r);
}

bool Recordset::dateTimePartsAt(qsizetype position, int field, QDate* date, QTime* time) const {
    const RowId r = rowAt(position);
    if (r == kNoRow || field < 0 || field >= fieldCount() || m_rows->isNull(field, r) ||
        m_rows->cols[size_t(field)].def.type != FieldType::DateTime)
        return false;
    const qint64 v = m_rows->intAt(field, r);
    // The packed value is a Julian day times kMsPerDay plus the milliseconds of the day. Division
    // truncates toward zero, so a negative value leaves a negative remainder, which is moved into
    // the day before: -1 gives day -1 and kMsPerDay - 1 ms.
    qint64 jd = v / detail::kMsPerDay;
    qint64 ms = v % detail::kMsPerDay;
    if (ms < 0) {
        ms += detail::kMsPerDay;
        --jd;
    }
    *date = QDate::fromJulianDay(jd);
    *time = QTime::fromMSecsSinceStartOfDay(int(ms));
    return true;
}

void Recordset::setUniqueTable(const QString& table) {
    // Kept on the shared store, so clones see the same value.
    m_rows->uniqueTable = table;
}
QString Recordset::uniqueTable() const {
    return m_rows->uniqueTable;
}

// ---- For the store --------------------------------------------------------------------------------------------------

QList<RowId> Recordset::pendingRows() const {
    QList<RowId> out;
    const RowStore& st = *m_rows;
    for (RowId r = 0; r < st.rowCount; ++r) {
        const quint8 s = st.states[size_t(r)];
        if (s == detail::kAdded || s == detail::kModified || s == detail::kDeleted) out.append(r);
    }
    return out;
}

// Looks the row up by RowId, whatever the cursor, filter or sort.
RowState Recordset::rowState(RowId row) const {
    if (row < 0 || row >= m_rows->rowCount) return RowState::Unchanged;
    return publicState(m_rows->states[size_t(row)]);
}

QVariant Recordset::valueOf(RowId row, int field) const {
    if (row < 0 || row >= m_rows->rowCount || field < 0 || field >= fieldCount()) return QVariant();
    return m_rows->value(field, row);
}

QVariant Recordset::originalValueOf(RowId row, int field) const {
    if (row < 0 || row >= m_rows->rowCount || field < 0 || field >= fieldCount()) return QVariant();
    const auto it = m_rows->originals.find(row);
    // Only rows that were touched have originals; for any other row the current value is the
    // original.
    if (it != m_rows->originals.end() && size_t(field) < it->second.size()) return it->second[size_t(field)];
    return m_rows->value(field, row);
}

// Unlike setValue, this does not call touch, so no original is kept; a value that does not convert
// is stored as null.
void Recordset::storeValue(RowId row, int field, const QVariant& value) {
    if (row < 0 || row >= m_rows->rowCount || field < 0 || field >= fieldCount()) return;
    if (!m_rows->setCell(field, row, value)) m_rows->setNullCell(field, row);
}

void Recordset::acceptChanges() {
    RowStore& st = *m_rows;
    // After a save, added and modified rows become unchanged, and deleted rows become gone and
    // stay hidden.
    for (quint8& s : st.states) {
        if (s == detail::kAdded || s == detail::kModified)
            s = detail::kUnchanged;
        else if (s == detail::kDeleted)
            s = detail::kGone;
    }
    st.originals.clear();
}

void Recordset::dropRows(const QList<RowId>& rows) {
    // Out-of-range RowIds are ignored.
    RowStore& st = *m_rows;
    for (const RowId r : rows) {
        if (r < 0 || r >= st.rowCount) continue;
        st.hide(r, detail::kGone);
        st.originals.erase(r);
    }
}

// Visible rows of the shared store in RowId order, whatever this view's filter or sort.
QList<RowId> Recordset::liveRows() const {
    QList<RowId> out;
    const RowStore& st = *m_rows;
    for (RowId r = 0; r < st.rowCount; ++r)
        if (st.isVisible(r)) out.append(r);
    return out;
}

RowId Recordset::lastAdded() const {
    // The RowId given by the most recent addNew on any cursor sharing the store.
    return m_rows->lastAdded;
}

}  // namespace tavo
