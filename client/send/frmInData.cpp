/*
 * Lets the user pick one data column name from a drop-down. OK stores the shown name in ColName.
 * Any rejection clears ColName. InData fills the list, runs the dialog modally and returns
 * ColName.
 */
#include "client/send/frmInData.h"

#include "client/widgets/AccessibleNames.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

frmInData::frmInData(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("插入数据"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* label = new QLabel(QStringLiteral("选择待插入内容的名称："), this);
    cmblist = new QComboBox(this);
    cmblist->setObjectName(QStringLiteral("cmblist"));
    cmblist->setMinimumWidth(160);
    NameByLabel(label, cmblist);
    auto* xpOK = new QPushButton(QStringLiteral("确定"), this);
    xpOK->setObjectName(QStringLiteral("xpOK"));
    xpOK->setDefault(true);
    auto* xbCancel = new QPushButton(QStringLiteral("取消"), this);
    xbCancel->setObjectName(QStringLiteral("xbCancel"));
    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(cmblist, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(xpOK);
    buttons->addWidget(xbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    connect(xpOK, &QPushButton::clicked, this, [this] {
        ColName = cmblist->currentText();
        accept();
    });
    connect(xbCancel, &QPushButton::clicked, this, &QDialog::reject);
    // rejected also comes from Esc and the close box, so any way out but OK gives an empty
    // ColName.
    connect(this, &QDialog::rejected, this, [this] { ColName.clear(); });
    // The size is fixed to what the layout needs.
    setFixedSize(sizeHint());
}

QString frmInData::InData(const QStringList& DataList, QWidget* owner) {
    frmInData w(owner);
    w.cmblist->addItems(DataList);
    // The first name starts selected. With an empty list, currentText is empty, so OK also returns
    // "".
    w.cmblist->setCurrentIndex(0);
    w.exec();
    return w.ColName;
}

}  // namespace tavo
