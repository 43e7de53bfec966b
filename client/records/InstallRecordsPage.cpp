/*
 * Builds the record pages of the main window. A RecordsAssembly, made a child of the window,
 * creates one shared store and each page controller with its dependencies, and ties each
 * controller's busy and progress signals to the window. installRecordsPage then makes the page
 * widgets, puts them in the record tabs, connects the resend buttons and fills the window's hooks
 * with lambdas that call the controllers. The hooks and connections capture raw pointers into the
 * assembly, which the window owns through its QObject parent, so they stay valid for the window's
 * life.
 */
#include "client/records/InstallRecordsPage.h"

#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/common/TextHelpers.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"
#include "client/protocol/xHttpDState.h"
#include "client/records/AccessResendService.h"
#include "client/records/HistoryArchive.h"
#include "client/records/RecordQuery.h"
#include "client/records/RecordQueryPage.h"
#include "client/records/RecordResend.h"
#include "client/records/ReplyPanel.h"
#include "client/records/ReplyPoll.h"
#include "client/records/ReportQuery.h"
#include "client/records/ReportsPage.h"
#include "client/records/SendRecordLists.h"
#include "client/records/SendRecordsPage.h"
#include "client/records/ServiceQueries.h"
#include "client/records/frmAlert.h"
#include "client/records/frmRecordView.h"
#include "client/records/ucRevSM.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/widgets/BusyCursor.h"
#include "client/widgets/ExportProgress.h"
#include "client/widgets/ListModels.h"
#include "client/widgets/ListModelsView.h"
#include "client/widgets/frmPbar.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Clock.h"
#include "platform/gui/QtPrompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Predicate.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace tavo {

namespace {

// The look of a page's work: the window greyed and the hourglass, given back when the
// outermost work ends. The window's input is held by the work's own WorkScope.
void setWindowBusy(frmMain* w, bool busy) {
    // The nesting depth lives in a dynamic property on the window, so works started by different
    // controllers balance one another. For example, two busy calls leave the depth at 2; the first
    // release brings it to 1 and the window stays disabled; the second brings it to 0 and enables
    // it.
    constexpr const char* kDepth = "tavoRecordsBusy";
    const int depth = w->property(kDepth).toInt() + (busy ? 1 : -1);
    w->setProperty(kDepth, depth);
    if (busy) {
        PushBusyCursor();
        w->setEnabled(false);
        return;
    }
    // Only the outermost release enables the window again, but each release pops one cursor to
    // match the push made by its busy call.
    if (depth == 0) w->setEnabled(true);
    PopBusyCursor();
}

// Collects the numbers that resend must skip. When the store gives no CardData recordset, the set
// is empty and nothing is barred.
QSet<QString> storeBarredNumbers(DataSets& store) {
    QSet<QString> barred;
    RecordsetPtr cards = store.GetRs(QStringLiteral("CardData"));
    if (!cards) return barred;
    // Only subscribed cards (state 0) may receive messages.
    cards->setFilter(Predicate::notEqual(QStringLiteral("State"), 0));
    // Numbers are trimmed so that padding in the card data does not hide a match, and the set
    // holds each number once.
    for (cards->moveFirst(); !cards->eof(); cards->moveNext()) barred.insert(cards->text(u"CellPhone").trimmed());
    return barred;
}

// Everything the record pages work with; lives as long as the main window.
class RecordsAssembly final : public QObject {
public:
    // The store is made first because every Deps below binds a reference to *store. exportSheet is
    // a member initialiser, so it already holds its value when the body copies it into the Deps,
    // even though it is declared after the controllers.
    explicit RecordsAssembly(frmMain& window) : QObject(&window), m_window(window) {
        MainController& main = window.controller();
        store = std::make_shared<DataSets>();
        service = std::make_unique<AccessResendService>();
        IPrompter& prompter = appPrompter();
        lists = std::make_unique<SendRecordLists>(
            SendRecordLists::Deps{prompter,
                                  *store,
                                  *window.listModel(QStringLiteral("lvwMain")),
                                  *window.listModel(QStringLiteral("lvwSub")),
                                  [](const QString& text) { QGuiApplication::clipboard()->setText(text); },
                                  {},
                                  &window});
        query = std::make_unique<RecordQuery>(
            RecordQuery::Deps{prompter,
                              SystemClock::instance(),
                              *store,
                              *window.listModel(QStringLiteral("lvwQef")),
                              exportSheet,
                              [this](const QString& text) { frmRecordView::showRec(&m_window, text); },
                              {},
                              &m_window});
        // The shared SendTickHold lives as long as the function object that owns it. The barred
        // numbers are read from the store again on each call, so they follow card changes.
        resend = std::make_unique<RecordResend>(
            RecordResend::Deps{prompter,
                               SystemClock::instance(),
                               *store,
                               *service,
                               [hold = std::make_shared<SendTickHold>(main)](bool on) { hold->set(on); },
                               [] { return IsOnline(); },
                               [this] { return storeBarredNumbers(*store); },
                               {},
                               &window});
        const auto showRecord = [this](const QString& text) { frmRecordView::showRec(&m_window, text); };
        reports = std::make_unique<ReportQuery>(
            ReportQuery::Deps{prompter,
                              SystemClock::instance(),
                              main.TmrReportcheck(),
                              reportGrid,
                              [this, &main](const QString& url, const QString& body) {
                                  // The request helper may not exist yet; the report request then
                                  // reports false instead of sending.
                                  xHttpDState* request = main.xmlDState();
                                  if (!request) return false;
                                  // The window makes its request helper at its load, after the pages are in.
                                  if (!m_reportsConnected) {
                                      // The flag connects RevStateFinish only once, on the first
                                      // request. Connecting on every request would deliver each
                                      // result once per earlier request.
                                      m_reportsConnected = true;
                                      // reports is used as the context object, so the connection
                                      // ends when the ReportQuery is destroyed.
                                      connect(request, &xHttpDState::RevStateFinish, reports.get(),
                                              [this](std::shared_ptr<Recordset> rows, bool ok) {
                                                  reports->xmlDState_RevStateFinish(rows, ok);
                                              });
                                  }
                                  return request->DownHttpState(url, body);
                              },
                              exportSheet,
                              showRecord,
                              {},
                              &window});
        panel = std::make_unique<ReplyPanel>(ReplyPanel::Deps{prompter,
                                                              SystemClock::instance(),
                                                              *store,
                                                              replyGrid,
                                                              PostDataQuery,
                                                              exportSheet,
                                                              showRecord,
                                                              {},
                                                              {},
                                                              &window});
        // Replies raise the alert window over the main window and replace the public notice text,
        // adding a trailing newline. The receive step builds a fresh HttpSync and clsAccess on
        // each call, hands back mrecRev through rows and returns the access code.
        poll = std::make_unique<ReplyPoll>(ReplyPoll::Deps{
            *store, UdpSqlQueryAsync, [] { return IsOnline(); },
            [this](const QString& text, qint32 ms) { return frmAlert::DisplayAlert(&m_window, text, ms); },
            [this](const QString& text) { m_window.publicNotice()->setPlainText(text + QLatin1Char('\n')); },
            [](RecordsetPtr* rows) {
                HttpSync inetRev;
                clsAccess access;
                const qint32 code = access.ReceiveSMS(inetRev, gActiveID);
                *rows = access.mrecRev;
                return code;
            }});
        archive = std::make_unique<HistoryArchive>(
            HistoryArchive::Deps{prompter, SystemClock::instance(), *store, AppPaths::programFolder(), exportSheet,
                                 [](const QString& folder) { return OpenWithExplorer(folder); }, &window});
        // The archive reports enabled or disabled, while setWindowBusy takes busy, hence the
        // negation. The archive shares the same depth count as the other works.
        connect(archive.get(), &HistoryArchive::windowEnabledChanged, &window,
                [w = &window](bool enabled) { setWindowBusy(w, !enabled); });
        connectProgress(lists.get());
        connectProgress(query.get());
        connectProgress(resend.get());
    }

    // Disabled window and hourglass, and the shared progress window, for every long step.
    template <typename Source>
    void connectProgress(Source* source) {
        // Source must declare windowEnabledChanged, progressShown, progressValue and
        // progressClosed. The window is the context of each connection, so they end with it.
        frmMain* w = &m_window;
        connect(source, &Source::windowEnabledChanged, w, [w](bool enabled) { setWindowBusy(w, !enabled); });
        connect(source, &Source::progressShown, w, [](const QString& label) {
            // The single shared bar is reset for each new step: range 0 to 100, starting at 10,
            // with the step's label.
            frmPbar* bar = frmPbar::instance();
            bar->setText(label);
            bar->setMaximum(100);
            bar->setValue(10);
            bar->show();
        });
        connect(source, &Source::progressValue, w, [](int value) {
            // A value arriving when the bar is not loaded is dropped instead of being applied.
            if (frmPbar::isLoaded()) frmPbar::instance()->setValue(value);
        });
        connect(source, &Source::progressClosed, w, [] { frmPbar::unload(); });
    }

    // Shared by every controller through references; the assembly keeps it alive.
    std::shared_ptr<DataSets> store;
    std::unique_ptr<IResendService> service;
    std::unique_ptr<SendRecordLists> lists;
    std::unique_ptr<RecordQuery> query;
    std::unique_ptr<RecordResend> resend;
    GridModel reportGrid;
    GridModel replyGrid;
    // Copied into the Deps of the query, reports, reply panel and archive.
    SheetExport exportSheet = WindowSheetExport();
    std::unique_ptr<HistoryArchive> archive;
    std::unique_ptr<ReportQuery> reports;
    std::unique_ptr<ReplyPanel> panel;
    std::unique_ptr<ReplyPoll> poll;

private:
    frmMain& m_window;
    // Set by the first report request; see the connect in the report dependencies.
    bool m_reportsConnected = false;
};

}  // namespace

// The assembly must exist before the pages, because each page takes a reference to its controller.
// The tab indices used here are 0, 1, 4 and MainController::kReportTab.
void installRecordsPage(frmMain& window) {
    auto* a = new RecordsAssembly(window);
    SendRecordLists* lists = a->lists.get();
    RecordQuery* query = a->query.get();
    RecordResend* resend = a->resend.get();

    auto* batches = new SendRecordsPage(*lists, window.listView(QStringLiteral("lvwMain")),
                                        window.listView(QStringLiteral("lvwSub")));
    window.setRecordTabWidget(0, batches);
    auto* queryPage = new RecordQueryPage(*query, window.listView(QStringLiteral("lvwQef")));
    window.setRecordTabWidget(4, queryPage);

    frmMain* w = &window;
    QObject::connect(batches, &SendRecordsPage::batchMenuRequested, w,
                     [w, batches](const QPoint& pos) { w->showContextMenu(404, pos, batches->lvwMain); });
    ListModel* lvwSub = window.listModel(QStringLiteral("lvwSub"));
    ListModel* lvwQef = window.listModel(QStringLiteral("lvwQef"));
    // Each resend button resends the selection of its own list: lvwSub on the batches page, lvwQef
    // on the query page. Both go through the one RecordResend.
    QObject::connect(batches->xpReSend, &QPushButton::clicked, resend,
                     [resend, lvwSub] { resend->ResendSelected(*lvwSub); });
    QObject::connect(queryPage->xpQefReSend, &QPushButton::clicked, resend,
                     [resend, lvwQef] { resend->ResendSelected(*lvwQef); });
    // The query page may be destroyed before a resend finishes. The QPointer turns null then, and
    // the focus step is skipped.
    QPointer<RecordQueryPage> qp(queryPage);
    QObject::connect(resend, &RecordResend::finished, lists, [lists, qp] {
        lists->afterResend();
        if (qp) qp->lvwQef->setFocus();
    });

    // The window calls these hooks; every lambda forwards to a controller owned by the assembly.
    PageHooks& hooks = window.hooks();
    hooks.LoadSendBatches = [lists](bool all) { lists->LoadSendBatches(all); };
    hooks.ClearRecordLists = [lists, query] {
        lists->ClearRecordLists();
        query->clear();
    };
    hooks.ResetQueryPage = [query](bool clearList) { query->ResetQueryPage(clearList); };
    hooks.mnuCopyRec = [lists] { lists->mnuCopyRec_Click(); };
    HistoryArchive* archive = a->archive.get();
    // The hook returns the archive's result, so the purge can keep the records when the archive is
    // not whole.
    hooks.BackupHistoryToExcel = [archive] { return archive->BackupHistoryToExcel(); };
    hooks.mnuHis = [archive] { archive->mnuHis_Click(); };

    ReportQuery* reports = a->reports.get();
    window.setRecordTabWidget(MainController::kReportTab, new ReportsPage(*reports, a->reportGrid));
    hooks.SetReportDates = [reports] { reports->SetReportDates(); };
    hooks.TmrReportcheckTimer = [reports] { reports->TmrReportcheck_Timer(); };
    ReplyPanel* panel = a->panel.get();
    window.setRecordTabWidget(1, new ucRevSM(*panel, a->replyGrid));
    hooks.ursRevInitUser = [panel] { panel->InitUser(); };
    ReplyPoll* poll = a->poll.get();
    // The poll's result goes back to the window's timer through the hook, together with the ended
    // callback the timer passes in.
    hooks.tmrRevTimer = [poll](const PageHooks::TickEnd& ended) { return poll->poll(ended); };
}

}  // namespace tavo
