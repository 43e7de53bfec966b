/*
 * Creates the card page and its controller, places the page in the main window, and fills two sets
 * of callbacks. The controller's Deps lets it open dialogs, show progress, send, import and
 * export. The window's PageHooks lets menus and page switches reach the page. The window, page and
 * controller are held through QPointer copies. The menu and hook wrappers check those pointers
 * before each call, so a callback that outlives its target does nothing. Menu commands go through
 * CardPage::command, while the load, release and column hooks call the controller or view
 * directly.
 */
#include "client/addressbook/InstallAddressBook.h"

#include "client/addressbook/CardExport.h"
#include "client/addressbook/CardPage.h"
#include "client/addressbook/CardPageController.h"
#include "client/addressbook/CardSelection.h"
#include "client/addressbook/FrmAddMpDr.h"
#include "client/addressbook/frmAddCd.h"
#include "client/addressbook/frmCst.h"
#include "client/common/Session.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/widgets/BusyCursor.h"
#include "client/widgets/ContextMenuOver.h"
#include "client/widgets/ExportProgress.h"
#include "client/widgets/frmAddCl.h"
#include "client/widgets/frmPbar.h"
#include "platform/gui/QtPrompter.h"
#include "platform/store/DataSets.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace tavo {

void installAddressBook(frmMain& window) {
    PageHooks& hooks = window.hooks();
    // A QPointer becomes null when the window is destroyed, so the lambdas holding it see null
    // instead of a dangling address.
    QPointer<frmMain> owner(&window);
    auto* page = new CardPage;
    window.setPageWidget(MainController::kCardPage, page);

    // The page works through the main window's data component.
    CardPageController::Deps deps{appPrompter(), gDataSets ? gDataSets : std::make_shared<DataSets>()};
    deps.askDirectoryName = [owner] { return frmAddCl::AddCL(owner); };
    // Captures hooks by reference. Each chosen card becomes one recipient (number, name and state)
    // of a send request whose calling control is vfgCB.
    deps.sendCards = [&hooks](const QList<ChosenCard>& cards) {
        SendWindowRequest request;
        request.callingControl = QStringLiteral("vfgCB");
        for (const ChosenCard& c : cards) request.recipients.append({c.number, c.name, c.state});
        hooks.ShowSendWindow(request);
    };
    std::shared_ptr<DataSets> store = deps.store;
    // A null card opens the dialog for a new card; otherwise the dialog opens filled with that
    // card. The dialog's duplicate-number check asks the same store the page uses.
    deps.askCard = [owner, store](const QVariantMap* card, const Recordset& columns) {
        frmAddCd::Deps d{appPrompter(), [store](const QString& n) { return store->CardNumberTaken(n); }};
        return card ? frmAddCd::EditCd(d, *card, columns, owner) : frmAddCd::AddCd(d, columns, owner);
    };
    QPointer<CardPage> held(page);
    deps.window = owner.data();
    // A total of zero or less closes the shared progress bar if it is loaded. Any other call
    // reuses the single frmPbar instance, scaled to 1000 steps.
    deps.progress = [](const QString& label, qint64 done, qint64 total) {
        if (total <= 0) {
            if (frmPbar::isLoaded()) frmPbar::unload();
            return;
        }
        frmPbar* bar = frmPbar::instance();
        bar->setText(label);
        bar->setMaximum(1000);
        // The multiplication is done in qint64 before dividing. For example, done 3 of total 7
        // gives 3000 / 7 = 428.
        bar->setValue(int(done * 1000 / total));
        bar->show();
    };
    deps.importCards = [owner, store](const Recordset& columns, const Recordset& dirs, const QString& code) {
        FrmAddMpDr::SelCardMpDr({appPrompter(), store}, columns, dirs, code, owner);
    };
    deps.exportCards = [held](const Recordset& columns, const RecordsetPtr& cards, qsizetype gridRows) {
        CardExport::Deps d{appPrompter()};
        // If the page is already gone, the export runs without a parent window.
        d.window = held ? held->window() : nullptr;
        // The busy cursor is pushed before the page is held and popped only after it is released,
        // so the cursor covers the whole span of the hold.
        d.busy = [held](bool busy) {
            if (busy) PushBusyCursor();
            if (held) held->holdWindow(busy);
            if (!busy) PopBusyCursor();
        };
        CardExport exporter(d);
        // These connections capture the stack exporter by reference. Qt drops them when exporter
        // is destroyed at the end of this lambda. The export progress window's stop action calls
        // exporter.stop().
        QObject::connect(&exporter, &CardExport::progressShown, [&exporter](const QString& label, int maximum) {
            frmPbar* bar = frmPbar::instance();
            bar->setText(label);
            bar->setMaximum(maximum);
            bar->setValue(0);
            ShowExportProgress([&exporter] { exporter.stop(); });
        });
        QObject::connect(&exporter, &CardExport::progressValue, [](int value, const QString& label) {
            if (!frmPbar::isLoaded()) return;
            frmPbar::instance()->setValue(value);
            frmPbar::instance()->setText(label);
        });
        QObject::connect(&exporter, &CardExport::progressClosed, [] { frmPbar::unload(); });
        exporter.run(columns, cards, gridRows);
    };
    auto* controller = new CardPageController(deps, *page->tree(), page);
    CardPage::Menus menus;
    // Enables or disables, in both context menus 400 and 401, every action whose data equals the
    // command id. A missing menu is skipped.
    menus.setAvailable = [owner](int id, bool on) {
        if (!owner) return;
        for (const int menu : {400, 401})
            if (QMenu* m = owner->contextMenu(menu))
                for (QAction* a : m->actions())
                    if (a->data().toInt() == id) a->setEnabled(on);
    };
    menus.show = [owner](int menu, const QPoint& at, QWidget* over) {
        if (!owner) return;
        if (QMenu* commands = owner->contextMenu(menu)) PopupOver(*commands, over, at);
    };
    page->setController(controller, menus);

    // The recipient picker of the compose windows: the last confirmed choice outlives it.
    auto dctSel = std::make_shared<CardSelEntries>();
    // dctSel is created once and shared by every call, so each picker works on the previous
    // confirmed choice. A cancelled pick returns nullopt. The picker gets its own new DataSets,
    // not the page's store.
    hooks.PickCards = [dctSel](QWidget* parent) -> std::optional<CardPickEntries> {
        CardSelection::Deps d{appPrompter(), std::make_shared<DataSets>()};
        if (!frmSel::SelCard(d, *dctSel, parent)) return std::nullopt;
        return *dctSel;
    };

    QPointer<CardPage> p(page);
    QPointer<CardPageController> pc(controller);
    // Wraps a page action so that it runs only while both the page and the controller still exist.
    auto with = [p, pc](auto f) {
        return [p, pc, f] {
            if (p && pc) f(*p, *pc);
        };
    };
    // After the controller loads, the view refills its find fields; it does the same after the
    // store is replaced.
    hooks.LoadCardPage = with([](CardPage& view, CardPageController& c) {
        c.LoadCardPage();
        view.fillFindFields();
    });
    hooks.ReleaseCardPage = with([](CardPage&, CardPageController& c) { c.ReleaseCardPage(); });
    hooks.ReloadCardColumns = with([](CardPage& view, CardPageController&) { view.reloadColumns(); });
    hooks.StoreReplaced = with([](CardPage& view, CardPageController& c) {
        c.storeReplaced();
        view.fillFindFields();
    });
    // "自定义列": after a save the page rereads its columns as after a re-login.
    hooks.mnuCtmCol = with([owner, store](CardPage& view, CardPageController&) {
        if (frmCst::SetCst({appPrompter(), store}, owner)) view.reloadColumns();
    });
    // The card menus' items are the page's commands: picked while a directory is read, they
    // work once the grid shows the directory chosen, on the rows it then shows.
    auto command = [p](auto f) {
        // Routes each menu command through the page's command queue, capturing the page weakly so
        // a command picked after the page is gone does nothing.
        return [p, f] {
            if (p) p->command([p, f](CardPageController& c) { f(*p, c); });
        };
    };
    hooks.mnuAddCL = command([](CardPage&, CardPageController& c) { c.mnuAddCL(); });
    hooks.mnuEidtCl = command([](CardPage& view, CardPageController&) { view.editDirectoryName(); });
    hooks.mnuDelCL = command([](CardPage&, CardPageController& c) { c.mnuDelCL(); });
    // Up and Down call the same controller method with only the direction changed.
    hooks.mnuUpCL = command([](CardPage&, CardPageController& c) { c.moveDirectory(CataLog::Direction::Up); });
    hooks.mnuDownCL = command([](CardPage&, CardPageController& c) { c.moveDirectory(CataLog::Direction::Down); });
    hooks.mnuAddCd = command([](CardPage&, CardPageController& c) { c.addCard(); });
    hooks.mnuEditCd = command(
        [](CardPage& view, CardPageController& c) { c.editCard(view.currentRow(), !view.selectedRows().isEmpty()); });
    hooks.mnuDelCd = command([](CardPage& view, CardPageController&) { view.deleteSelected(); });
    hooks.mnuMoveCd = command(
        [](CardPage& view, CardPageController& c) { c.removeFromDirectory(view.selectedRows(), view.currentRow()); });
    hooks.mnuCutC = command([](CardPage& view, CardPageController& c) { c.cutCards(view.selectedRows()); });
    hooks.mnuCopyC = command([](CardPage& view, CardPageController& c) { c.copyCards(view.selectedRows()); });
    hooks.mnuPasteC = command([](CardPage&, CardPageController& c) { c.paste(); });
    hooks.mnuSM = command([](CardPage& view, CardPageController& c) { c.sendToCards(view.selectedRows()); });
}

}  // namespace tavo
