/*
 * Lets the user pick message recipients. frmSel builds the tree, the two lists and the check-all
 * box, and passes each click to a CardSelection that works on those widgets by reference. open
 * loads the directories into the tree. Choosing a node fills the candidate list with that
 * directory's subscribed cards, add copies the ticked ones into the chosen list, and OK turns the
 * chosen list into key and text pairs. Numbers of barred cards in directories added whole are
 * collected along the way and reported once at OK.
 */
#include "client/addressbook/CardSelection.h"

#include "client/common/HandlerError.h"

#include "client/common/ErrLog.h"
#include "client/common/TextHelpers.h"
#include "client/widgets/CataLog.h"
#include "client/widgets/KeyedTree.h"
#include "client/widgets/ListHelpers.h"
#include "client/widgets/ListModels.h"
#include "client/widgets/ListModelsView.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tavo {

// Only references are kept, so the tree and both models must outlive this object; frmSel creates
// them before it.
CardSelection::CardSelection(Deps deps, KeyedTree& tree, ListModel& candidates, ListModel& chosen)
    : m_deps(std::move(deps)), m_tree(tree), m_candidates(candidates), m_chosen(chosen) {}

CardSelection::~CardSelection() = default;

// Fails when there is no store or when the directory set cannot be read, logging the error under
// the form and routine names. Making the first top-level item current makes the tree emit
// currentItemChanged, so frmSel's handler runs showDirectory for it.
bool CardSelection::open() {
    if (!m_deps.store) return false;
    m_dirs = m_deps.store->GetRs(QStringLiteral("CataLog"));
    if (!m_dirs) {
        logHandlerError(QStringLiteral("frmSel"), QStringLiteral("SelCard"), 0, m_deps.store->lastError());
        return false;
    }
    m_catalog = std::make_unique<CataLog>(CataLog::Deps{m_deps.prompter});
    // The tree is keyed by GpID and captioned by Name; showDirectory later maps a node key back to
    // a GpID.
    m_catalog->LoadCL(&m_tree, *m_dirs, QStringLiteral("GpID"), QStringLiteral("Name"));
    m_tree.setCurrentItem(m_tree.topLevelItem(0));
    return true;
}

// Every 'K' is removed from the key, so "12K" looks up GpID "12". The method returns with the
// candidates and the barred set untouched when the code is empty, when no directory matches or
// when the card read fails.
void CardSelection::showDirectory(const QString& nodeKey) {
    if (!m_dirs || m_dirs->isEmpty()) return;
    QString code = nodeKey;
    code.remove(QLatin1Char('K'));
    // The search runs on a clone rather than on m_dirs.
    Recordset all = m_dirs->clone();
    if (code.isEmpty() || !all.findFirst(Predicate::equal(QStringLiteral("GpID"), code))) return;
    // Cards are fetched by the directory record's ID field, not by its GpID.
    RecordsetPtr cards = m_deps.store->GetRs(QStringLiteral("CardData"), all.text(u"ID"));
    if (!cards) {
        logHandlerError(QStringLiteral("frmSel"), QStringLiteral("tvwCL_NodeClick"), 0, m_deps.store->lastError());
        return;
    }
    cards->setSort(QStringLiteral("Name"));
    const int nameF = cards->fieldIndex(u"Name"), phoneF = cards->fieldIndex(u"CellPhone"),
              stateF = cards->fieldIndex(u"State");
    QVector<ListItem> items;
    // The set is reset only once the cards have been read, so it always belongs to the list being
    // shown.
    m_barredHere.clear();
    for (qsizetype i = 0, n = cards->recordCount(); i < n; ++i) {
        // Only subscribed cards may receive messages.
        if (cards->isNullAt(i, stateF)) continue;
        // A nonzero State bars the card: its number is remembered for add's passed-over count but
        // is not listed. A barred card with no number is dropped without a trace, as is a card
        // whose State is null.
        if (cards->valueAt(i, stateF).toLongLong() != 0) {
            if (const QString phone = cards->textAt(i, phoneF); !phone.isEmpty()) m_barredHere.insert(phone);
            continue;
        }
        const QString phone = cards->textAt(i, phoneF), name = cards->textAt(i, nameF);
        ListItem item;
        // The key is the number plus 'K', and the text falls back to the number when the name is
        // empty: number "555" with no name gives key "555K" and text "555".
        item.key = phone + QLatin1Char('K');
        item.text = name.isEmpty() ? phone : name;
        item.tag = phone;
        item.icon = 2;
        items.append(item);
    }
    m_candidates.clearItems();
    m_candidates.appendItems(items);
    m_candidates.clearSelection();
}

// Returns the box's new state. With no candidates it warns and returns false, so the handler
// unticks the box even when the user ticked it; otherwise every row takes the requested state.
bool CardSelection::checkAll(bool ticked) {
    if (m_candidates.count() == 0) {
        m_deps.prompter.warn(QStringLiteral("当前目录没有可选接收者"));
        return false;
    }
    for (int i = 0; i < m_candidates.count(); ++i) m_candidates.setChecked(i, ticked);
    return ticked;
}

void CardSelection::add() {
    bool any = false;
    // Stops at the first ticked row; when nothing is ticked it warns and copies nothing.
    for (int i = 0; i < m_candidates.count() && !any; ++i) any = m_candidates.item(i).checked;
    if (!any) {
        m_deps.prompter.warn(QStringLiteral("请先选择要添加的接收者"));
        return;
    }
    // The whole directory was taken: its cards that may not receive messages were left out.
    bool all = true;
    // The directory's barred numbers join m_passedOver only when every candidate is ticked; since
    // it is a set, a number seen in two directories is counted once.
    for (int i = 0; i < m_candidates.count() && all; ++i) all = m_candidates.item(i).checked;
    if (all) m_passedOver.unite(m_barredHere);
    CopyCheckedItems(&m_candidates, &m_chosen);
}

void CardSelection::remove() {
    // Works on the rows selected in the chosen list, which can be several at once.
    if (m_chosen.selectedRows().isEmpty()) {
        m_deps.prompter.warn(QStringLiteral("请先选择要删除的接收者"));
        return;
    }
    RemoveSelectedItems(&m_chosen);
}

void CardSelection::clear() {
    // Enter on the question keeps what the user picked.
    if (m_deps.prompter.confirmRemoval(QStringLiteral("您确定要清空当前已添加的接收者吗？"))) ClearListItems(&m_chosen);
}

std::optional<CardSelEntries> CardSelection::confirm() const {
    // An empty list yields no value, which xpOk_Click treats as a cancel.
    if (m_chosen.count() == 0) return std::nullopt;
    CardSelEntries out;
    for (int i = 0; i < m_chosen.count(); ++i) out.append({m_chosen.item(i).key, m_chosen.item(i).text});
    return out;
}

// ==== The window =================================================================================

frmSel::frmSel(CardSelection::Deps deps, QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmSel"));
    setWindowTitle(QStringLiteral("选择短信接收者"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    m_tree = new KeyedTree(this);
    m_tree->setObjectName(QStringLiteral("tvwCL"));
    m_tree->setAccessibleName(QStringLiteral("名片目录"));
    QStyle* style = QApplication::style();
    // Three images are given to the tree, in this order.
    m_tree->setImages({style->standardIcon(QStyle::SP_DirHomeIcon), style->standardIcon(QStyle::SP_DirOpenIcon),
                       style->standardIcon(QStyle::SP_DirClosedIcon)});
    m_candidates = new ListModel(this);
    m_candidates->addColumn(QStringLiteral("Name"), QStringLiteral("名称"), 2400);
    m_candidates->setCheckboxes(true);
    m_chosen = new ListModel(this);
    m_chosen->addColumn(QStringLiteral("Name"), QStringLiteral("名称"), 2400);
    m_candidateView = new ListView(this);
    m_candidateView->setObjectName(QStringLiteral("lvwCB"));
    m_candidateView->setAccessibleName(QStringLiteral("待添加"));
    m_candidateView->setListModel(m_candidates);
    m_chosenView = new ListView(this);
    m_chosenView->setObjectName(QStringLiteral("lvwDes"));
    m_chosenView->setAccessibleName(QStringLiteral("已添加"));
    m_chosenView->setListModel(m_chosen);
    // Only the chosen list allows multi-row selection, which remove acts on; candidates are picked
    // by their ticks instead.
    m_chosenView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_all = new QCheckBox(QStringLiteral("全选 "), this);
    m_all->setObjectName(QStringLiteral("chkAll"));
    // Created last because it binds to the tree and both models by reference.
    m_selection = std::make_unique<CardSelection>(std::move(deps), *m_tree, *m_candidates, *m_chosen);

    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    auto* add = button("xpAdd", QStringLiteral("添加—>"));
    auto* del = button("xpDel", QStringLiteral("删除<—"));
    auto* cls = button("xpCls", QStringLiteral("清空<<—"));
    auto* ok = button("xpOk", QStringLiteral("确定"));
    auto* cancel = button("xpCancel", QStringLiteral("取消"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("待添加：(鼠标双击添加)"), this), 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("已添加：(鼠标双击删除)"), this), 0, 3);
    grid->addWidget(m_tree, 1, 0, 2, 1);
    grid->addWidget(m_all, 1, 1);
    grid->addWidget(m_candidateView, 2, 1);
    auto* middle = new QVBoxLayout;
    middle->addWidget(add);
    middle->addWidget(del);
    middle->addWidget(cls);
    middle->addStretch(1);
    middle->addWidget(ok);
    middle->addWidget(cancel);
    grid->addLayout(middle, 1, 2, 2, 1);
    grid->addWidget(m_chosenView, 1, 3, 2, 1);
    resize(540, 297);

    // currentItemChanged can pass a null item, for example when the tree is cleared, hence the
    // check.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now) {
        if (now) m_selection->showDirectory(KeyedTree::key(now));
    });
    // Clicking the node that is already current raises no currentItemChanged; this handler reloads
    // its directory anyway.
    connect(m_tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* node) { m_selection->showDirectory(KeyedTree::key(node)); });
    connect(m_all, &QCheckBox::clicked, this, [this](bool on) {
        // The box shows what checkAll returned, not the click itself, so an empty directory leaves
        // it unticked.
        m_all->setChecked(m_selection->checkAll(on));
        m_candidateView->setFocus();
    });
    connect(add, &QPushButton::clicked, this, [this] {
        m_selection->add();
        // The box is unticked after every add, whether or not anything was copied.
        m_all->setChecked(false);
    });
    connect(del, &QPushButton::clicked, this, [this] { m_selection->remove(); });
    connect(m_chosenView, &QAbstractItemView::doubleClicked, this, [this] { m_selection->remove(); });
    connect(cls, &QPushButton::clicked, this, [this] { m_selection->clear(); });
    connect(ok, &QPushButton::clicked, this, &frmSel::xpOk_Click);
    connect(cancel, &QPushButton::clicked, this, &frmSel::reject);
}

frmSel::~frmSel() = default;

// The result is taken first. The passed-over count is shown only when there are recipients; then
// the window accepts, or rejects when the chosen list is empty.
void frmSel::xpOk_Click() {
    m_result = m_selection->confirm();
    if (m_result && m_selection->passedOver() > 0)
        m_selection->deps().prompter.message(PassedOverNumbersText(m_selection->passedOver()), kProgramTitle,
                                             MsgIcon::None, MsgButtons::Ok);
    if (m_result)
        accept();
    else
        reject();
}

// The window lives on the stack. open runs before exec, so a failed read returns false without
// showing anything. dctSel is written only when OK produced recipients.
bool frmSel::SelCard(CardSelection::Deps deps, CardSelEntries& dctSel, QWidget* owner) {
    frmSel window(std::move(deps), owner);
    if (!window.selection().open()) return false;
    window.exec();
    if (!window.result()) return false;
    dctSel = *window.result();
    return true;
}

}  // namespace tavo
