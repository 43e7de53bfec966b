/*
 * Builds the two phrase dialogs: FrmRc, the editable library window with directory and phrase
 * buttons, and frmInsD, a picker that writes the chosen phrase into the caller's string. Each puts
 * a PhraseBrowser over a PhraseLibrary made by attachLibrary from a fresh store, so each dialog
 * reads and saves through its own data component. Callers construct a dialog, call load, and only
 * then exec; the library's dialogs open over the owner passed in.
 */
#include "client/catalog/PhraseWindows.h"

#include "client/catalog/PhraseBrowser.h"
#include "client/catalog/PhraseLibrary.h"
#include "client/catalog/frmAddD.h"
#include "client/widgets/KeyedTree.h"
#include "client/widgets/Scopes.h"
#include "client/widgets/frmAddCl.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

PhraseLibraryDeps phraseLibraryDeps(IPrompter& prompter, std::shared_ptr<DataSets> store,
                                    std::function<QWidget*()> owner) {
    PhraseLibrary::Deps d{prompter, std::move(store)};
    IPrompter* p = &prompter;
    // The prompter's address is kept because the lambda outlives this call; owner() is called each
    // time a dialog opens, so the parent is taken at that moment.
    d.askPhrase = [p, owner](const QString& initial, bool edit) {
        return edit ? frmAddD::EditD(*p, owner(), initial) : frmAddD::AddD(*p, owner());
    };
    d.askDirectoryName = [owner] { return frmAddCl::AddCL(owner()); };
    return d;
}

std::unique_ptr<PhraseLibrary> attachLibrary(PhraseBrowser* browser, const PhraseWindowDeps& deps, QWidget* owner) {
    auto library = std::make_unique<PhraseLibrary>(
        phraseLibraryDeps(deps.prompter, deps.makeStore ? deps.makeStore() : nullptr, [owner] { return owner; }),
        *browser->tree(), *browser->model());
    browser->setLibrary(library.get());
    return library;
}

// ==== FrmRc ======================================================================================

FrmRc::FrmRc(PhraseWindowDeps deps, QWidget* owner) : QDialog(owner), m_deps(std::move(deps)) {
    setObjectName(QStringLiteral("FrmRc"));
    setWindowTitle(QStringLiteral("日常用语"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    m_browser = new PhraseBrowser(this);
    m_library = attachLibrary(m_browser, m_deps, this);
    m_browser->tree()->setNodesEditable(true);
    // Unlike on the main window's page, a click on the already selected node also starts a rename.
    m_browser->tree()->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    m_browser->tree()->setEditVeto(
        [this](QTreeWidgetItem* node, const QString& text) { return m_library->renameDirectory(node, text); });

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("picDM"));
    auto* addDl = namedButton(bar, "xbAddDl", QStringLiteral("(+)目录"));
    auto* delDl = namedButton(bar, "xbDelDl", QStringLiteral("(-)目录"));
    auto* addD = namedButton(bar, "xbAddD", QStringLiteral("添加用语"));
    auto* editD = namedButton(bar, "xbEditD", QStringLiteral("修改用语"));
    auto* delD = namedButton(bar, "xbDelD", QStringLiteral("删除用语"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(addDl);
    row->addWidget(delDl);
    row->addStretch(1);
    row->addWidget(addD);
    row->addWidget(editD);
    row->addWidget(delD);
    connect(addDl, &QPushButton::clicked, this, [this] { m_library->addDirectory(); });
    connect(delDl, &QPushButton::clicked, this, [this] { m_library->deleteDirectory(); });
    connect(addD, &QPushButton::clicked, this, [this] { m_library->addPhrase(); });
    connect(editD, &QPushButton::clicked, this, [this] { m_library->editCurrent(); });
    connect(delD, &QPushButton::clicked, this, [this] {
        m_library->deletePhrases();
        // Focus goes back to the browser after the button, whether or not anything was deleted.
        m_browser->setFocus();
    });
    connect(m_browser, &PhraseBrowser::phraseDoubleClicked, this, [this](int r) { m_library->editAt(r); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addWidget(bar);
    resize(637, 401);
}

FrmRc::~FrmRc() {
    // Clears the browser's pointer before m_library goes, since child widgets are destroyed after
    // the members.
    m_browser->setLibrary(nullptr);
}

bool FrmRc::load() {
    return m_library->loadOrTell();
}

// ==== frmInsD ====================================================================================

frmInsD::frmInsD(PhraseWindowDeps deps, QString& strDct, QWidget* owner)
    : QDialog(owner), m_deps(std::move(deps)), m_strDct(strDct) {
    setObjectName(QStringLiteral("frmInsD"));
    setWindowTitle(QStringLiteral("从日常用语中插入短语"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    m_browser = new PhraseBrowser(this);
    m_library = attachLibrary(m_browser, m_deps, this);
    auto* ok = namedButton(this, "xpOK", QStringLiteral("插入"));
    auto* cancel = namedButton(this, "xpCancel", QStringLiteral("取消"));
    connect(ok, &QPushButton::clicked, this, &frmInsD::xpOK_Click);
    connect(cancel, &QPushButton::clicked, this, &frmInsD::reject);
    connect(m_browser, &PhraseBrowser::phraseDoubleClicked, this, &frmInsD::lvwDB_DblClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addLayout(buttons);
    resize(559, 311);
}

frmInsD::~frmInsD() {
    m_browser->setLibrary(nullptr);
}

bool frmInsD::load() {
    return m_library->loadOrTell();
}

void frmInsD::choose(const QString& text) {
    // m_strDct is the caller's string and is written only here, so a cancelled picker leaves it as
    // it was.
    m_strDct = text;
    m_chosen = true;
    accept();
}

void frmInsD::xpOK_Click() {
    // Needs a row that is both current and selected.
    const int row = m_library->currentSelectedRow();
    if (row < 0) {
        m_deps.prompter.warn(QStringLiteral("请先选择要插入的短语"));
        return;
    }
    choose(m_library->phraseAt(row));
}

void frmInsD::lvwDB_DblClick(int row) {
    // Row -1 arrives when the double-click was over empty space.
    if (row < 0) {
        m_deps.prompter.warn(QStringLiteral("请先选择要插入的短语"));
        return;
    }
    // A phrase of the root is taken as "插入" takes it.
    choose(m_library->phraseAt(row));
}

bool frmInsD::SelDct(PhraseWindowDeps deps, QString& strDct, QWidget* owner) {
    frmInsD picker(std::move(deps), strDct, owner);
    // If the store cannot be read, the warning is shown, the picker never opens and false is
    // returned.
    if (!picker.load()) return false;
    picker.exec();
    // choose is the only place m_chosen is set, so Cancel or closing the window gives false.
    return picker.chosen();
}

}  // namespace tavo
