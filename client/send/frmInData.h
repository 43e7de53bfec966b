#pragma once

// "插入数据": a drop-down list of the table's data columns; the chosen name, or "" when the
// window was cancelled or closed.

#include <QDialog>
#include <QStringList>

class QComboBox;

namespace tavo {

class frmInData : public QDialog {
    Q_OBJECT
public:
    explicit frmInData(QWidget* owner = nullptr);
    // Fills the list, shows the window modally and returns ColName.
    static QString InData(const QStringList& DataList, QWidget* owner = nullptr);

    QComboBox* cmblist = nullptr;
    QString ColName;
};

}  // namespace tavo
