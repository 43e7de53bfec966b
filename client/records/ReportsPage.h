#pragma once

// Records tab 5 "状态报告": the time window, the query and export buttons, the total and a
// progress bar above the report grid. A thin view over ReportQuery.

#include <QWidget>

class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimeEdit;

namespace tavo {

class GridModel;
class GridView;
class ReportQuery;

class ReportsPage : public QWidget {
    Q_OBJECT
public:
    ReportsPage(ReportQuery& query, GridModel& grid, QWidget* parent = nullptr);

    QDateEdit* dtpBeginS = nullptr;
    QTimeEdit* dtpBeginSTm = nullptr;
    QDateEdit* dtpEndS = nullptr;
    QTimeEdit* dtpEndSTm = nullptr;
    QPushButton* PBtnQuery = nullptr;
    QPushButton* PBtnDaoChu = nullptr;
    QLabel* LblSmsTotal = nullptr;
    QProgressBar* pbProcState = nullptr;
    GridView* VSFlexState = nullptr;

private:
    void showDates();
    void takeDates();
    ReportQuery& m_query;
};

}  // namespace tavo
