/*
 * Builds the bill window around a BillController and a BillPageLoader. The controller decides what
 * to fetch and hands each URL to the loader through the load callback in its Deps. When the loader
 * reports a page, the HTML goes into the text browser, screen readers are told the content was
 * replaced, and the controller learns which URL was reached. The controller also picks which stack
 * page shows and when the browser takes focus. The month picker and the query button only feed it
 * a date and a request.
 */
#include "client/accounts/frmZd.h"

#include "client/accounts/AccountDialogStyle.h"
#include "client/accounts/BillController.h"
#include "client/accounts/BillPageLoader.h"
#include "client/widgets/AccessibleNames.h"
#include "client/widgets/TextPageAccessible.h"

#include <QAccessible>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tavo {

frmZd::frmZd(IPrompter& prompter, const IClock& clock, std::function<bool()> isOnline, QWidget* parent)
    : QDialog(parent) {
    StyleAccountDialog(*this, QStringLiteral("frmZd"), QStringLiteral("帐单查询"));
    // The controller's load callback reads m_loader, so the loader is created first. It is
    // parented to the dialog and deleted with it.
    m_loader = new BillPageLoader(this);
    m_controller = std::make_unique<BillController>(
        BillController::Deps{prompter, clock, std::move(isOnline), [this](const QUrl& url) { m_loader->load(url); }});

    ctQef = new QStackedWidget(this);
    ctQef->setObjectName(QStringLiteral("ctQef"));
    // Stack index 0 is the white blank page and index 1 is the browser; the controller's
    // pageChanged selects between them by these indexes.
    auto* blank = new QWidget(ctQef);
    blank->setAutoFillBackground(true);
    blank->setStyleSheet(QStringLiteral("background: white;"));
    wbQef = new QTextBrowser(ctQef);
    // A reader moves through the bill by its paragraphs and its tables' rows and cells.
    TextPageAccessible::readAsPage(wbQef);
    wbQef->setObjectName(QStringLiteral("wbQef"));
    // Clicked links in the bill do not navigate the browser by themselves.
    wbQef->setOpenLinks(false);
    wbQef->setAccessibleName(QStringLiteral("帐单"));
    ctQef->addWidget(blank);
    ctQef->addWidget(wbQef);
    ctQef->setFixedSize(597, 313);

    dtZd = new QDateEdit(this);
    dtZd->setObjectName(QStringLiteral("dtZd"));
    dtZd->setDisplayFormat(QStringLiteral("yyyy-MM"));
    dtZd->setCalendarPopup(true);
    // The picker's range and starting month come from the controller, so a user cannot pick a
    // month outside what it allows.
    dtZd->setMinimumDate(BillController::earliestDate());
    dtZd->setMaximumDate(m_controller->latestDate());
    dtZd->setDate(m_controller->date());
    xbQef = new QPushButton(QStringLiteral("查询"), this);
    xbQef->setObjectName(QStringLiteral("xbQef"));
    xbQef->setDefault(true);
    xbCancel = new QPushButton(QStringLiteral("退出"), this);
    xbCancel->setObjectName(QStringLiteral("xbCancel"));

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(LabelFor(QStringLiteral("选择查询的月份："), dtZd, this));
    bottom->addWidget(dtZd);
    bottom->addSpacing(24);
    bottom->addWidget(xbQef);
    bottom->addSpacing(24);
    bottom->addWidget(xbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ctQef);
    layout->addWidget(line);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(dtZd, &QDateEdit::dateChanged, m_controller.get(), &BillController::setDate);
    connect(xbQef, &QPushButton::clicked, m_controller.get(), &BillController::query);
    connect(xbCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The HTML is set and the reorder event sent before navigationComplete, so the controller acts
    // on a browser that already holds the new page.
    connect(m_loader, &BillPageLoader::loaded, this, [this](const QUrl& reached, const QString& html) {
        wbQef->setHtml(html);
        QAccessibleEvent newPage(wbQef, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&newPage);
        m_controller->navigationComplete(reached);
    });
    connect(m_controller.get(), &BillController::pageChanged, ctQef, &QStackedWidget::setCurrentIndex);
    connect(m_controller.get(), &BillController::browserFocusRequested, this, [this] { wbQef->setFocus(); });
}

frmZd::~frmZd() = default;

}  // namespace tavo
