#include "client/schedule/frmWarn.h"

#include "client/common/Session.h"
#include "client/widgets/SetTopMost.h"
#include "platform/gui/QtPrompter.h"
#include "platform/gui/WindowFrames.h"
#include "platform/gui/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace tavo {

namespace {

// 5745 x 3510 twips at 15 twips to the pixel.
constexpr int kWidth = 383;
constexpr int kHeight = 234;

QFrame* line(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

}  // namespace

frmWarn::frmWarn(RecordsetPtr recPlan, const QDateTime& opened, QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint),
      xbPre(new QPushButton(QStringLiteral("上一条"), this)),
      xpNext(new QPushButton(QStringLiteral("下一条"), this)),
      xbOk(new QPushButton(QStringLiteral("确定"), this)),
      lblState(new QLabel(QStringLiteral("当前记录已过期"), this)),
      lblPlan(new QLabel(this)),
      lblDate(new QLabel(this)),
      lblPosition(new QLabel(this)),
      lblCount(new QLabel(this)),
      m_pager(std::move(recPlan), opened) {
    setObjectName(QStringLiteral("frmWarn"));
    // A fixed tool window: a title and a close button, no minimise or maximise button.
    SetBoxFrame(this);
    setWindowTitle(QStringLiteral("任务提醒"));
    setFixedSize(kWidth, kHeight);
    // Its own labels only: a style sheet reaches every window below its widget too.
    setStyleSheet(
        QStringLiteral("QDialog#frmWarn { background: rgb(191,219,255); }"
                       "QDialog#frmWarn > QLabel { color: rgb(21,130,210); }"
                       "QDialog#frmWarn > QLabel#lblState { color: rgb(255,0,0); }"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(9);
    setFont(f);
    xbPre->setObjectName(QStringLiteral("xbPre"));
    xpNext->setObjectName(QStringLiteral("xpNext"));
    xbOk->setObjectName(QStringLiteral("xbOk"));
    lblState->setObjectName(QStringLiteral("lblState"));
    lblPlan->setObjectName(QStringLiteral("lblPlan"));
    lblDate->setObjectName(QStringLiteral("lblDate"));
    lblPosition->setObjectName(QStringLiteral("lblTil0"));
    lblCount->setObjectName(QStringLiteral("lblTil1"));
    lblPlan->setWordWrap(true);
    lblPlan->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont big = font();
    big.setPointSize(12);
    lblPlan->setFont(big);
    lblState->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(xbPre);
    top->addWidget(xpNext);
    top->addStretch(1);
    top->addWidget(lblState);
    auto* setTime = new QHBoxLayout;
    setTime->addWidget(new QLabel(QStringLiteral("当前提醒的设定时间为："), this));
    setTime->addWidget(lblDate);
    setTime->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblPosition);
    bottom->addSpacing(12);
    bottom->addWidget(lblCount);
    bottom->addStretch(1);
    bottom->addWidget(xbOk);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(line(this));
    layout->addWidget(lblPlan, 1);
    layout->addWidget(line(this));
    layout->addLayout(setTime);
    layout->addLayout(bottom);

    connect(xpNext, &QPushButton::clicked, this, [this] {
        m_pager.next();
        refresh();
    });
    connect(xbPre, &QPushButton::clicked, this, [this] {
        m_pager.previous();
        refresh();
    });
    connect(xbOk, &QPushButton::clicked, this, &QDialog::accept);
    refresh();
    gWarnShown = true;
}

frmWarn::~frmWarn() {
    gWarnShown = false;
}

void frmWarn::refresh() {
    lblCount->setText(m_pager.countText());
    lblPosition->setText(m_pager.positionText());
    lblPlan->setText(m_pager.content());
    lblDate->setText(m_pager.setTimeText());
    lblState->setVisible(m_pager.late());
    xbPre->setEnabled(m_pager.previousEnabled());
    xpNext->setEnabled(m_pager.nextEnabled());
}

void frmWarn::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool frmWarn::event(QEvent* event) {
    // A modal dialog the user opened after the pop-up takes the input: the pop-up must not
    // stay above it, hiding what is to be answered first. The native window's flag changes
    // in place (the widget's would make the window anew, showing it as the newest modal).
    QWindow* native = windowHandle();
    if (native && event->type() == QEvent::WindowBlocked && native->flags().testFlag(Qt::WindowStaysOnTopHint)) {
        m_topMostWhenFree = true;
        native->setFlag(Qt::WindowStaysOnTopHint, false);
        native->lower();
    } else if (native && event->type() == QEvent::WindowUnblocked && m_topMostWhenFree) {
        m_topMostWhenFree = false;
        native->setFlag(Qt::WindowStaysOnTopHint, true);
        native->raise();
    }
    return QDialog::event(event);
}

frmWarn* frmWarn::MeShow(QWidget* owner, const RecordsetPtr& recPlan, const QDateTime& opened,
                         std::function<void()> closed) {
    // The pop-up stacks on the window in front (a dialog the user has open stays answerable),
    // without being its child: the program may close that window first (the batch window when
    // its batch ends, the progress window when its work ends).
    QWidget* front = OpenBoxOwner(nullptr);
    auto* w = new frmWarn(recPlan, opened, nullptr);
    StackOver(w, front ? front : owner, StackKind::OpenBox);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowModality(Qt::WindowModal);
    QObject::connect(w, &QDialog::finished, w, [closed = std::move(closed)](int) {
        gWarnShown = false;
        if (closed) QTimer::singleShot(0, closed);
    });
    SetTopMost(w, true);
    w->show();
    return w;
}

}  // namespace tavo
