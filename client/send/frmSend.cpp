#include "client/send/frmSend.h"

#include "client/send/ComposePage.h"
#include "client/widgets/UniformGridView.h"
#include "client/widgets/frmPbar.h"
#include "platform/gui/WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace tavo {

frmSend::frmSend(SendWindowController::Deps deps, QWidget* owner)
    // No parent widget: a child window is disabled with its parent, and the main window's
    // timers disable and enable it, which took this window's keyboard focus with it. The owner
    // is the window's transient parent instead (see open()), which keeps it above the owner and
    // makes the window modality block the owner alone.
    : QDialog(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_c(std::move(deps)),
      m_owner(owner) {
    setObjectName(QStringLiteral("frmSend"));
    m_c.setWindow(this);
    setWindowTitle(QStringLiteral("短信发送"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    // Goes with its owner, but never from under its own load or send: then once that has ended.
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] {
            if (m_c.busy())
                m_deleteAfterWork = true;
            else
                deleteLater();
        });
    // While a load or a send runs, the window's controls wait for it: a click that would
    // change the list, send it again or load more never lands inside that work.
    connect(&m_c, &SendWindowController::workStarted, this, [this] {
        m_focusBack = focusWidget();
        m_page->setEnabled(false);
    });
    connect(&m_c, &SendWindowController::workEnded, this, [this] {
        m_page->setEnabled(true);
        if (m_focusBack && m_focusBack->isEnabled()) m_focusBack->setFocus();
        m_focusBack.clear();
        if (m_deleteAfterWork) {
            deleteLater();
        } else if (m_closeAfterWork) {
            m_closeAfterWork = false;
            close();
        }
    });

    m_page = new ComposePage(m_c.compose(), this);
    m_page->setNumberPaste(false);
    m_page->ctCstCd->tabBar()->hide();
    m_page->xpSendView->hide();
    m_page->xpAddFileNum->hide();
    m_page->xpMpj->setText(QStringLiteral("从名片夹添加"));
    m_page->xpMpj->setObjectName(QStringLiteral("xpTAddCd"));
    m_page->xpTClsRe->setText(QStringLiteral("清空"));
    xpTInRev = new QPushButton(QStringLiteral("加载"), m_page);
    xpTInRev->setObjectName(QStringLiteral("xpTInRev"));
    m_page->numberRow->insertWidget(m_page->numberRow->indexOf(m_page->xpMpj) + 1, xpTInRev);
    // Laid out but never shown, as in the window's design.
    xpTRevPre = new QPushButton(QStringLiteral("发送预览"), m_page);
    xpTRevPre->setObjectName(QStringLiteral("xpTRevPre"));
    xpTRevPre->hide();
    // The keyboard goes through the window as it is laid out: the number row, the list, the
    // text, the options and 发送, then round to the number box again. The page's tab strip is
    // hidden here, so its tabs take no focus.
    m_page->ctCstCd->setFocusPolicy(Qt::NoFocus);
    QWidget* const order[] = {m_page->txtRev,   m_page->xpMpj,   xpTInRev,           m_page->xpTDelRe,
                              m_page->xpTClsRe, m_page->lvwTRev, m_page->txtTCt,     m_page->chkTIsb,
                              m_page->chkTTil,  m_page->chkTime, m_page->chkServer,  m_page->dtpSend,
                              m_page->dtpSendT, m_page->xpTInsD, m_page->xpSendView, m_page->xpTSend};
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    QWidget::setTabOrder(m_page->xpTSend, m_page->txtRev);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    resize(620, 520);

    connect(xpTInRev, &QPushButton::clicked, &m_c, &SendWindowController::xpTInRev_Click);
    connect(xpTRevPre, &QPushButton::clicked, this, [this] {
        if (m_preview && m_preview(this)) m_c.compose().xpTSend_Click();
    });
    connect(&m_c.compose(), &ComposeController::closeRequested, this, [this] {
        if (m_progressShown) frmPbar::unload();
        m_progressShown = false;
        close();
    });
    connect(&m_c, &SendWindowController::progressShown, this, [this](const QString& label, int max, int value) {
        frmPbar* bar = frmPbar::instance();
        bar->setText(label);
        bar->setMaximum(max);
        bar->setValue(value);
        bar->show();
        m_progressShown = true;
    });
    connect(&m_c, &SendWindowController::progressValue, this, [this](int v) {
        if (m_progressShown) frmPbar::instance()->setValue(v);
    });
    connect(&m_c, &SendWindowController::progressClosed, this, [this] {
        if (!m_progressShown) return;
        m_progressShown = false;
        frmPbar::unload();
    });
    connect(this, &QDialog::finished, this, &frmSend::release);
}

frmSend::~frmSend() {
    release();
}

void frmSend::open(const SendWindowRequest& request) {
    m_c.Form_Load(request);
    if (m_owner) {
        QWidget* ownerWindow = m_owner->window();
        ownerWindow->winId();  // both native windows exist before the link between them
        winId();
        if (QWindow* handle = windowHandle()) handle->setTransientParent(ownerWindow->windowHandle());
    }
    // Placed with the size it will show at (its controls may need more than the default).
    ensurePolished();
    if (layout()) layout()->activate();
    resize(size().expandedTo(minimumSizeHint()));
    centreOver(this, m_owner);
    show();
    raise();
    activateWindow();
}

void frmSend::closeEvent(QCloseEvent* event) {
    if (m_c.busy()) {
        // Asked to close during a load or a send: the window goes once the work has ended.
        m_closeAfterWork = true;
        event->ignore();
        return;
    }
    release();
    QDialog::closeEvent(event);
}

void frmSend::reject() {
    if (m_c.busy()) {
        m_closeAfterWork = true;
        return;
    }
    QDialog::reject();
}

void frmSend::release() {
    if (m_released) return;
    m_released = true;
    if (m_progressShown) frmPbar::unload();
    m_progressShown = false;
}

}  // namespace tavo
