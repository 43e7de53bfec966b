/*
 * Adds the custom group send page as a tab of the installed compose page, and adds that page's
 * hidden receive preview button. A CustomAssembly parented to the main window owns the controller
 * and everything its deps use, and its pickers and dialogs open over the main window. The
 * controller's enterPage runs whenever the tab becomes current. The button opens frmPrv over the
 * assembly's DataSets, and the window can enable it through the SetTRevPreEnabled hook.
 */
#include "client/send/InstallCustomPage.h"

#include "client/protocol/ui/FrmSmsUdp.h"
#include "client/send/CardDirectory.h"
#include "client/send/ComposePage.h"
#include "client/send/CstBatchLink.h"
#include "client/send/CustomPage.h"
#include "client/send/CustomSendController.h"
#include "client/send/KeywordClient.h"
#include "client/send/frmAddCst.h"
#include "client/send/frmInData.h"
#include "client/send/frmPrv.h"
#include "client/send/frmSendPre.h"
#include "client/send/frmSendStat.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/widgets/ExportProgress.h"
#include "platform/core/Clock.h"
#include "platform/gui/QtPrompter.h"
#include "platform/store/DataSets.h"

#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

#include <memory>

namespace tavo {

namespace {

// Everything the custom page works with; lives as long as the main window.
class CustomAssembly final : public QObject {
public:
    explicit CustomAssembly(frmMain& window) : QObject(&window) {
        MainController& main = window.controller();
        cards = makeStoreCardDirectory();
        // The check goes out on the custom helper the main window makes at its load.
        keyword = std::make_unique<HttpKeywordClient>([&main] { return main.cstXmlKeyWord(); });
        batch = std::make_unique<FrmSmsUdpCstBatchLink>(&window, FrmSmsUdp::appDeps());
        PageHooks& hooks = window.hooks();
        // Through the guarded pointer, the enable call does nothing and the dialogs get a null
        // owner once the window is gone.
        QPointer<frmMain> w(&window);
        CustomSendController::Deps deps{appPrompter(), SystemClock::instance(), *keyword, *batch, *cards};
        deps.setWindowEnabled = [w](bool on) {
            if (w) w->setEnabled(on);
        };
        deps.window = &window;
        deps.exportSheet = WindowSheetExport();
        // The owner the controller passes is ignored; cards are always picked over the main
        // window.
        deps.cardPicker = [&hooks, w](QWidget*) { return hooks.PickCards(w.data()); };
        deps.importData = [w](CstTableModel& table) {
            // The dialog runs modally on the stack and edits the controller's table in place.
            frmAddCst dialog(appPrompter(), table, w.data());
            dialog.exec();
        };
        deps.pickField = [w](const QStringList& names) { return frmInData::InData(names, w.data()); };
        deps.showPreview = [w](const CstBuild* build) { frmSendPre::MeShow(build, w.data()); };
        deps.showStatistics = [w](const CstBuild* build) { frmSendStat::MeShow(appPrompter(), build, w.data()); };
        controller = std::make_unique<CustomSendController>(deps);
    }

    std::unique_ptr<ICardDirectory> cards;
    std::unique_ptr<IKeywordClient> keyword;
    std::unique_ptr<ICstBatchLink> batch;
    std::unique_ptr<CustomSendController> controller;
    // The store the receive preview dialogs work on, kept for the window's lifetime.
    DataSets store;
};

void openReceivePreview(frmMain& window, DataSets& store) {
    PageHooks& hooks = window.hooks();
    // The input comes from the compose page's hooks, so installComposePage must have set them.
    const DirectSendInput in = hooks.ComposeDirectInput();
    bool emptyText = false;
    const std::optional<QString> text = ReceivePreviewText(appPrompter(), in.text, in.signature, &emptyText);
    // An empty text puts focus back on the compose text field; the preview opens only when a text
    // came back.
    if (emptyText) hooks.FocusComposeField(0);
    if (!text) return;
    frmPrv dialog(PrvController::Deps{appPrompter(), SystemClock::instance(), store}, *text, &window);
    dialog.exec();
}

}  // namespace

void installCustomPage(frmMain& window) {
    auto* compose = qobject_cast<ComposePage*>(window.pageWidget(MainController::kComposePage));
    // Without the compose page nothing is installed, which is why installComposePage must run
    // first.
    if (!compose) return;
    auto* assembly = new CustomAssembly(window);
    CustomSendController* c = assembly->controller.get();
    // Form_Load runs before the page is built over the controller.
    c->Form_Load();
    auto* page = new CustomPage(*c);
    page->setObjectName(QStringLiteral("CustomPage"));
    QTabWidget* tabs = compose->ctCstCd;
    tabs->addTab(page, kCstPageCaption);
    // The tab is matched by caption, not index, so other tabs may come before it.
    QObject::connect(tabs, &QTabWidget::currentChanged, c, [tabs, c](int index) {
        if (tabs->tabText(index) == kCstPageCaption) c->enterPage();
    });

    // The receive preview's button is laid out hidden; the window only enables it.
    auto* xpTRevPre = new QPushButton(QStringLiteral("接收预览"), compose);
    xpTRevPre->setObjectName(QStringLiteral("xpTRevPre"));
    xpTRevPre->setVisible(false);
    QPointer<QPushButton> button(xpTRevPre);
    // The pointer stays valid while the assembly lives, which as a child of the window lasts as
    // long as the connection's context.
    DataSets* store = &assembly->store;
    QObject::connect(xpTRevPre, &QPushButton::clicked, &window,
                     [&window, store] { openReceivePreview(window, *store); });
    window.hooks().SetTRevPreEnabled = [button](bool on) {
        if (button) button->setEnabled(on);
    };
}

}  // namespace tavo
