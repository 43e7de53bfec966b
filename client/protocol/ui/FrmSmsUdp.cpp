#include "client/protocol/ui/FrmSmsUdp.h"

#include "client/common/HandlerError.h"
#include "client/common/WorkScope.h"

#include "client/common/ErrLog.h"
#include "client/protocol/ui/frmMesg.h"
#include "client/widgets/BusyCursor.h"
#include "platform/core/Prompter.h"
#include "platform/gui/QtPrompter.h"
#include "platform/gui/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

namespace tavo {

FrmSmsUdp::Deps FrmSmsUdp::appDeps() {
    return Deps{appPrompter(), {}};
}

FrmSmsUdp::FrmSmsUdp(QWidget* owner, const Deps& deps) : QDialog(owner), m_prompter(deps.prompter) {
    // No caption, no control box: only the batch's own end closes the window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral("QDialog { background-color: #BFDBFF; }"));
    setFixedSize(379, 87);

    m_label = new QLabel(kUdpSendingText, this);
    m_label->setObjectName(QStringLiteral("lblTil"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(9);
    m_label->setFont(f);
    m_label->setStyleSheet(QStringLiteral("color: #C00000;"));
    m_label->setGeometry(16, 14, 347, 22);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("pbProc"));
    m_bar->setAccessibleName(QStringLiteral("发送进度"));
    m_bar->setRange(0, 1000);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setGeometry(16, 46, 347, 20);

    const UdpConfig config = deps.config ? deps.config() : UdpConfig::fromEnvironment();
    m_engine = new SmsUdpEngine(config, {}, SystemClock::instance(), this);
    connect(m_engine, &SmsUdpEngine::labelChanged, m_label, &QLabel::setText);
    connect(m_engine, &SmsUdpEngine::progressChanged, m_bar, &QProgressBar::setValue);
    connect(m_engine, &SmsUdpEngine::finished, this, &FrmSmsUdp::onFinished);
}

FrmSmsUdp::~FrmSmsUdp() = default;

void FrmSmsUdp::closeEvent(QCloseEvent* event) {
    if (m_engine->isFinished()) {
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}

void FrmSmsUdp::reject() {
    // Esc does not end a batch that is under way.
    if (m_engine->isFinished()) QDialog::reject();
}

void FrmSmsUdp::onFinished(SmsUdpEngine::Outcome outcome, const QString& message) {
    switch (outcome) {
        case SmsUdpEngine::Outcome::Refused:
        case SmsUdpEngine::Outcome::Running:
            break;
        case SmsUdpEngine::Outcome::TimedOut: {
            m_prompter.message(message, kProgramTitle, MsgIcon::Warning);
            break;
        }
        default:
            frmMesg::Show(message, this);
            break;
    }
    done(m_engine->result() ? QDialog::Accepted : QDialog::Rejected);
}

bool FrmSmsUdp::run(const NormalBatch* normal, const CstBatch* custom) {
    // One batch at a time: a timer of the main window may try to send while the window is
    // up; that call is refused (the batch identifier and the sockets belong to the first).
    static bool running = false;
    if (running) {
        logHandlerError(QStringLiteral("frmSmsUdp"), normal ? QStringLiteral("SendUdp") : QStringLiteral("SendCstUdp"),
                        400, QStringLiteral("a batch is being sent already"));
        PopBusyCursor();  // the caller pushed it for a window that does not come
        return false;
    }
    running = true;
    const struct Reset {
        ~Reset() { running = false; }
    } reset;

    // When the batch and its result box are done, the keyboard goes back where it was.
    const FocusReturn focusBack;
    bool started = false;
    {
        // A long batch is made before this window shows, with turns between its runs: the
        // window it was sent from takes no input meanwhile, and a quit stops the making.
        const WorkScope making(parentWidget());
        started = normal ? m_engine->startNormal(*normal) : m_engine->startCustom(*custom);
    }
    // It waits modal to the main window (and its windows), never to the whole program: the tray
    // icon still brings the main window back with it.
    WaitOnMainWindow(this);
    if (started && !m_engine->isFinished()) exec();
    PopBusyCursor();
    return m_engine->result();
}

// A batch sent for no window is a window of the main window: the window in front may be one
// the program closes by itself (the progress window, a box), which would take the batch with it.
static QWidget* ownerOr(QWidget* frmName) {
    return frmName ? frmName : ProgramMainWindow();
}

bool FrmSmsUdp::SendUdp(const NormalBatch& batch, QWidget* frmName, const Deps& deps) {
    FrmSmsUdp window(ownerOr(frmName), deps);
    return window.run(&batch, nullptr);
}

bool FrmSmsUdp::SendCstUdp(const CstBatch& batch, QWidget* frmName, const Deps& deps) {
    FrmSmsUdp window(ownerOr(frmName), deps);
    return window.run(nullptr, &batch);
}

bool FrmSmsUdp::SendUdp(const NormalBatch& batch, QWidget* frmName) {
    return SendUdp(batch, frmName, appDeps());
}

bool FrmSmsUdp::SendCstUdp(const CstBatch& batch, QWidget* frmName) {
    return SendCstUdp(batch, frmName, appDeps());
}

bool FrmSmsUdp::SendUdp(const QString& txtCt, const QString& Ct, const QString& Phones, qint16 SendT,
                        const QString& SendTime, const QList<SendListItem>& mylistview, QWidget* frmName) {
    return SendUdp(txtCt, Ct, Phones, SendT, SendTime, mylistview, frmName, appDeps());
}

bool FrmSmsUdp::SendUdp(const QString& txtCt, const QString& Ct, const QString& Phones, qint16 SendT,
                        const QString& SendTime, const QList<SendListItem>& mylistview, QWidget* frmName,
                        const Deps& deps) {
    NormalBatch batch;
    batch.txtCt = txtCt;
    batch.Ct = Ct;
    batch.Phones = Phones;
    batch.SendT = SendT;
    batch.SendTime = SendTime;
    batch.items = mylistview;
    return SendUdp(batch, frmName, deps);
}

bool FrmSmsUdp::SendCstUdp(const QString& sCt, qint32 PhoneCount, qint16 SendT, const QString& SendTime,
                           const QList<CstRecipient>& rsSend, QWidget* frmName) {
    CstBatch batch;
    batch.sCt = sCt;
    batch.PhoneCount = PhoneCount;
    batch.SendT = SendT;
    batch.SendTime = SendTime;
    batch.rsSend = rsSend;
    return SendCstUdp(batch, frmName);
}

}  // namespace tavo
