/*
 * Builds a window of its own for the reminder list. It owns a DataSets store made on the given
 * clock and a three-column list model shown in a ListView. A PlanListController is wired to these
 * through Deps, with hooks for the busy cursor, for enabling the window, for opening frmPlan to
 * add or edit over this window's top-level window, for scrolling to a row and for error logging.
 * PlanPage then holds the view and the controller, and the list is loaded before the constructor
 * returns.
 */
#include "client/schedule/frmSmsTx.h"

#include "client/common/ErrLog.h"
#include "client/schedule/PlanListController.h"
#include "client/schedule/PlanPage.h"
#include "client/schedule/frmPlan.h"
#include "client/widgets/BusyCursor.h"
#include "client/widgets/ListModels.h"
#include "client/widgets/ListModelsView.h"
#include "platform/store/DataSets.h"

#include <QVBoxLayout>

namespace tavo {

frmSmsTx::frmSmsTx(IPrompter& prompter, const IClock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_store(std::make_unique<DataSets>(&clock)),
      m_model(new ListModel(this)) {
    setWindowTitle(QStringLiteral("短信提醒"));
    m_model->addColumn(QString(), QStringLiteral("状态"), 1200);
    m_model->addColumn(QString(), QStringLiteral("提醒时间"), 1800);
    m_model->addColumn(QString(), QStringLiteral("提醒内容"), 7000);
    auto* view = new ListView;
    view->setAccessibleName(QStringLiteral("短信提醒"));
    view->setListModel(m_model);
    // The lambdas capture self rather than this, and they reach the top-level window through it
    // when the dialogs open.
    QWidget* self = this;
    PlanListController::Deps deps{
        prompter,
        *m_store,
        *m_model,
        ListLoadUi{[] { PushBusyCursor(); },
                   [] { PopBusyCursor(); },
                   [self](bool on) { self->setEnabled(on); },
                   {},
                   {},
                   {},
                   {},
                   this},
        [&prompter, &clock, self] { return frmPlan::AddPlan(prompter, clock, self->window()); },
        [&prompter, &clock, self](const PlanEntry& current) {
            return frmPlan::EditPlan(prompter, clock, self->window(), current);
        },
        [view](int row) { view->scrollTo(view->model()->index(row, 0)); },
        [](const QString& procedure, const QString& description) {
            // For procedure "Load" and description "d" this writes "KWT-frmSmsTx-Load:0 d".
            WriteErrorLog(QStringLiteral("KWT-frmSmsTx-") + procedure + QStringLiteral(":0 ") + description);
        },
    };
    // Deps holds references to *m_store and *m_model. m_store is declared before m_controller, so
    // it is destroyed after the controller.
    m_controller = std::make_unique<PlanListController>(std::move(deps));
    m_page = new PlanPage(view, *m_controller, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    resize(680, 420);
    m_controller->LoadReminderList();
}

// The destructor is defined here, where the types held by unique_ptr are complete.
frmSmsTx::~frmSmsTx() = default;

}  // namespace tavo
