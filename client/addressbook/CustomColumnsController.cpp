/*
 * Edits the card column definitions as a table model. LoadColumnSettings copies each definition
 * into an in-memory Row, and the view consults beforeEdit, validateEdit and then setData while
 * editing. Each committed change goes at once through afterEdit into the definition recordset, and
 * deleteColumn marks saved rows deleted there. Rows made by addColumn exist only in m_rows until
 * confirm appends them and saves everything with one DatSave. The recordset's cursor is shared
 * state: seekDefinition moves it before every write.
 */
#include "client/addressbook/CustomColumnsController.h"

#include "client/common/ErrLog.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

namespace tavo {

namespace {

const QString kDataSet = QStringLiteral("VwCmCst");
// Written to tblName of every new definition in confirm.
const QString kCardTable = QStringLiteral("tblCdDat");
// Grid rows 0 and 1 are the name and the number columns: the store delivers them first.
constexpr int kNameRow = 0;
constexpr int kNumberRow = 1;

// Accepts one to kMaxWidthLength ASCII digits: "0120" passes, while "", "12345" and "12a" fail.
// The text is later read with toLongLong.
bool isWidthText(const QString& text) {
    if (text.isEmpty() || text.size() > CustomColumnsController::kMaxWidthLength) return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

CustomColumnsController::CustomColumnsController(Deps deps, QObject* parent)
    : QAbstractTableModel(parent), m_deps(std::move(deps)) {}

bool CustomColumnsController::LoadColumnSettings() {
    // The whole table resets, so views drop their rows even when the read fails; m_saved returns
    // to false for the new showing.
    beginResetModel();
    m_rows.clear();
    m_saved = false;
    m_rs = m_deps.store ? m_deps.store->GetRs(kDataSet) : nullptr;
    if (!m_rs) {
        endResetModel();
        WriteErrorLog(QStringLiteral("KWT-frmCst-LoadColumnSettings:0 ") +
                      (m_deps.store ? m_deps.store->lastError() : QString()));
        return false;
    }
    // The loop walks a clone, leaving m_rs free for the seeks made by later edits.
    Recordset all = m_rs->clone();
    for (all.moveFirst(); !all.eof(); all.moveNext()) {
        Row r;
        r.type = all.integer(u"fldType");
        r.original = all.text(u"vwName");
        r.id = QString::number(all.integer(u"ID"));
        // The editable name starts as the loaded one, while original keeps the loaded text for the
        // read-only column.
        r.name = r.original;
        r.hide = all.boolean(all.fieldIndex(u"isHide"));
        r.width = QString::number(all.integer(u"vwWidth"));
        m_rows.append(r);
    }
    endResetModel();
    return true;
}

bool CustomColumnsController::isNewRow(int row) const {
    // New rows are recognised by the 'A' in their id, such as "A0"; loaded ids are decimal numbers
    // with no letters.
    return row >= 0 && row < m_rows.size() && m_rows.at(row).id.contains(QLatin1Char('A'));
}

CustomColumnsController::EditStart CustomColumnsController::beforeEdit(int row, int column) {
    if (row < 0 || row >= m_rows.size()) return {};
    const Row& r = m_rows.at(row);
    switch (column) {
        case ColName:
            // System columns (type 0) keep their names; any custom row can be renamed.
            if (r.type == 0) {
                m_deps.prompter.warn(QStringLiteral("系统默认列的显示名称不能修改"));
                return {};
            }
            return {true, 0};
        case ColHide:
            // Unticking is always allowed; the name and number columns are never hidden.
            if (!r.hide && row == kNameRow) {
                m_deps.prompter.warn(QStringLiteral("姓名列不能设置为隐藏"));
                return {};
            }
            if (!r.hide && row == kNumberRow) {
                m_deps.prompter.warn(QStringLiteral("手记号码列不能设置为隐藏"));
                return {};
            }
            return {true, 0};
        case ColWidth:
            // Widths are editable on every row, with the editor limited to kMaxWidthLength
            // characters; other columns are refused without a message.
            return {true, kMaxWidthLength};
        default:
            return {};
    }
}

bool CustomColumnsController::validateEdit(int row, int column, const QString& text) {
    if (acceptable(row, column, text)) return true;
    // A name says why it is refused; a width is refused without a message.
    if (column == ColName && row >= 0 && row < m_rows.size())
        m_deps.prompter.warn(text.isEmpty() ? QStringLiteral("列的显示名称不能为空")
                                            : QStringLiteral("列显示名称的长度不能超过20位"));
    return false;
}

bool CustomColumnsController::acceptable(int row, int column, const QString& text) const {
    if (row < 0 || row >= m_rows.size()) return false;
    // A name passes with 1 to kMaxNameLength characters. Any text passes for the hide column,
    // whose value comes from its check state instead.
    if (column == ColName) return !text.isEmpty() && text.size() <= kMaxNameLength;
    if (column == ColWidth) return isWidthText(text);
    return column == ColHide;
}

bool CustomColumnsController::seekDefinition(const Row& row) {
    // Fails on an empty set, on a new "A" row or on an id that is not a number. On success m_rs
    // stands on the row's definition, which afterEdit and deleteColumn then change.
    if (!m_rs || m_rs->isEmpty() || row.id.contains(QLatin1Char('A'))) return false;
    bool ok = false;
    const qint64 id = row.id.toLongLong(&ok);
    return ok && m_rs->findFirst(Predicate::equal(QStringLiteral("ID"), id));
}

void CustomColumnsController::afterEdit(int row, int column) {
    const Row& r = m_rows.at(row);
    // The row comes from setData, which has already checked the index.
    if (!seekDefinition(r)) return;  // a new row lives in the grid until OK
    switch (column) {
        case ColName:
            m_rs->setValue(u"vwName", r.name);
            break;
        case ColHide:
            m_rs->setValue(u"isHide", r.hide);
            break;
        case ColWidth:
            m_rs->setValue(u"vwWidth", r.width.toLongLong());
            break;
        default:
            break;
    }
}

int CustomColumnsController::addColumn() {
    // Appends at the end and returns the new row's index.
    const int at = static_cast<int>(m_rows.size());
    beginInsertRows({}, at, at);
    Row r;
    r.type = 1;
    // m_added is never reset, so ids stay distinct across reloads: the first two additions are
    // "A0" and "A1". The name starts empty, hide starts off, and the width is kNewWidth as text.
    r.id = QStringLiteral("A") + QString::number(m_added++);
    r.width = QString::number(kNewWidth);
    m_rows.append(r);
    endInsertRows();
    return at;
}

void CustomColumnsController::deleteColumn(int row) {
    if (row < 0 || row >= m_rows.size()) {
        m_deps.prompter.warn(QStringLiteral("请先选择一个要删除的列"));
        return;
    }
    const Row& r = m_rows.at(row);
    if (r.type == 0) {
        m_deps.prompter.warn(QStringLiteral("系统默认列不能删除"));
        return;
    }
    // A saved column is marked; one added here is simply dropped.
    if (seekDefinition(r)) m_rs->markDeleted();
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

bool CustomColumnsController::confirm(int currentRow, int* focusRow) {
    if (focusRow) *focusRow = -1;
    // Only the current row is checked for an overlong name, and focusRow points at it.
    if (currentRow >= 0 && currentRow < m_rows.size() && m_rows.at(currentRow).name.size() > kMaxNameLength) {
        m_deps.prompter.warn(QStringLiteral("列显示名称的长度不能超过20位"));
        if (focusRow) *focusRow = currentRow;
        return false;
    }
    // A new column needs a name: its card field would otherwise have no caption anywhere.
    for (int i = 0; i < m_rows.size(); ++i) {
        // The first new row with an empty name is reported and focused.
        if (isNewRow(i) && m_rows.at(i).name.isEmpty()) {
            m_deps.prompter.warn(QStringLiteral("列的显示名称不能为空"));
            if (focusRow) *focusRow = i;
            return false;
        }
    }
    // Checked after the row rules, so those warnings still appear first when the recordset is
    // missing.
    if (!m_rs || !m_deps.store) {
        m_deps.prompter.warn(QStringLiteral("无法读取列定义"));
        return false;
    }
    // New rows go in just before the save; the store names their card fields.
    QList<RowId> added;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!isNewRow(i)) continue;
        const Row& r = m_rows.at(i);
        // Each new record's bookmark is kept so that a failed save can find the record and drop it
        // again.
        m_rs->addNew();
        added.append(m_rs->bookmark());
        m_rs->setValue(u"vwName", r.name);
        m_rs->setValue(u"isHide", r.hide);
        m_rs->setValue(u"vwWidth", r.width.toLongLong());
        m_rs->setValue(u"tblName", kCardTable);
    }
    // A single save carries the edits, deletions and additions together.
    if (!m_deps.store->DatSave(kDataSet, *m_rs)) {
        const QString why = m_deps.store->lastError();
        // The new rows come out again, so a second OK does not add them twice.
        for (const RowId r : added)
            if (m_rs->moveTo(r)) m_rs->markDeleted();
        WriteErrorLog(QStringLiteral("KWT-frmCst-xpOK_Click:0 ") + why);
        // The store's own message is shown when there is one.
        m_deps.prompter.warn(why.isEmpty() ? QStringLiteral("保存列设置失败") : why);
        return false;
    }
    // Stays true until the next LoadColumnSettings.
    m_saved = true;
    return true;
}

QString CustomColumnsController::cellText(int row, int column) const {
    if (row < 0 || row >= m_rows.size()) return {};
    const Row& r = m_rows.at(row);
    switch (column) {
        case ColType:
            // Any nonzero type shows as custom.
            return r.type != 0 ? QStringLiteral("自定义") : QStringLiteral("系统默认");
        case ColOriginalName:
            return r.original;
        case ColId:
            return r.id;
        case ColName:
            return r.name;
        case ColHide:
            // Text form of the flag; data() shows this column as a check box instead.
            return r.hide ? QStringLiteral("1") : QStringLiteral("0");
        case ColWidth:
            return r.width;
        default:
            return {};
    }
}

int CustomColumnsController::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CustomColumnsController::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColCount;
}

QVariant CustomColumnsController::data(const QModelIndex& index, int role) const {
    // A valid index never has a negative row, so only the upper bound is checked.
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const int c = index.column();
    if (c == ColHide) {
        // The hide column has no text role, only its check state.
        if (role == Qt::CheckStateRole) return m_rows.at(index.row()).hide ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) return cellText(index.row(), c);
    if (role == Qt::TextAlignmentRole && c == ColType) return int(Qt::AlignCenter);
    return {};
}

QVariant CustomColumnsController::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    // The kind's column shows no caption; a reader is told what it holds.
    if (role == Qt::AccessibleTextRole && section == ColType) return QStringLiteral("列类型");
    if (role != Qt::DisplayRole) return {};
    switch (section) {
        case ColOriginalName:
            return QStringLiteral("原列显示名称");
        case ColName:
            return QStringLiteral("修改列显示名称");
        case ColHide:
            return QStringLiteral("列隐藏");
        case ColWidth:
            return QStringLiteral("列宽(4位)");
        // ColType and ColId end up here, with empty captions.
        default:
            return QString();
    }
}

Qt::ItemFlags CustomColumnsController::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only names and widths get editors, and beforeEdit still refuses system names; hide is
    // toggled through its check box.
    if (index.column() == ColName || index.column() == ColWidth) f |= Qt::ItemIsEditable;
    if (index.column() == ColHide) f |= Qt::ItemIsUserCheckable;
    return f;
}

bool CustomColumnsController::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= m_rows.size()) return false;
    const int row = index.row(), c = index.column();
    Row& r = m_rows[row];
    if (c == ColHide && role == Qt::CheckStateRole) {
        const bool tick = value.toInt() == Qt::Checked;
        // Setting the box to its current state succeeds with no check and no write.
        if (tick == r.hide) return true;
        // Goes through beforeEdit, so ticking row 0 or 1 is refused with its warning, while
        // unticking always passes.
        if (!beforeEdit(row, c).allowed) return false;
        r.hide = tick;
    } else if ((c == ColName || c == ColWidth) && role == Qt::EditRole) {
        const QString text = value.toString();
        // The view asks validateEdit first; a text it would refuse is never stored.
        if (!acceptable(row, c, text)) return false;
        if (c == ColName)
            r.name = text;
        else
            r.width = text;
    } else {
        return false;
    }
    // The change reaches the current definition at once; new rows skip this until confirm.
    afterEdit(row, c);
    emit dataChanged(index, index);
    return true;
}

}  // namespace tavo
