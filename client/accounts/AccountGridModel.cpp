/*
 * Holds the account list as rows of name, balance text and an admin flag decided from the name,
 * and serves them to a view in four columns. Changes go through the model's reset, insert and
 * remove calls or dataChanged, so attached views stay in step. The row accessors give empty text,
 * false or -1 for a bad row instead of failing. m_hover names the row whose link is drawn navy and
 * underlined, and each method that removes rows keeps it on the same account or sets it to -1.
 */
#include "client/accounts/AccountGridModel.h"

#include "client/accounts/AccountMessages.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace tavo {

namespace {
const QColor kLinkColour(0, 0, 255);
const QColor kHoverColour(0, 0, 128);
}  // namespace

// A substring match, so "Admin", "subADMIN2" and "administrator" all count as administrators.
bool AccountGridModel::isAdminName(const QString& account) {
    return account.contains(QStringLiteral("admin"), Qt::CaseInsensitive);
}

int AccountGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int AccountGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AccountGridModel::data(const QModelIndex& index, int role) const {
    // Columns past ColLink fall through to empty values in every role.
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row& r = m_rows[index.row()];
    const int col = index.column();
    switch (role) {
        case Qt::DisplayRole:
            if (col == ColAccount) return r.account;
            if (col == ColKind) return r.admin ? kAdminKindText : kSubKindText;
            if (col == ColBalance) return r.balance;
            if (col == ColLink) return r.admin ? QString() : kLinkText;
            return {};
        case Qt::TextAlignmentRole:
            if (col == ColAccount || col == ColLink) return int(Qt::AlignCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            // Admin rows have no link, so they get neither the link colour nor the hover font.
            if (col == ColLink && !r.admin) return QBrush(index.row() == m_hover ? kHoverColour : kLinkColour);
            return {};
        case Qt::FontRole:
            if (col == ColLink && !r.admin && index.row() == m_hover) {
                QFont f;
                f.setUnderline(true);
                return f;
            }
            return {};
        default:
            return {};
    }
}

QVariant AccountGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    static const QString headings[] = {QStringLiteral("帐户名称"), QStringLiteral("帐户属性"),
                                       QStringLiteral("短信余量"), QStringLiteral("短信分配")};
    // Sections outside 0..3 give an empty value.
    return section >= 0 && section < ColumnCount ? headings[section] : QVariant();
}

void AccountGridModel::setAccounts(const QList<AccountRow>& accounts) {
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(accounts.size());
    // The admin flag is computed here from the name; each balance is kept as the service's text,
    // unparsed.
    for (const AccountRow& a : accounts) m_rows.append({a.account, a.smsCount, isAdminName(a.account)});
    // A reset drops any hover, since the old row index may now name another account.
    m_hover = -1;
    endResetModel();
}

void AccountGridModel::appendSubAccount(const QString& account) {
    const int row = int(m_rows.size());
    // The row is inserted at the end, so existing row indexes and the hover row are unaffected.
    beginInsertRows({}, row, row);
    // Whatever its name, an account added here is a sub-account.
    m_rows.append({account, QStringLiteral("0"), false});
    endInsertRows();
}

void AccountGridModel::removeAccountRow(int row) {
    if (row < 0 || row >= m_rows.size()) return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    // Keeps m_hover on the same account: removing row 1 while row 3 is hovered makes it 2, and
    // removing the hovered row clears it.
    if (m_hover == row)
        m_hover = -1;
    else if (m_hover > row)
        --m_hover;
    endRemoveRows();
}

QString AccountGridModel::account(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows[row].account : QString();
}

QString AccountGridModel::kind(int row) const {
    if (row < 0 || row >= m_rows.size()) return QString();
    return m_rows[row].admin ? kAdminKindText : kSubKindText;
}

QString AccountGridModel::balance(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows[row].balance : QString();
}

void AccountGridModel::setBalance(int row, const QString& balance) {
    if (row < 0 || row >= m_rows.size()) return;
    m_rows[row].balance = balance;
    // Only the balance cell is reported changed.
    emit dataChanged(index(row, ColBalance), index(row, ColBalance));
}

bool AccountGridModel::hasLink(int row) const {
    return row >= 0 && row < m_rows.size() && !m_rows[row].admin;
}

int AccountGridModel::rowOf(const QString& account) const {
    // The first exact, case-sensitive match wins.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].account == account) return i;
    return -1;
}

int AccountGridModel::adminRow() const {
    // The first admin row is returned; later admin-like names are never returned.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].admin) return i;
    return -1;
}

void AccountGridModel::setHoverRow(int row) {
    // The row is stored even when out of range; only in-range link cells are repainted, the old
    // one first so it loses its underline.
    if (row == m_hover) return;
    const int old = m_hover;
    m_hover = row;
    if (old >= 0 && old < m_rows.size()) emit dataChanged(index(old, ColLink), index(old, ColLink));
    if (row >= 0 && row < m_rows.size()) emit dataChanged(index(row, ColLink), index(row, ColLink));
}

}  // namespace tavo
