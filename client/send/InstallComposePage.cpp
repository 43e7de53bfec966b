/*
 * Wires the compose page into the main window. A ComposeAssembly parented to the window owns the
 * card directory, keyword client, batch link and controller. installComposePage builds the page
 * over that controller and adds a hidden recipient tree. It then fills the window's PageHooks with
 * lambdas that call the controller, the page or the tree. Each send window gets a fresh set of
 * parts from showSendWindow, deleted when that window is destroyed, and makeComposeController adds
 * the send-tick hold and the send timer start to every compose controller made through it.
 */
#include "client/send/InstallComposePage.h"

#include "client/send/BatchLink.h"
#include "client/send/CardDirectory.h"
#include "client/send/ComposeController.h"
#include "client/send/ComposePage.h"
#include "client/send/FrmAddClNum.h"
#include "client/send/KeywordClient.h"
#include "client/send/frmAddCp.h"
#include "client/send/frmSend.h"
#include "client/send/frmSendView.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/widgets/RecipientTree.h"
#include "platform/core/Clock.h"
#include "platform/gui/QtPrompter.h"
#include "platform/gui/WindowPlacement.h"
#include "platform/store/DataSets.h"

#include <QPointer>
#include <QPushButton>

#include <memory>

namespace tavo {

namespace {

// Everything the page's controller works with; lives as long as the main window.
class ComposeAssembly final : public QObject {
public:
    // Parenting to the window makes Qt delete the assembly, and its members with it, when the
    // window is destroyed.
    explicit ComposeAssembly(frmMain& window) : QObject(&window) {
        MainController& main = window.controller();
        cards = makeStoreCardDirectory();
        // The check goes out on the helper the main window makes at its load.
        keyword = std::make_unique<HttpKeywordClient>([&main] { return main.xmlKeyWord(); });
        batch = std::make_unique<FrmSmsUdpBatchLink>(&window, FrmSmsUdp::appDeps());
        PageHooks& hooks = window.hooks();
        // holdSendTick is left empty here; makeComposeController sets it before building the
        // controller.
        ComposeController::Deps deps{appPrompter(),
                                     SystemClock::instance(),
                                     *keyword,
                                     *batch,
                                     *cards,
                                     {},
                                     {},
                                     &main.TmrKeyWord(),
                                     [&hooks](QWidget* owner) { return hooks.PickPhrase(owner); },
                                     [&hooks](QWidget* owner) { return hooks.PickCards(owner); }};
        controller = makeComposeController(deps, main);
        controller->setWindow(&window);
    }

    // Members go in reverse order: the controller first, then batch, keyword and cards, so the
    // controller never outlives the objects its deps refer to.
    std::unique_ptr<ICardDirectory> cards;
    std::unique_ptr<IKeywordClient> keyword;
    std::unique_ptr<IBatchLink> batch;
    std::unique_ptr<ComposeController> controller;
};

// The batch link of one send window: its batch window is owned by the send window.
class SendWindowBatchLink final : public IBatchLink {
public:
    // Each send builds a fresh link over the current owner, so the batch window opens over the
    // send window rather than the main window.
    bool SendUdp(const NormalBatch& batch) override {
        return FrmSmsUdpBatchLink(owner, FrmSmsUdp::appDeps()).SendUdp(batch);
    }
    QPointer<QWidget> owner;
};

// What one send window works with; goes when the window has gone.
struct SendWindowParts {
    std::unique_ptr<ICardDirectory> cards = makeStoreCardDirectory();
    HttpKeywordClient keyword;  // a request of its own, dropped with the window
    SendWindowBatchLink batch;
};

void showSendWindow(frmMain& window, ComposeController* compose, const SendWindowRequest& request) {
    // parts lives on the heap for as long as the send window; the lambdas below hold it as a raw
    // pointer.
    auto* parts = new SendWindowParts;
    ICardDirectory& cards = *parts->cards;
    PageHooks& hooks = window.hooks();
    SendWindowController::Deps deps{
        ComposeController::Deps{appPrompter(),
                                SystemClock::instance(),
                                parts->keyword,
                                parts->batch,
                                cards,
                                {},
                                {},
                                nullptr,
                                [&hooks](QWidget* owner) {
                                    const FocusReturn focusBack;
                                    return hooks.PickPhrase(owner);
                                },
                                [&hooks](QWidget* owner) {
                                    const FocusReturn focusBack;
                                    return hooks.PickCards(owner);
                                },
                                {}},
        // The windows the send window opens are its own: over it, never blocked with the main window.
        [parts]() -> std::optional<NumberPicks> {
            const FocusReturn focusBack;
            NumberPicks numbers;
            // owner is set only once the window exists, but before any picker can be called, so
            // the import dialog opens over the send window.
            if (!FrmAddClNum::SelCardMP({appPrompter()}, parts->batch.owner, &numbers)) return std::nullopt;
            return numbers;
        },
        [parts, &cards]() -> std::optional<QString> {
            const FocusReturn focusBack;
            QString typed;
            if (!frmAddCp::EditRev({appPrompter(), cards}, parts->batch.owner, &typed)) return std::nullopt;
            return typed;
        },
        {}};
    auto* w = new frmSend(std::move(deps), &window);
    // Both the import and the typed-number pickers read this owner when they open.
    parts->batch.owner = w;  // also the owner of the pickers above
    // The connection has no context object and lives until w is destroyed. It then deletes parts,
    // and with it the keyword client's own helper and any request on it.
    QObject::connect(w, &QObject::destroyed, [parts] { delete parts; });
    // The preview reads the text and signature of the main compose controller passed in, not of
    // the send window.
    w->setPreview([compose](QWidget* owner) {
        SendViewController::Deps view{
            appPrompter(),
            {},
            [compose] {
                return SendViewController::ComposeState{compose->text(), compose->signatureBox()};
            },
            {}};
        return frmSendView::SendVeiwSms(owner, std::move(view));
    });
    w->open(request);
}

}  // namespace

std::unique_ptr<ComposeController> makeComposeController(ComposeController::Deps deps, MainController& main) {
    // The send holds the send tick rather than stopping its timer: a timed row due meanwhile
    // goes after it, once.
    QPointer<MainController> mainPtr(&main);
    deps.holdSendTick = [mainPtr]() -> std::shared_ptr<void> {
        if (!mainPtr) return {};
        // The returned shared_ptr keeps the SendTickHold alive; it is destroyed when the send
        // drops the last copy.
        auto hold = std::make_shared<SendTickHold>(*mainPtr);
        hold->set(false);
        return hold;
    };
    auto c = std::make_unique<ComposeController>(std::move(deps));
    // With &main as context, the connection ends when the main controller is destroyed.
    QObject::connect(c.get(), &ComposeController::sendTimerRequested, &main, [&main](bool on) {
        // Switching on a running timer leaves its interval running.
        if (on && !main.tmrTSend().isActive()) main.tmrTSend().start();
    });
    return c;
}

void installComposePage(frmMain& window) {
    auto* assembly = new ComposeAssembly(window);
    ComposeController* c = assembly->controller.get();
    auto* page = new ComposePage(*c);
    window.setPageWidget(MainController::kComposePage, page);
    // Hooks that reach the page go through this guarded pointer and do nothing once the page is
    // gone.
    QPointer<ComposePage> pagePtr(page);

    page->setPreview([c](QWidget* owner) {
        SendViewController::Deps deps{appPrompter(),
                                      {},
                                      [c] {
                                          return SendViewController::ComposeState{c->text(), c->signatureBox()};
                                      },
                                      {}};
        return frmSendView::SendVeiwSms(owner, std::move(deps));
    });

    // The hidden directory picker tvwML: loaded and released only while it shows, which the
    // page never lets it do.
    RecipientTree::Deps treeDeps{appPrompter(), [] { return std::make_shared<DataSets>(); }};
    ICardDirectory* cards = assembly->cards.get();
    treeDeps.barredNumbers = [cards] { return cards->barredNumbers(); };
    // The key's last character is dropped before the lookup, so a key "123K" is checked as the
    // number "123".
    treeDeps.listed = [c](const QString& key) {
        QString number = key;
        number.chop(1);
        return c->recipients().model()->contains(number);
    };
    treeDeps.add = [c](const RecipientTree::Entries& entries) {
        c->recipients().addPickedCards(entries);
        // The caption is refreshed after each batch of added cards, not per entry.
        c->recipients().refreshCaption(true);
    };
    auto* tvwML = new RecipientTree(treeDeps, page);
    tvwML->hide();
    QPointer<RecipientTree> tree(tvwML);

    PageHooks& hooks = window.hooks();
    hooks.txtTCtChange = [c] { c->txtTCt_Change(c->text()); };
    hooks.SetSendDate = [c](QDate d) { c->setSendDate(d); };
    hooks.SetSendMinDate = [c](QDate d) { c->setMinSendDate(d); };
    hooks.SetSendTime = [c](QDateTime t) { c->setNextSendTime(t); };
    hooks.ComposeText = [c] { return c->text(); };
    hooks.ComposeSalutation = [c] { return c->salutationBox(); };
    hooks.ComposeLengthCaption = [c] { return c->lengthLabel(); };
    hooks.SetComposeLengthCaption = [c](QString caption) { c->setLengthLabel(caption); };
    hooks.SetComposeMaxLength = [c](int n) { c->setMaxLength(n); };
    hooks.SetSendViewEnabled = [pagePtr](bool on) {
        if (pagePtr) pagePtr->xpSendView->setEnabled(on);
    };
    hooks.TmrKeyWordTimer = [c] { c->TmrKeyWord_Timer(); };
    hooks.ComposeDirectInput = [c] {
        DirectSendInput in;
        const RecipientListModel& list = *c->recipients().model();
        // Each recipient row is copied as number and text, in list order.
        for (int row = 0; row < list.count(); ++row) in.recipients.append({list.item(row).number, list.item(row).text});
        in.text = c->text();
        in.signature = c->signatureBox();
        // The salutation box is passed as 1 or 0.
        in.salutation = c->salutationBox() ? 1 : 0;
        in.wholeHour = c->wholeHourBox();
        in.sendDate = c->sendDate();
        in.sendTime = c->sendTime();
        return in;
    };
    // The page has no "连发两次" box, so there is nothing to set back.
    hooks.ClearComposeAfterSend = [c](bool) { c->clearSent(); };
    hooks.FocusComposeField = [c](int field) {
        // Field 0 focuses the text; any other value focuses the send time.
        emit c->focusRequested(field == 0 ? ComposeController::Field::Text : ComposeController::Field::SendTime);
    };
    hooks.ShowSendWindow = [&window, c](const SendWindowRequest& request) { showSendWindow(window, c, request); };
    // The tree is parented to the page; through the guarded pointer these hooks report not
    // visible, or do nothing, once it is gone.
    hooks.RecipientPickerVisible = [tree] { return tree && tree->isVisible(); };
    hooks.LoadRecipientTree = [tree] {
        if (tree) tree->LoadRecipientTree();
    };
    hooks.ReleaseRecipientTree = [tree] {
        if (tree) tree->ReleaseRecipientTree();
    };
}

}  // namespace tavo
