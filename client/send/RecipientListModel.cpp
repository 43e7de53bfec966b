/*
 * Keeps the recipient list as a shared vector of 64-bit entries. Each entry is either a packed
 * number, with the icon in four bits and a flag telling that its shown text is kept in m_texts, or
 * the kAside flag plus an id into m_aside, which holds whole the items that cannot be packed or
 * whose icon does not fit. A hash index from packed code to row rejects duplicates. Additions are
 * queued first, then publish() announces them to views as one inserted range. Removals renumber
 * rows and rebuild the index. Snapshots share the entry vector, and ownEntries copies it before
 * any change while it is shared.
 */
#include "client/send/RecipientListModel.h"

#include "client/common/Ansi.h"

#include <algorithm>
#include <array>

namespace tavo {

RecipientListModel::RecipientListModel(QObject* parent) : QAbstractListModel(parent) {}

int RecipientListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : count();
}

QVariant RecipientListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const int row = index.row();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return text(row);
        case KeyRole: {
            const quint64 e = entry(row);
            // An entry held whole takes its key from its number; a packed entry builds its key
            // from the entry with the 'K' character.
            return e & kAside ? keyOf(number(row)) : packed::text(e, QLatin1Char('K'));
        }
        case NumberRole:
            return number(row);
        case IconRole:
            return icon(row);
        default:
            return {};
    }
}

QHash<int, QByteArray> RecipientListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(KeyRole, "key");
    names.insert(NumberRole, "number");
    names.insert(IconRole, "icon");
    return names;
}

QModelIndexList RecipientListModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                          Qt::MatchFlags flags) const {
    // Wrap and case sensitivity are handled here; any other flag besides MatchStartsWith sends the
    // search to the generic match.
    const Qt::MatchFlags others = flags & ~Qt::MatchFlags(Qt::MatchWrap | Qt::MatchCaseSensitive);
    if (role != Qt::DisplayRole || others != Qt::MatchStartsWith || value.userType() != QMetaType::QString ||
        !start.isValid() || start.model() != this || start.column() != 0 || start.parent().isValid())
        return QAbstractListModel::match(start, role, value, hits, flags);

    const QString prefix = value.toString();
    const Qt::CaseSensitivity cs = flags & Qt::MatchCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // A number of n digits begins with a prefix of k digits when its first k digits, its value
    // divided by 10^(n-k), equal the prefix's value (leading zeros are counted by the lengths).
    static constexpr auto kPowers = [] {
        std::array<quint64, packed::kMaxDigits + 1> p{};
        p[0] = 1;
        for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
        return p;
    }();
    // Example: for "13812345678" (n = 11) and the prefix "138" (k = 3), the value divided by 10^8
    // is 138, which equals the wanted value, so the row matches. For "0123" (n = 4) and "01" (k =
    // 2), 123 / 100 = 1, which is the prefix's value 1.
    const qsizetype k = prefix.size();
    const quint64 code = packed::pack(prefix);
    // pack gives 0 for a prefix that is not digits, and such a prefix can then only match by text.
    const bool digits = k == 0 || code != 0;
    const quint64 wanted = code & packed::kValueMask;
    // Only texts held apart can begin with anything but digits.
    if (!digits && m_aside.isEmpty() && m_texts.isEmpty()) return {};
    auto begins = [&](int row) {
        const quint64 e = entry(row);
        // These rows show something other than their packed digits, so they are compared as text
        // with the chosen case sensitivity.
        if (e & (kAside | kOwnText)) return text(row).startsWith(prefix, cs);
        const int n = packed::length(e);
        return digits && n >= k && (e & packed::kValueMask) / kPowers[size_t(n - k)] == wanted;
    };

    QModelIndexList found;
    const int rows = count();
    const int from = start.row();
    // Stops once hits results are found; a negative hits means no limit.
    auto scan = [&](int first, int end) {
        for (int row = first; row < end && (hits < 0 || found.size() < hits); ++row)
            if (begins(row)) found.append(index(row, 0));
    };
    scan(from, rows);
    // With wrap, the search continues from the top up to the starting row.
    if (flags & Qt::MatchWrap) scan(0, std::min(from, rows));
    return found;
}

quint32 RecipientListModel::findCode(quint64 code) const {
    return m_index.find(code, [this](quint32 row) { return (*m_entries)[row] & packed::kCodeMask; });
}

bool RecipientListModel::contains(const QString& number) const {
    const quint64 code = packed::pack(number);
    // A packable number can still be held aside when its icon did not fit, so the aside table is
    // checked as well.
    if (code && findCode(code) != packed::RowIndex::kNone) return true;
    return listedAside(number);
}

bool RecipientListModel::add(const QString& number, const QString& text, int icon) {
    if (!queue(number, text, icon)) return false;
    publish();
    return true;
}

// All items are queued, then published once, so views get a single insert for the whole batch.
int RecipientListModel::addBatch(const QList<RecipientItem>& items) {
    int added = 0;
    for (const RecipientItem& it : items) added += queue(it.number, it.text, it.icon) ? 1 : 0;
    publish();
    return added;
}

bool RecipientListModel::queue(const QString& number, const QString& text, int icon) {
    const quint64 code = packed::pack(number);
    if (code == 0) return queueAside(number, text, icon);
    // Text equal to the number is not stored; the row then shows its number.
    return queueCode(code, icon, text == number ? nullptr : &text);
}

bool RecipientListModel::queueCode(quint64 code, int icon, const QString* text) {
    // The icon has four bits in the entry (0 to 15); an icon outside that range has no room there.
    if (icon < 0 || icon > 15) {
        // An icon the entry has no room for: the item is held whole.
        const QString number = packed::text(code);
        return queueAside(number, text ? *text : number, icon);
    }
    // The same number held aside for its icon counts as listed.
    if (!m_asideIds.isEmpty() && m_asideIds.contains(packed::text(code))) return false;
    // The entry goes in first, so the index never names a row that is not there.
    std::vector<quint64>& entries = ownEntries();
    const auto row = static_cast<quint32>(entries.size());
    entries.push_back(code | quint64(icon) << kIconShift | (text ? kOwnText : 0));
    ++m_changes;
    quint32 listed = packed::RowIndex::kNone;
    try {
        // The index's key function reads entries[r], which is why the new row is already pushed.
        // On a throw the row is removed, so the entries and the index stay in step.
        listed = m_index.findOrInsert(code, row, [&entries](quint32 r) { return entries[r] & packed::kCodeMask; });
    } catch (...) {
        entries.pop_back();
        throw;
    }
    // Already listed: the pushed row is withdrawn and nothing is added.
    if (listed != packed::RowIndex::kNone) {
        entries.pop_back();
        return false;
    }
    if (text) m_texts.insert(code, *text);
    return true;
}

bool RecipientListModel::queueAside(const QString& number, const QString& text, int icon) {
    if (listedAside(number)) return false;
    if (const quint64 code = packed::pack(number); code && findCode(code) != packed::RowIndex::kNone) return false;
    // Ids only grow, so an id is never reused after a removal within the list's life.
    const quint32 id = m_nextAside++;
    m_aside.insert(id, RecipientItem{number, text, icon});
    m_asideIds.insert(number, id);
    ownEntries().push_back(kAside | id);
    ++m_changes;
    return true;
}

void RecipientListModel::publish() {
    const auto size = static_cast<qsizetype>(m_entries->size());
    // For example, with m_shown at 10 and 13 entries, rows 10 to 12 are announced; with nothing
    // queued, no signal is sent.
    if (size == m_shown) return;
    beginInsertRows({}, int(m_shown), int(size - 1));
    m_shown = size;
    endInsertRows();
}

void RecipientListModel::reserve(qsizetype n) {
    if (n <= 0) return;
    ownEntries().reserve(static_cast<size_t>(n));
    m_index.reserve(static_cast<size_t>(n), [this](quint32 r) { return (*m_entries)[r] & packed::kCodeMask; });
}

void RecipientListModel::reserve(qsizetype n, const std::function<void()>& turn) {
    if (n <= 0) return;
    constexpr size_t kPiece = size_t(1) << 16;  // entries moved between two turns
    // Copies large lists into a new vector of the requested room in pieces of 65536, turning
    // between pieces. 200000 entries take 4 pieces and 4 turns.
    if (size_t(n) > m_entries->capacity() && m_entries->size() > kPiece) {
        auto room = std::make_shared<std::vector<quint64>>();
        room->reserve(size_t(n));
        const quint64 changes = m_changes;
        const size_t count = m_entries->size();
        // Any change during a turn bumps m_changes and ends the copy; the partial copy is then
        // dropped.
        for (size_t at = 0; at < count && m_changes == changes; at += kPiece) {
            // Read afresh after every turn: a change during one may have replaced the entries.
            const std::vector<quint64>& from = *m_entries;
            room->insert(room->end(), from.begin() + qsizetype(at),
                         from.begin() + qsizetype(std::min(count, at + kPiece)));
            turn();
        }
        if (m_changes == changes) m_entries = std::move(room);  // a batch holding the old ones keeps them
    }
    ownEntries().reserve(size_t(n));  // what a change during a turn left to do
    const quint64 changes = m_changes;
    // The index's callback turns, then reports whether the list is unchanged since the reservation
    // began.
    m_index.reserve(
        size_t(n), [this](quint32 r) { return (*m_entries)[r] & packed::kCodeMask; },
        [&] {
            turn();
            return m_changes == changes;
        });
}

std::vector<quint64>& RecipientListModel::ownEntries() {
    // A snapshot shares the vector; copying here keeps the snapshot's entries as they were taken.
    if (m_entries.use_count() > 1) {
        // A batch holds these: the list goes on with a copy (room as before, so a reserved
        // list stays reserved).
        auto copy = std::make_shared<std::vector<quint64>>();
        copy->reserve(m_entries->capacity());
        copy->assign(m_entries->begin(), m_entries->end());
        m_entries = std::move(copy);
    }
    return *m_entries;
}

QString RecipientListModel::number(int row) const {
    const quint64 e = entry(row);
    return e & kAside ? m_aside.value(quint32(e)).number : packed::text(e);
}

QString RecipientListModel::text(int row) const {
    const quint64 e = entry(row);
    if (e & kAside) return m_aside.value(quint32(e)).text;
    // A packed row without its own text shows its number.
    return e & kOwnText ? m_texts.value(e & packed::kCodeMask) : packed::text(e);
}

int RecipientListModel::icon(int row) const {
    const quint64 e = entry(row);
    // The icon is the four bits at kIconShift.
    return e & kAside ? m_aside.value(quint32(e)).icon : int((e >> kIconShift) & 0xF);
}

void RecipientListModel::reindex() {
    // Rows shift after removals, so every packed code is indexed again at its new row. Entries
    // held aside stay out of the index.
    m_index.clear();
    const std::vector<quint64>& entries = *m_entries;
    const auto keyOf = [&entries](quint32 r) { return entries[r] & packed::kCodeMask; };
    m_index.reserve(entries.size(), keyOf);
    for (size_t r = 0; r < entries.size(); ++r)
        if (!(entries[r] & kAside)) m_index.findOrInsert(entries[r] & packed::kCodeMask, quint32(r), keyOf);
}

void RecipientListModel::removeRowsAt(QList<int> rows) {
    // Queued rows are announced first, so the row numbers checked below and sent to views agree.
    publish();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return r < 0 || r >= count(); }), rows.end());
    if (rows.isEmpty()) return;
    ++m_changes;

    // Contiguous runs, removed from the back so earlier rows keep their numbers.
    QList<QPair<int, int>> runs;
    // Rows are sorted and unique. For example, {2, 3, 4, 9} give the runs (2, 4) and (9, 9); 9 is
    // removed first, then 2 to 4.
    for (int r : rows) {
        if (!runs.isEmpty() && runs.last().second + 1 == r)
            runs.last().second = r;
        else
            runs.append({r, r});
    }
    // The side tables are cleared while entry(r) still reads the old rows.
    for (int r : rows) {
        const quint64 e = entry(r);
        if (e & kAside) {
            m_asideIds.remove(m_aside.value(quint32(e)).number);
            m_aside.remove(quint32(e));
        } else if (e & kOwnText) {
            m_texts.remove(e & packed::kCodeMask);
        }
    }

    // Many scattered runs would cost one shift of the tail each: compact once instead.
    if (runs.size() > 32) {
        beginResetModel();
        std::vector<quint64>& entries = ownEntries();
        std::vector<bool> drop(entries.size(), false);
        for (int r : rows) drop[static_cast<size_t>(r)] = true;
        size_t out = 0;
        for (size_t i = 0; i < entries.size(); ++i)
            if (!drop[i]) entries[out++] = entries[i];
        entries.resize(out);
        m_shown = static_cast<qsizetype>(out);
        reindex();
        endResetModel();
        return;
    }
    for (auto it = runs.crbegin(); it != runs.crend(); ++it) {
        beginRemoveRows({}, it->first, it->second);
        std::vector<quint64>& entries = ownEntries();
        entries.erase(entries.begin() + it->first, entries.begin() + it->second + 1);
        m_shown = static_cast<qsizetype>(entries.size());
        endRemoveRows();
    }
    reindex();
}

void RecipientListModel::clear() {
    publish();
    if (m_entries->empty()) return;
    beginResetModel();
    ++m_changes;
    // A batch holding the entries keeps them; the list starts afresh.
    m_entries = std::make_shared<std::vector<quint64>>();
    m_shown = 0;
    m_index.clear();
    m_texts.clear();
    m_aside.clear();
    m_asideIds.clear();
    endResetModel();
}

// Lists every counted row in order.
QStringList RecipientListModel::numbers() const {
    QStringList out;
    out.reserve(count());
    for (int r = 0; r < count(); ++r) out.append(number(r));
    return out;
}

namespace {

// What a batch keeps of the list: the shown entries, the texts and the numbers held whole, all
// shared with the list until it changes them.
class RecipientSnapshot final : public BatchRecipients {
public:
    static constexpr quint64 kAside = quint64(1) << 63;
    static constexpr quint64 kOwnText = quint64(1) << 58;

    RecipientSnapshot(std::shared_ptr<const std::vector<quint64>> entries, qsizetype count,
                      QHash<quint64, QString> texts, QHash<quint32, RecipientItem> aside)
        : m_entries(std::move(entries)), m_count(count), m_texts(std::move(texts)), m_aside(std::move(aside)) {}

    qsizetype count() const override { return m_count; }

    // The sum of digit counts for packed rows and ANSI byte lengths for numbers held whole, with
    // no separators. Two 11-digit numbers give 22.
    qsizetype numberBytes() const override {
        qsizetype n = 0;
        for (qsizetype i = 0; i < m_count; ++i) {
            const quint64 e = at(i);
            n += e & kAside ? toAnsi(aside(e).number).size() : packed::length(e);
        }
        return n;
    }

    // Packed numbers are digits only, so only numbers held whole are searched.
    bool numbersContain(QChar c) const override {
        for (const RecipientItem& it : m_aside)
            if (it.number.contains(c)) return true;
        return false;
    }

    void appendNumbers(qsizetype from, qsizetype to, QByteArray& out) const override {
        for (qsizetype i = from; i < to; ++i) {
            const quint64 e = at(i);
            // A comma comes before every number except the list's first one, so pieces appended
            // for consecutive ranges join into one comma-separated list. Rows 0 to 2 give "a,b",
            // and then row 2 gives ",c".
            if (i > 0) out += ',';
            if (e & kAside) {
                out += toAnsi(aside(e).number);
                continue;
            }
            const int n = packed::length(e);
            const qsizetype at = out.size();
            out.resize(at + n);
            // The digits are written straight into the grown buffer, n bytes.
            packed::writeDigits(e & packed::kCodeMask, out.data() + at);
        }
    }

    QString number(qsizetype i) const override {
        const quint64 e = at(i);
        return e & kAside ? aside(e).number : packed::text(e);
    }

    QString shownText(qsizetype i) const override {
        const quint64 e = at(i);
        if (e & kAside) return aside(e).text;
        // Empty when the row shows its own number, unlike the model's text(), which then returns
        // the number.
        return e & kOwnText ? m_texts.value(e & packed::kCodeMask) : QString();
    }

private:
    quint64 at(qsizetype i) const { return (*m_entries)[size_t(i)]; }
    const RecipientItem& aside(quint64 e) const {
        // An id missing from the table reads as an empty item.
        static const RecipientItem kNone;
        const auto it = m_aside.constFind(quint32(e));
        return it == m_aside.cend() ? kNone : *it;
    }

    // The list's entries as they were; the list copies them before changing them while shared.
    std::shared_ptr<const std::vector<quint64>> m_entries;
    qsizetype m_count = 0;  // the rows shown then; entries queued after them are not the batch's
    QHash<quint64, QString> m_texts;
    QHash<quint32, RecipientItem> m_aside;
};

}  // namespace

qsizetype RecipientListModel::numberBytes() const {
    qsizetype n = 0;
    // Counts shown rows only, as a snapshot does.
    for (qsizetype r = 0; r < m_shown; ++r) {
        const quint64 e = entry(int(r));
        n += e & kAside ? toAnsi(m_aside.value(quint32(e)).number).size() : packed::length(e);
    }
    return n;
}

std::shared_ptr<const BatchRecipients> RecipientListModel::snapshot() const {
    static_assert(RecipientSnapshot::kAside == kAside && RecipientSnapshot::kOwnText == kOwnText);
    // Shares the entry vector and copies the side tables; the count is the shown rows only, so
    // entries still queued are not part of the batch.
    return std::make_shared<RecipientSnapshot>(m_entries, m_shown, m_texts, m_aside);
}

QList<SendListItem> RecipientListModel::sendItems() const {
    QList<SendListItem> out;
    out.reserve(count());
    // Each row gives the key built from its number, paired with its shown text.
    for (int r = 0; r < count(); ++r) out.append(SendListItem{keyOf(number(r)), text(r)});
    return out;
}

}  // namespace tavo
