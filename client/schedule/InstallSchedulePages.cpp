/*
 * Builds the schedule side of the main window once. A ScheduleAssembly, parented to the window,
 * owns the data store, the settings and every controller, and installSchedulePages places its
 * pages by index and fills the window's hook slots with lambdas that call into them. Those lambdas
 * keep raw controller pointers, which stay valid as long as the assembly.
 */
#include "client/schedule/InstallSchedulePages.h"

#include "client/common/ErrLog.h"
#include "client/schedule/BtController.h"
#include "client/schedule/DirectSendHandlers.h"
#include "client/schedule/KeptRows.h"
#include "client/schedule/PlanListController.h"
#include "client/schedule/PlanPage.h"
#include "client/schedule/PlanTimerController.h"
#include "client/schedule/SendListPage.h"
#include "client/schedule/SendListsController.h"
#include "client/schedule/TSendController.h"
#include "client/schedule/frmBtd.h"
#include "client/schedule/frmPlan.h"
#include "client/schedule/frmWarn.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/widgets/BusyCursor.h"
#include "client/widgets/ListModels.h"
#include "client/widgets/ListModelsView.h"
#include "client/widgets/frmPbar.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Clock.h"
#include "platform/core/SettingsStore.h"
#include "platform/gui/QtPrompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace tavo {

namespace {

// Record tab indices for setRecordTabWidget: the timed list goes to tab 2 and the pending list to
// tab 3.
constexpr int kTimedTab = 2;
constexpr int kPendingTab = 3;
// The direct-send page of `ctSM`: no navigation selects it, so its button is never reached
// by a user; it stands ready as the window's own direct send.
constexpr int kDirectSendPage = 2;

// Puts the button at the bottom right, with a stretch above its row and one to its left; a click
// calls xpSend_Click and drops what it returns.
QWidget* directSendPage(DirectSendHandlers* handlers) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("elSMSend"));
    auto* button = new QPushButton(QStringLiteral("立即发送"), page);
    button->setObjectName(QStringLiteral("xpSend"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(button);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addLayout(row);
    // The page is the connection's context, so the lambda, with its handlers pointer, is
    // disconnected once the page is destroyed.
    QObject::connect(button, &QPushButton::clicked, page, [handlers] { handlers->xpSend_Click(); });
    return page;
}

// Everything the lists and the timer work with; lives as long as the main window.
class ScheduleAssembly final : public QObject {
public:
    // The QObject parent ties deletion to the window; the store, built on the system clock, exists
    // before the body runs, so each controller below can take it by reference.
    explicit ScheduleAssembly(frmMain& window) : QObject(&window), store(&SystemClock::instance()) {
        QPointer<frmMain> w(&window);
        const auto enable = [w](bool on) {
            if (w) w->setEnabled(on);
        };
        // The window's list models are found by object name, and the controllers take them by
        // reference.
        ListModel* pending = window.listModel(QStringLiteral("lvwSendLst"));
        ListModel* timed = window.listModel(QStringLiteral("lvwTSendLst"));

        // The lists' own loads keep the window from input through their work scope; it is
        // greyed meanwhile.
        ListLoadUi ui{[] { PushBusyCursor(); },
                      [] { PopBusyCursor(); },
                      enable,
                      [](const QString& label) {
                          frmPbar* bar = frmPbar::instance();
                          bar->setText(label);
                          bar->setMaximum(100);
                          bar->setValue(10);
                          bar->show();
                      },
                      [](int v) {
                          // A value that arrives after the progress window was unloaded is
                          // dropped.
                          if (frmPbar::isLoaded()) frmPbar::instance()->setValue(v);
                      },
                      [] { frmPbar::unload(); },
                      {},
                      &window};
        lists = std::make_unique<SendListsController>(
            SendListsController::Deps{appPrompter(), store, *pending, *timed, ui});

        // The tick asks the main controller, captured by reference, whether the send timer fell in
        // a given minute; its kept rows go to the store file's path with .taken appended.
        MainController& main = window.controller();
        // The tick greys no window: what the user does meanwhile is checked row by row.
        tsend = std::make_unique<TSendController>(
            TSendController::Deps{
                appPrompter(),
                SystemClock::instance(),
                store,
                nullptr,
                [] { return IsOnline(); },
                [] { PushBusyCursor(); },
                [] { PopBusyCursor(); },
                [this] { lists->ClearPendingItems(); },
                {},
                [&main](const QDateTime& minute) { return main.sendTimerFellIn(minute); },
                KeptRowsFile(AppPaths::programFile(QString::fromLatin1(kStoreFileName))),
            },
            this);

        direct = std::make_unique<DirectSendHandlers>(window, appPrompter(), SystemClock::instance(), store);

        ListView* planView = window.listView(QStringLiteral("lvwPlan"));
        ListModel* planList = window.listModel(QStringLiteral("lvwPlan"));
        plans = std::make_unique<PlanListController>(PlanListController::Deps{
            appPrompter(),
            store,
            *planList,
            ui,
            [w] { return frmPlan::AddPlan(appPrompter(), SystemClock::instance(), w); },
            [w](const PlanEntry& current) {
                return frmPlan::EditPlan(appPrompter(), SystemClock::instance(), w, current);
            },
            [planView](int row) {
                // Selecting row 3, for example, makes index (3, 0) current and scrolls it into
                // view; with no view named lvwPlan nothing happens.
                if (!planView) return;
                const QModelIndex at = planView->model()->index(row, 0);
                planView->setCurrentIndex(at);
                planView->scrollTo(at);
            },
            [](const QString& procedure, const QString& description) {
                // The log line joins KWT-frmMain-, the procedure, :0 and the description:
                // procedure Load with description x gives KWT-frmMain-Load:0 x.
                WriteErrorLog(QStringLiteral("KWT-frmMain-") + procedure + QStringLiteral(":0 ") + description);
            },
        });
        planPage = new PlanPage(planView, *plans);

        planTimer = std::make_unique<PlanTimerController>(PlanTimerController::Deps{
            store,
            SystemClock::instance(),
            planList,
            [w](const RecordsetPtr& due, std::function<void()> closed) {
                // The warning window gets the rows that fell due and the current time, and closed
                // is handed on to it.
                frmWarn::MeShow(w, due, SystemClock::instance().now(), std::move(closed));
            },
            [&main](bool on) {
                if (on)
                    main.tmrPlan().start();
                else
                    main.tmrPlan().stop();
            },
            [&main] { return main.planTickTime(); },
            {},
        });

        // A null fetcher and an unset storeHeld leave the transport and the store check to the
        // tick's defaults.
        bt = std::make_unique<BtController>(
            BtController::Deps{
                appPrompter(), SystemClock::instance(), store, settings, nullptr, [] { return IsOnline(); }, {}},
            this);
    }

    // Declared first, so it is destroyed last, after every controller that holds a reference to
    // it.
    DataSets store;
    std::unique_ptr<SendListsController> lists;
    std::unique_ptr<TSendController> tsend;
    std::unique_ptr<DirectSendHandlers> direct;
    std::unique_ptr<PlanListController> plans;
    PlanPage* planPage = nullptr;
    std::unique_ptr<PlanTimerController> planTimer;
    // Declared before bt, so it exists when bt's Deps take it by reference and outlives bt.
    SettingsStore settings;
    std::unique_ptr<BtController> bt;
};

}  // namespace

void installSchedulePages(frmMain& window) {
    // The window is the assembly's parent, so nothing here deletes it.
    auto* assembly = new ScheduleAssembly(window);
    SendListsController* lists = assembly->lists.get();
    TSendController* tsend = assembly->tsend.get();

    // Each list page gets its view, the object names of its two buttons and what each button does.
    window.setRecordTabWidget(kTimedTab, new SendListPage(
                                             window.listView(QStringLiteral("lvwTSendLst")), QStringLiteral("xpTCSend"),
                                             QStringLiteral("xpTCls"), [lists] { lists->xpTCSend_Click(); },
                                             [lists] { lists->xpTCls_Click(); }));
    window.setRecordTabWidget(
        kPendingTab,
        new SendListPage(
            window.listView(QStringLiteral("lvwSendLst")), QStringLiteral("xpCancelSend"), QStringLiteral("xpCls"),
            [lists] { lists->xpCancelSend_Click(); }, [lists] { lists->xpCls_Click(); }));

    window.setPageWidget(kDirectSendPage, directSendPage(assembly->direct.get()));

    PageHooks& hooks = window.hooks();
    hooks.LoadPendingList = [lists] { lists->LoadPendingList(); };
    hooks.ReleasePendingList = [lists] { lists->ReleasePendingList(); };
    hooks.LoadTimedList = [lists] { lists->LoadTimedList(); };
    hooks.ReleaseTimedList = [lists] { lists->ReleaseTimedList(); };
    MainController& main = window.controller();
    // The TSend tick gets the main controller's due time for that tick; its report is dropped, the
    // window hears only ended(true), and the tick's return value passes through.
    hooks.tmrTSendTimer = [tsend, &main](const PageHooks::TickEnd& ended) {
        return tsend->tmrTSend_Timer(main.tickDue(MainController::Tick::TSend),
                                     [ended](const TSendController::TickReport&) { ended(true); });
    };

    window.setPageWidget(MainController::kReminderPage, assembly->planPage);
    PlanListController* plans = assembly->plans.get();
    PlanTimerController* planTimer = assembly->planTimer.get();
    BtController* bt = assembly->bt.get();
    DataSets* store = &assembly->store;
    QPointer<frmMain> w(&window);
    hooks.LoadReminderList = [plans] { plans->LoadReminderList(); };
    hooks.ReleaseReminderList = [plans] { plans->ReleaseReminderList(); };
    hooks.tmrPlanTimer = [planTimer] { planTimer->tmrPlan_Timer(); };
    // While a birthday tick is under way, tmrBt_Timer returns false and starts nothing, and the
    // hook returns that false.
    hooks.tmrBtTimer = [bt](const PageHooks::TickEnd& ended) {
        return bt->tmrBt_Timer([ended](const BtController::TickReport&) { ended(true); });
    };
    hooks.ShowBirthdaySettings = [store, w] {
        // Modal over the window that asks for it (the options window).
        QWidget* owner = QApplication::activeModalWidget();
        // With no modal window open, the dialog goes over the main window, or has no owner once
        // that window is gone.
        frmBtd::MeShow(appPrompter(), *store, owner ? owner : w.data());
    };
}

}  // namespace tavo
