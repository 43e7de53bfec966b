/*
 * Builds the report page's widgets and wires them to a ReportQuery that holds the state. takeDates
 * copies the pickers into the query only when Query is clicked. showDates copies the query's dates
 * back to the pickers at construction and on datesChanged. Clicks on the buttons and double-clicks
 * on the grid go to the query. The query's signals drive the buttons' enabled state, the total
 * label and the progress bar, while the grid view shows the GridModel passed in.
 */
#include "client/records/ReportsPage.h"

#include "client/records/ReportQuery.h"
#include "client/widgets/ListModelsView.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace tavo {

ReportsPage::ReportsPage(ReportQuery& query, GridModel& grid, QWidget* parent) : QWidget(parent), m_query(query) {
    setObjectName(QStringLiteral("ReportsPage"));
    // The factories give each widget no parent; the layouts below place them in the page.
    const auto date = [](const char* name) {
        auto* d = new QDateEdit;
        d->setObjectName(QLatin1String(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return d;
    };
    const auto time = [](const char* name) {
        auto* t = new QTimeEdit;
        t->setObjectName(QLatin1String(name));
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return t;
    };
    dtpBeginS = date("dtpBeginS");
    dtpBeginSTm = time("dtpBeginSTm");
    dtpEndS = date("dtpEndS");
    dtpEndSTm = time("dtpEndSTm");
    PBtnQuery = new QPushButton(QStringLiteral("查询"));
    PBtnQuery->setObjectName(QStringLiteral("PBtnQuery"));
    PBtnDaoChu = new QPushButton(QStringLiteral("导出到Excel"));
    PBtnDaoChu->setObjectName(QStringLiteral("PBtnDaoChu"));
    LblSmsTotal = new QLabel(QStringLiteral("0"));
    LblSmsTotal->setObjectName(QStringLiteral("LblSmsTotal"));
    pbProcState = new QProgressBar;
    pbProcState->setObjectName(QStringLiteral("pbProcState"));
    pbProcState->setAccessibleName(QStringLiteral("查询进度"));
    // The range is 0 to 100 until a query's progressRange sets it to 0 to its total.
    pbProcState->setRange(0, 100);
    pbProcState->setValue(0);
    VSFlexState = new GridView;
    VSFlexState->setObjectName(QStringLiteral("VSFlexState"));
    VSFlexState->setGridModel(&grid);
    const int widths[] = {900, 1500, 3795, 1995, 1695, 3000};
    // Each width is divided by 15 to give pixels: 900 gives 60, and 3795 gives 253.
    for (int c = 0; c < 6; ++c) VSFlexState->setColumnWidth(c, widths[c] / 15);

    // Each label stands before a date and a time: each is named for its part.
    dtpBeginS->setAccessibleName(QStringLiteral("开始日期"));
    dtpBeginSTm->setAccessibleName(QStringLiteral("开始时间"));
    dtpEndS->setAccessibleName(QStringLiteral("结束日期"));
    dtpEndSTm->setAccessibleName(QStringLiteral("结束时间"));
    VSFlexState->setAccessibleName(QStringLiteral("状态报告"));

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("开始时间：")));
    row->addWidget(dtpBeginS);
    row->addWidget(dtpBeginSTm);
    row->addWidget(new QLabel(QStringLiteral("结束时间：")));
    row->addWidget(dtpEndS);
    row->addWidget(dtpEndSTm);
    row->addWidget(PBtnQuery);
    row->addWidget(PBtnDaoChu);
    row->addWidget(new QLabel(QStringLiteral("共")));
    row->addWidget(LblSmsTotal);
    // The progress bar takes the row's spare width; below it, the grid takes the page's spare
    // height.
    row->addWidget(pbProcState, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(row);
    layout->addWidget(VSFlexState, 1);

    connect(PBtnQuery, &QPushButton::clicked, this, [this] {
        // The query keeps its own copy of the window, so the pickers must be copied in before it
        // runs.
        takeDates();
        m_query.PBtnQuery_Click();
    });
    connect(PBtnDaoChu, &QPushButton::clicked, &m_query, &ReportQuery::PBtnDaoChu_Click);
    // An invalid index maps to 0, which VSFlexState_DblClick ignores.
    connect(VSFlexState, &QAbstractItemView::doubleClicked, &m_query, [this](const QModelIndex& index) {
        // Grid rows count the header as row 0.
        m_query.VSFlexState_DblClick(index.isValid() ? index.row() + 1 : 0);
    });
    connect(&m_query, &ReportQuery::datesChanged, this, &ReportsPage::showDates);
    // Both buttons are disabled together while a query runs and enabled again when it ends.
    connect(&m_query, &ReportQuery::buttonsEnabledChanged, this, [this](bool on) {
        PBtnQuery->setEnabled(on);
        PBtnDaoChu->setEnabled(on);
    });
    connect(&m_query, &ReportQuery::totalChanged, LblSmsTotal, &QLabel::setText);
    // progressValue then counts the rows received against this total.
    connect(&m_query, &ReportQuery::progressRange, pbProcState, [this](int max) { pbProcState->setRange(0, max); });
    connect(&m_query, &ReportQuery::progressValue, pbProcState, &QProgressBar::setValue);
    // The pickers start with the query's first window: today to tomorrow, both at 00:00.
    showDates();
}

void ReportsPage::showDates() {
    dtpBeginS->setDate(m_query.beginDate());
    dtpBeginSTm->setTime(m_query.beginTime());
    dtpEndS->setDate(m_query.endDate());
    dtpEndSTm->setTime(m_query.endTime());
}

// Only here do picker edits reach the query; editing a picker alone changes nothing there.
void ReportsPage::takeDates() {
    m_query.setBegin(dtpBeginS->date(), dtpBeginSTm->time());
    m_query.setEnd(dtpEndS->date(), dtpEndSTm->time());
}

}  // namespace tavo
