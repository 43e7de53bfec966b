/*
 * Builds the account window from an AccountGridModel it owns and an AccountController that loads
 * and changes accounts. The controller gets the grid and a callback that opens the add-account
 * window. Detail labels are made once from AccountController::details() and refreshed whenever
 * detailsChanged fires. Clicks on the quota link column are caught by an event filter on the
 * table's viewport. The filter hit-tests the link text, keeps the hovered row in the model and
 * opens the quota window for the clicked row.
 */
#include "client/accounts/frmZh.h"

#include "client/accounts/AccountController.h"
#include "client/accounts/AccountGridModel.h"
#include "client/accounts/LinkDelegate.h"
#include "client/accounts/frmAddUser.h"
#include "client/accounts/frmAssign.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tavo {

frmZh::frmZh(AccountWindowDeps deps, QWidget* parent)
    : QDialog(parent), m_deps(std::move(deps)), m_grid(std::make_unique<AccountGridModel>()) {
    setObjectName(QStringLiteral("frmZh"));
    setWindowTitle(QStringLiteral("帐户管理"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setStyleSheet(QStringLiteral("QDialog#frmZh { background: #BFDBFF; }"));

    // m_deps already holds the moved dependencies, so the controller must read them from m_deps,
    // not from the moved-from parameter.
    AccountController::Deps cdeps{m_deps.prompter, m_deps.service, *m_grid, m_deps.isOnline,
                                  [this] { return openAddUser(); }};
    m_controller = std::make_unique<AccountController>(std::move(cdeps));

    auto* details = new QGridLayout;
    details->setHorizontalSpacing(24);
    int left = 0, right = 2;
    for (const AccountController::Detail& d : AccountController::details()) {
        auto* label = new QLabel(d.title, this);
        label->setObjectName(QStringLiteral("lblTil%1").arg(d.index));
        // Labels are keyed by the detail's index, which showDetails later passes to detailCaption.
        lblTil.insert(d.index, label);
        // The first five stand on the left; the account and its counts on the right, from the third line.
        if (d.index == 28 || d.index == 26 || d.index == 27)
            details->addWidget(label, right++, 1);
        else
            details->addWidget(label, left++, 0);
    }

    vfgUser = new QTableView(this);
    vfgUser->setObjectName(QStringLiteral("vfgUser"));
    vfgUser->setAccessibleName(QStringLiteral("帐户"));
    vfgUser->setModel(m_grid.get());
    vfgUser->setItemDelegate(new LinkDelegate(false, vfgUser));
    vfgUser->setItemDelegateForColumn(AccountGridModel::ColLink, new LinkDelegate(true, vfgUser));
    // The grid is read-only and selects one whole row, so the current row stands for one account.
    vfgUser->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vfgUser->setSelectionBehavior(QAbstractItemView::SelectRows);
    vfgUser->setSelectionMode(QAbstractItemView::SingleSelection);
    vfgUser->verticalHeader()->hide();
    vfgUser->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    vfgUser->horizontalHeader()->setHighlightSections(false);
    vfgUser->setColumnWidth(0, 106);
    vfgUser->setColumnWidth(1, 170);
    vfgUser->setColumnWidth(2, 68);
    vfgUser->setColumnWidth(3, 68);
    vfgUser->setMinimumSize(432, 176);
    // Mouse tracking makes the viewport send MouseMove without a pressed button, which the hover
    // handling in eventFilter needs.
    vfgUser->setMouseTracking(true);
    vfgUser->viewport()->installEventFilter(this);
    vfgUser->setStyleSheet(QStringLiteral(
        "QTableView { outline: 0; selection-background-color: rgb(215,234,251); selection-color: black; }"
        "QHeaderView::section { background: #BFDBFF; border: 1px solid #9AB; }"));

    xbClsPsw = new QPushButton(QStringLiteral("恢复初始密码"), this);
    xbAddUser = new QPushButton(QStringLiteral("添加子帐户"), this);
    xbDelUser = new QPushButton(QStringLiteral("删除子帐户"), this);
    xbExit = new QPushButton(QStringLiteral("退出"), this);
    xbClsPsw->setObjectName(QStringLiteral("xbClsPsw"));
    xbAddUser->setObjectName(QStringLiteral("xbAddUser"));
    xbDelUser->setObjectName(QStringLiteral("xbDelUser"));
    xbExit->setObjectName(QStringLiteral("xbExit"));
    // With no auto-default button, Enter pressed in the grid presses none of them.
    for (QPushButton* b : {xbClsPsw, xbAddUser, xbDelUser, xbExit}) b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {xbClsPsw, xbAddUser, xbDelUser, xbExit}) buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(details);
    layout->addWidget(vfgUser);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_controller.get(), &AccountController::detailsChanged, this, &frmZh::showDetails);
    // When no row is current, resetPassword receives -1. Focus returns to the grid whatever the
    // result.
    connect(xbClsPsw, &QPushButton::clicked, this, [this] {
        m_controller->resetPassword(currentRow());
        vfgUser->setFocus();
    });
    connect(xbAddUser, &QPushButton::clicked, this, [this] { m_controller->addAccount(); });
    connect(xbDelUser, &QPushButton::clicked, this, [this] {
        if (m_controller->deleteAccount(currentRow())) vfgUser->setFocus();
    });
    connect(xbExit, &QPushButton::clicked, this, &QDialog::reject);
}

frmZh::~frmZh() = default;

bool frmZh::loadForShow() {
    return m_controller->open();
}

void frmZh::MeShow() {
    if (loadForShow()) exec();
}

int frmZh::currentRow() const {
    const QModelIndex i = vfgUser->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void frmZh::showDetails() {
    for (auto it = lblTil.cbegin(); it != lblTil.cend(); ++it)
        it.value()->setText(m_controller->detailCaption(it.key()));
}

// The exists callback looks the name up in the grid, so the add window can refuse a name the list
// already shows. The window's result goes back to the controller.
QString frmZh::openAddUser() {
    frmAddUser window(
        m_deps, [this](const QString& name) { return m_grid->rowOf(name) >= 0; }, this);
    return window.MeShow();
}

void frmZh::openAssign(int row) {
    // Shown without an owner, as the quota window always was.
    frmAssign window(m_deps, *m_grid, nullptr);
    window.MeShow(row);
}

// A point counts as on the link only when its cell is in ColLink, the grid reports a link for that
// row, and the point lies inside the text rectangle LinkDelegate computes from the cell, its text
// and the table font. Blank space in the same cell gives -1.
int frmZh::linkRowAt(const QPoint& pos) const {
    const QModelIndex index = vfgUser->indexAt(pos);
    if (!index.isValid() || index.column() != AccountGridModel::ColLink || !m_grid->hasLink(index.row())) return -1;
    QFont font = vfgUser->font();
    const QRect text = LinkDelegate::textRect(vfgUser->visualRect(index), index.data().toString(), font);
    return text.contains(pos) ? index.row() : -1;
}

bool frmZh::eventFilter(QObject* watched, QEvent* event) {
    if (watched == vfgUser->viewport()) {
        // Each move recomputes the hovered link row in the model, and the hand cursor shows only
        // over link text.
        if (event->type() == QEvent::MouseMove) {
            const int row = linkRowAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            m_grid->setHoverRow(row);
            vfgUser->viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        } else if (event->type() == QEvent::Leave) {
            m_grid->setHoverRow(-1);
            vfgUser->viewport()->unsetCursor();
        } else if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const int row = linkRowAt(mouse->position().toPoint());
            // Only a left press on link text is consumed. The row becomes current first, so
            // buttons that use currentRow act on it, and then the quota window opens modally.
            // Other presses fall through to normal selection.
            if (mouse->button() == Qt::LeftButton && row >= 0) {
                vfgUser->setCurrentIndex(m_grid->index(row, 0));
                openAssign(row);
                return true;
            }
        }
    }
    // Events for other objects, and viewport events not consumed above, go on to the base class
    // filter.
    return QDialog::eventFilter(watched, event);
}

}  // namespace tavo
