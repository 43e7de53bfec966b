/*
 * Builds the query tab's widgets and lays them out: a field grid, then a button row ending in the
 * count label, then the result list it is given. It also wires those widgets both ways to a
 * RecordQuery. Edits in the boxes go straight into the query's setters. The query's fieldsChanged,
 * countLabelChanged and resultListVisible signals push its state back into the boxes, the label
 * and the list. Clicks and list double-clicks are forwarded to the query's handlers, which do the
 * work.
 */
#include "client/records/RecordQueryPage.h"

#include "client/records/RecordQuery.h"
#include "client/widgets/AccessibleNames.h"
#include "client/widgets/ListModelsView.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

RecordQueryPage::RecordQueryPage(RecordQuery& query, ListView* list, QWidget* parent)
    : QWidget(parent), lvwQef(list), m_query(query) {
    setObjectName(QStringLiteral("elQef"));
    txtName = new QLineEdit;
    txtName->setObjectName(QStringLiteral("txtName"));
    // The box limits match what the query keeps, so a box never shows more than the query holds.
    txtName->setMaxLength(kQueryNameLength);
    txtCp = new QLineEdit;
    txtCp->setObjectName(QStringLiteral("txtCp"));
    txtCp->setMaxLength(kQueryNumberLength);
    dtpBegin = new QDateEdit;
    dtpBegin->setObjectName(QStringLiteral("dtpBegin"));
    dtpBegin->setCalendarPopup(true);
    dtpBegin->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpEnd = new QDateEdit;
    dtpEnd->setObjectName(QStringLiteral("dtpEnd"));
    dtpEnd->setCalendarPopup(true);
    dtpEnd->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    cmbState = new QComboBox;
    cmbState->setObjectName(QStringLiteral("cmbState"));
    cmbState->addItems(RecordQuery::stateItems());
    xpQef = new QPushButton(QStringLiteral("查询"));
    xpQef->setObjectName(QStringLiteral("xpQef"));
    xpClsQef = new QPushButton(QStringLiteral("清空查询"));
    xpClsQef->setObjectName(QStringLiteral("xpClsQef"));
    xpQefReSend = new QPushButton(QStringLiteral("重发"));
    xpQefReSend->setObjectName(QStringLiteral("xpQefReSend"));
    xpQefOut = new QPushButton(QStringLiteral("导出记录"));
    xpQefOut->setObjectName(QStringLiteral("xpQefOut"));
    lblQef = new QLabel;
    lblQef->setObjectName(QStringLiteral("lblQef"));
    // Plain text keeps the count label from reading its text as rich text.
    lblQef->setTextFormat(Qt::PlainText);

    auto* fields = new QGridLayout;
    fields->addWidget(LabelFor(QStringLiteral("姓      名："), txtName), 0, 0);
    fields->addWidget(txtName, 0, 1);
    fields->addWidget(LabelFor(QStringLiteral("手机号码："), txtCp), 0, 2);
    fields->addWidget(txtCp, 0, 3);
    fields->addWidget(LabelFor(QStringLiteral("状      态："), cmbState), 0, 4);
    fields->addWidget(cmbState, 0, 5);
    fields->addWidget(LabelFor(QStringLiteral("开始时间："), dtpBegin), 1, 0);
    fields->addWidget(dtpBegin, 1, 1);
    fields->addWidget(LabelFor(QStringLiteral("结束时间："), dtpEnd), 1, 2);
    fields->addWidget(dtpEnd, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(xpQef);
    buttons->addWidget(xpClsQef);
    buttons->addWidget(xpQefReSend);
    buttons->addWidget(xpQefOut);
    buttons->addStretch();
    buttons->addWidget(lblQef);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // Stretch 1 gives the list all the height the fields and buttons leave.
    layout->addWidget(lvwQef, 1);
    lvwQef->show();
    // Several rows can be chosen with Shift and Ctrl.
    lvwQef->setSelectionMode(QAbstractItemView::ExtendedSelection);

    // The query is the context object, so these connections end when the query is destroyed.
    connect(txtName, &QLineEdit::textChanged, &m_query, [this](const QString& t) { m_query.setName(t); });
    // Typing and pasting alike keep the digits only.
    connect(txtCp, &QLineEdit::textChanged, &m_query, [this](const QString& t) {
        m_query.setNumber(t);
        // setNumber keeps at most 11 digits, so pasting "138-0013" leaves "1380013". Writing it
        // back fires textChanged once more, which then finds the texts equal and stops.
        if (txtCp->text() != m_query.number()) txtCp->setText(m_query.number());
    });
    connect(dtpBegin, &QDateEdit::dateChanged, &m_query, [this](QDate d) { m_query.setBegin(d); });
    connect(dtpEnd, &QDateEdit::dateChanged, &m_query, [this](QDate d) { m_query.setEnd(d); });
    // An index outside 0 to 2, such as -1 from an emptied combo, is stored as 0 by setStateIndex.
    connect(cmbState, &QComboBox::currentIndexChanged, &m_query, [this](int i) { m_query.setStateIndex(i); });
    connect(xpQef, &QPushButton::clicked, &m_query, &RecordQuery::xpQef_Click);
    connect(xpClsQef, &QPushButton::clicked, &m_query, &RecordQuery::xpClsQef_Click);
    connect(xpQefOut, &QPushButton::clicked, &m_query, &RecordQuery::xpQefOut_Click);
    connect(lvwQef, &QAbstractItemView::doubleClicked, &m_query,
            [this](const QModelIndex& index) { m_query.lvwQef_DblClick(index.isValid() ? index.row() : -1); });
    connect(&m_query, &RecordQuery::fieldsChanged, this, &RecordQueryPage::showFields);
    connect(&m_query, &RecordQuery::countLabelChanged, lblQef, &QLabel::setText);
    // The query hides the list while a read runs and shows it again after.
    connect(&m_query, &RecordQuery::resultListVisible, lvwQef, &QWidget::setVisible);
    // The boxes start from the query's state, which has both dates at today.
    showFields();
}

void RecordQueryPage::showFields() {
    // Each set fires the handlers above and writes the same values back into the query; the number
    // is already clean, so txtCp is not rewritten again.
    txtName->setText(m_query.name());
    txtCp->setText(m_query.number());
    dtpEnd->setDate(m_query.end());
    dtpBegin->setDate(m_query.begin());
    cmbState->setCurrentIndex(m_query.stateIndex());
    lblQef->setText(m_query.countLabel());
}

}  // namespace tavo
