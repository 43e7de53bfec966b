#include "client/send/frmSendPre.h"

#include "client/send/CstMessages.h"
#include "client/send/CstPreviewModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tavo {

frmSendPre::frmSendPre(const CstBuild* build, QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("发送预览"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    vfgPre = new QTableView(this);
    vfgPre->setObjectName(QStringLiteral("vfgPre"));
    vfgPre->horizontalHeader()->setVisible(false);
    vfgPre->verticalHeader()->setVisible(false);
    vfgPre->setSelectionBehavior(QAbstractItemView::SelectRows);
    vfgPre->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vfgPre->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vfgPre->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    if (build) {
        m_model = new CstPreviewModel(*build, this);
        vfgPre->setModel(m_model);
        for (const QRect& s : m_model->spans()) vfgPre->setSpan(s.y(), s.x(), s.height(), s.width());
        vfgPre->setColumnWidth(0, 50);
        vfgPre->setColumnWidth(1, 110);
        // Parts of two or more get wide columns of their own.
        const int partWidth = m_model->mostParts() >= 2 ? 333 : 420;
        for (int c = 2; c < m_model->columnCount(); ++c) vfgPre->setColumnWidth(c, partWidth);
    }
    xbOK = new QPushButton(QStringLiteral("确定"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(xbOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(vfgPre, 1);
    layout->addLayout(buttons);
    resize(760, 420);
    connect(xbOK, &QPushButton::clicked, this, &QDialog::accept);
}

frmSendPre::~frmSendPre() = default;

void frmSendPre::MeShow(const CstBuild* build, QWidget* owner) {
    frmSendPre w(build, owner);
    w.exec();
}

}  // namespace tavo
