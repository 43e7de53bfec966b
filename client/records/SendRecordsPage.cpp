/*
 * Builds the send-records tab as a horizontal splitter. The left pane holds the "show all" check
 * box, the batch list and the two clear buttons. The right pane holds the detail label, the detail
 * list and the resend and delete-detail buttons. The check box, the buttons and batch-list clicks
 * call straight into the shared SendRecordLists, whose signals set the label text, the detail
 * list's visibility, the focus and the scroll position here. After each splitter drag and each
 * resize, keepPaneWidth holds the left pane at a minimum width. A right-button release over the
 * batch list becomes batchMenuRequested with a global position.
 */
#include "client/records/SendRecordsPage.h"

#include "client/records/SendRecordLists.h"
#include "client/widgets/ListModelsView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace tavo {

namespace {
// Layout sizes are written in twips and divided by this to get pixels, e.g. 3090 twips / 15 = 206
// pixels.
constexpr int kTwipsPerPixel = 15;
}

SendRecordsPage::SendRecordsPage(SendRecordLists& lists, ListView* main, ListView* sub, QWidget* parent)
    : QWidget(parent), lvwMain(main), lvwSub(sub), m_lists(lists) {
    setObjectName(QStringLiteral("elSendRec_page"));
    // These widgets are created without a parent and become children of the page once their
    // layouts are installed on the pane widgets.
    chkAll = new QCheckBox(QStringLiteral("显示所有记录"));
    chkAll->setObjectName(QStringLiteral("chkAll"));
    chkQef = new QCheckBox(QStringLiteral("记录查询"), this);  // hidden, never laid out: the page owns it
    chkQef->setObjectName(QStringLiteral("chkQef"));
    chkQef->hide();
    xpClsAll = new QPushButton(QStringLiteral("清除所有"));
    xpClsAll->setObjectName(QStringLiteral("xpClsAll"));
    xpClsRec = new QPushButton(QStringLiteral("删除记录"));
    xpClsRec->setObjectName(QStringLiteral("xpClsRec"));
    // Starts with the lists' current detail text; later changes arrive through detailLabelChanged,
    // and plain text keeps the data from being read as rich text.
    lblMx = new QLabel(lists.detailLabel());
    lblMx->setObjectName(QStringLiteral("lblMx"));
    lblMx->setTextFormat(Qt::PlainText);
    xpReSend = new QPushButton(QStringLiteral("短信重发"));
    xpReSend->setObjectName(QStringLiteral("xpReSend"));
    xpDelSend = new QPushButton(QStringLiteral("删除明细"));
    xpDelSend->setObjectName(QStringLiteral("xpDelSend"));

    // The batch list allows one selected row at a time, while the detail list lets several rows be
    // selected with Shift or Ctrl.
    lvwMain->setSelectionMode(QAbstractItemView::SingleSelection);
    // The date column stays in sight whichever column of a batch is clicked.
    lvwMain->setScrollsSideways(false);
    lvwSub->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(chkAll);
    leftLayout->addWidget(lvwMain, 1);
    auto* leftButtons = new QHBoxLayout;
    leftButtons->addWidget(xpClsAll);
    leftButtons->addWidget(xpClsRec);
    leftButtons->addStretch();
    leftLayout->addLayout(leftButtons);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(lblMx);
    rightLayout->addWidget(lvwSub, 1);
    auto* rightButtons = new QHBoxLayout;
    rightButtons->addStretch();
    rightButtons->addWidget(xpReSend);
    rightButtons->addWidget(xpDelSend);
    rightLayout->addLayout(rightButtons);

    elSendRec = new QSplitter(Qt::Horizontal);
    elSendRec->setObjectName(QStringLiteral("elSendRec"));
    elSendRec->addWidget(left);
    elSendRec->addWidget(right);
    // No pane can be dragged down to zero width; keepPaneWidth then enforces the larger minimum.
    elSendRec->setChildrenCollapsible(false);
    // Extra width gained on a resize goes to the detail pane, not the batch pane.
    elSendRec->setStretchFactor(1, 1);
    // Initial widths of 3090 / 15 = 206 and 6000 / 15 = 400 pixels.
    elSendRec->setSizes({3090 / kTwipsPerPixel, 6000 / kTwipsPerPixel});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(elSendRec);
    // The lists belong to the caller and are shown explicitly here, whatever visibility they had
    // before they were placed in the page.
    lvwMain->show();
    lvwSub->show();

    // A drag that leaves the batch pane too narrow is undone right after it.
    connect(elSendRec, &QSplitter::splitterMoved, this, [this] { keepPaneWidth(); });
    connect(chkAll, &QCheckBox::clicked, &m_lists, &SendRecordLists::chkAll_Click);
    connect(xpClsAll, &QPushButton::clicked, &m_lists, &SendRecordLists::xpClsAll_Click);
    connect(xpClsRec, &QPushButton::clicked, &m_lists, &SendRecordLists::xpClsRec_Click);
    connect(xpDelSend, &QPushButton::clicked, &m_lists, &SendRecordLists::xpDelSend_Click);
    // A click on the row that is already selected changes no selection, so only the clicked signal
    // reports it; selectionChanged covers keyboard moves.
    connect(lvwMain, &QAbstractItemView::clicked, &m_lists, [this] { m_lists.lvwMain_ItemClick(); });
    connect(lvwMain->selectionModel(), &QItemSelectionModel::selectionChanged, &m_lists,
            [this] { m_lists.lvwMain_ItemClick(); });
    connect(&m_lists, &SendRecordLists::detailLabelChanged, lblMx, &QLabel::setText);
    connect(&m_lists, &SendRecordLists::detailListVisible, lvwSub, &QWidget::setVisible);
    connect(&m_lists, &SendRecordLists::focusBatches, lvwMain, [this] { lvwMain->setFocus(); });
    // After a reload, the batch list returns to its first row and its leftmost column.
    connect(&m_lists, &SendRecordLists::batchesReloaded, lvwMain, [this] {
        lvwMain->scrollToTop();
        lvwMain->horizontalScrollBar()->setValue(0);  // the date column is the first
    });
    // Mouse events arrive at the view's viewport, not at the view itself, so the filter goes
    // there.
    lvwMain->viewport()->installEventFilter(this);
}

bool SendRecordsPage::eventFilter(QObject* watched, QEvent* event) {
    // Only the release of the right button counts; the press and every other event pass on
    // unchanged.
    if (watched == lvwMain->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) emit batchMenuRequested(mouse->globalPosition().toPoint());
    }
    // The event is never consumed, so the list still handles the click itself.
    return QWidget::eventFilter(watched, event);
}

void SendRecordsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Re-run after the base resize, because a narrower page can squeeze the batch pane below its
    // minimum.
    keepPaneWidth();
}

void SendRecordsPage::keepPaneWidth() {
    QList<int> sizes = elSendRec->sizes();
    // Guards against a splitter with fewer than two panes.
    if (sizes.size() < 2) return;
    // The minimum is the width clampPaneWidth returns for 0, converted from twips to pixels.
    const int minimum = SendRecordLists::clampPaneWidth(0) / kTwipsPerPixel;
    if (sizes[0] >= minimum) return;
    // The total is kept, so the detail pane gives up what the batch pane gains: sizes 100,500 with
    // a minimum of 150 become 150,450; max(0, …) stops a negative width when the total is below
    // the minimum.
    const int total = sizes[0] + sizes[1];
    sizes[0] = minimum;
    sizes[1] = std::max(0, total - minimum);
    elSendRec->setSizes(sizes);
}

}  // namespace tavo
