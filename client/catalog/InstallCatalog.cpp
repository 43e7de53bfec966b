#include "client/catalog/InstallCatalog.h"

#include "client/catalog/DataUpkeep.h"
#include "client/catalog/PhrasePage.h"
#include "client/catalog/PhraseWindows.h"
#include "client/catalog/VoteTree.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmMain.h"
#include "platform/gui/QtPrompter.h"
#include "platform/store/DataSets.h"

#include <QPointer>

#include <memory>

namespace tavo {

namespace {

PhraseWindowDeps windowDeps() {
    // Every window and page works through a data component of its own on the process store.
    return PhraseWindowDeps{appPrompter(), [] { return std::make_shared<DataSets>(); }};
}

}  // namespace

void installCatalog(frmMain& window) {
    PageHooks& hooks = window.hooks();
    QPointer<frmMain> owner(&window);

    // The tips window draws its tree with the directory-tree class.
    window.voteDeps().treeLoader = [](QTreeWidget* tree, Recordset* tips, const QString& sortField,
                                      const QString& nameField) { LoadVoteTree(tree, tips, sortField, nameField); };

    // Backup, clearing and restore work on the process store; after a clear or a committed
    // restore the pages read afresh and the compose page comes to the front.
    // The restore looks for a backup where the last one went.
    auto upkeep = [backupFolder = std::make_shared<QString>()] {
        UpkeepDeps deps{appPrompter(), [] { return DataSets::processStore(); }};
        deps.backupFolder = backupFolder;
        return deps;
    };
    auto replaced = [owner, &hooks] {
        hooks.StoreReplaced();
        if (owner) owner->controller().activateFirstTaskItem();
    };
    hooks.mnuBak = [owner, upkeep] {
        frmBak window(upkeep(), owner);
        window.exec();
    };
    hooks.mnuCls = [upkeep, replaced] {
        auto deps = upkeep();
        if (ClearLocalData(deps)) replaced();
    };
    hooks.mnuRes = [owner, upkeep, replaced] {
        auto deps = upkeep();
        if (RestoreLocalData(deps, owner)) replaced();
    };

    hooks.mnuRC = [owner] {
        FrmRc library(windowDeps(), owner);
        if (library.load()) library.exec();
    };

    // The chosen phrase outlives each picker: a cancelled one leaves the earlier choice.
    auto strDct = std::make_shared<QString>();
    hooks.PickPhrase = [strDct](QWidget* parent) -> std::optional<QString> {
        if (!frmInsD::SelDct(windowDeps(), *strDct, parent)) return std::nullopt;
        return *strDct;
    };

    PhrasePage::Deps deps{windowDeps()};
    deps.sendPhrase = [&hooks](const QString& phrase) {
        SendWindowRequest request;
        request.callingControl = QStringLiteral("lvwDB");
        request.phrase = phrase;
        hooks.ShowSendWindow(request);
    };
    deps.showListMenu = [owner](const QPoint& pos, QWidget* over) {
        if (owner) owner->showContextMenu(403, pos, over);
    };
    auto* page = new PhrasePage(std::move(deps));
    window.setPageWidget(MainController::kPhrasePage, page);
    QPointer<PhrasePage> p(page);
    auto on = [p](void (PhrasePage::*f)()) {
        return [p, f] {
            if (p) (p.data()->*f)();
        };
    };
    hooks.LoadPhrasePage = [p] {
        if (p) p->load();
    };
    hooks.ReleasePhrasePage = on(&PhrasePage::release);
    hooks.mnuAddDL = on(&PhrasePage::mnuAddDL);
    hooks.mnuEidtDL = on(&PhrasePage::mnuEidtDL);
    hooks.mnuDelDL = on(&PhrasePage::mnuDelDL);
    hooks.mnuUpDL = on(&PhrasePage::mnuUpDL);
    hooks.mnuDownDL = on(&PhrasePage::mnuDownDL);
    hooks.mnuAddDD = on(&PhrasePage::mnuAddDD);
    hooks.mnuEditDD = on(&PhrasePage::mnuEditDD);
    hooks.mnuDelDD = on(&PhrasePage::mnuDelDD);
    hooks.mnuDSm = on(&PhrasePage::mnuDSm);
}

}  // namespace tavo
