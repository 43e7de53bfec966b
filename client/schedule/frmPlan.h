#pragma once

// The reminder task dialog: a date, a time to the minute and a text of at most 200
// characters. AddPlan opens it for a new task ("添加任务"), EditPlan for an existing one
// ("修改任务"); both give the entry on OK and nothing on Cancel.

#include "client/schedule/PlanListController.h"

#include <QDialog>

#include <optional>

class QDateEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;

namespace tavo {

class IClock;
class IPrompter;

// Why OK is refused (the box text), or an empty text when the entry is fine. A task for today
// must lie in a later minute than now; blanks alone are no text.
QString CheckPlanInput(const QString& text, const QDate& date, const QTime& time, const QDateTime& now);

class frmPlan : public QDialog {
    Q_OBJECT
public:
    frmPlan(IPrompter& prompter, const IClock& clock, QWidget* owner = nullptr);

    static std::optional<PlanEntry> AddPlan(IPrompter& prompter, const IClock& clock, QWidget* owner);
    static std::optional<PlanEntry> EditPlan(IPrompter& prompter, const IClock& clock, QWidget* owner,
                                             const PlanEntry& current);

    // Fills the dialog for a new task or for an existing one (without showing it).
    void prepareAdd();
    void prepareEdit(const PlanEntry& current);

    QDateEdit* dtpPlan;
    QTimeEdit* dtpPlanT;
    QPlainTextEdit* txtContent;
    QPushButton* xbOK;
    QPushButton* xbCancel;

    // The results: set by an accepted OK.
    QString strContent;
    QDateTime strDate;

    void xbOK_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    IPrompter& m_prompter;
    const IClock& m_clock;
};

}  // namespace tavo
