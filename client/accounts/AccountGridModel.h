#pragma once

// The account grid `vfgUser`: one row per account of the enterprise (name, kind, message
// balance, and the link "分配" for a sub-account). The account window, the add-account
// window (which looks names up here) and the quota window (which rewrites it) share it.
//
// An account is the administrator's when its name contains "admin" in any letter case.

#include "client/accounts/AccountService.h"

#include <QAbstractTableModel>
#include <QList>

namespace tavo {

class AccountGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColAccount = 0, ColKind = 1, ColBalance = 2, ColLink = 3, ColumnCount = 4 };

    static bool isAdminName(const QString& account);

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Replaces every row by the service's list, in its order.
    void setAccounts(const QList<AccountRow>& accounts);
    // A new sub-account with balance "0".
    void appendSubAccount(const QString& account);
    void removeAccountRow(int row);

    QString account(int row) const;
    QString kind(int row) const;
    QString balance(int row) const;
    void setBalance(int row, const QString& balance);
    bool hasLink(int row) const;
    // The row whose name is exactly account; -1 when none.
    int rowOf(const QString& account) const;
    // The administrator's row, wherever it stands; -1 when none.
    int adminRow() const;

    // The link under the pointer (navy and underlined); -1 for none.
    int hoverRow() const { return m_hover; }
    void setHoverRow(int row);

private:
    struct Row {
        QString account;
        QString balance;
        bool admin = false;
    };
    QList<Row> m_rows;
    int m_hover = -1;
};

}  // namespace tavo
