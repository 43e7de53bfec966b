/*
 * Shows a custom send's statistics in a modal dialog as a tree. The constructor first lays out the
 * tree and the OK button. Given a build, it then computes the build's statistics and flattens them
 * into layered rows. It copies those rows into an in-memory Recordset and hands that to CataLog,
 * which fills the tree.
 */
#include "client/send/frmSendStat.h"

#include "client/send/CstMessages.h"
#include "client/widgets/CataLog.h"
#include "client/widgets/KeyedTree.h"
#include "platform/store/Recordset.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

frmSendStat::frmSendStat(IPrompter& prompter, const CstBuild* build, QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("发送统计"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    tvwStat = new KeyedTree(this);
    tvwStat->setObjectName(QStringLiteral("tvwStat"));
    tvwStat->setAccessibleName(QStringLiteral("发送统计"));
    tvwStat->setHeaderHidden(true);
    xbOK = new QPushButton(QStringLiteral("确定"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(xbOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tvwStat, 1);
    layout->addLayout(buttons);
    resize(320, 300);
    connect(xbOK, &QPushButton::clicked, this, &QDialog::accept);
    // With a null build the window is complete, but the tree stays empty.
    if (!build) return;

    Recordset rows({{QStringLiteral("Layer"), FieldType::Integer},
                    {QStringLiteral("KeyValue"), FieldType::Text, 10},
                    {QStringLiteral("Content"), FieldType::Text, 50},
                    {QStringLiteral("Image"), FieldType::Integer},
                    {QStringLiteral("SelectedImage"), FieldType::Integer},
                    {QStringLiteral("Expanded"), FieldType::Text, 2}});
    // Each statistics row keeps its layer, key and text; both image columns get 0, and Expanded
    // gets "1".
    for (const CstStatRow& r : CstStatisticsRows(ComputeCstStatistics(*build)))
        rows.appendRow({r.layer, r.key, r.text, 0, 0, QStringLiteral("1")});
    CataLog(CataLog::Deps{prompter}).LoadTvw(tvwStat, rows, true, 5);
}

void frmSendStat::MeShow(IPrompter& prompter, const CstBuild* build, QWidget* owner) {
    frmSendStat w(prompter, build, owner);
    w.exec();
}

}  // namespace tavo
