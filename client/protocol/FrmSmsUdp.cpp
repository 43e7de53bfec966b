/*
 * Shows the modal progress window of a UDP batch send and drives it from FrmSmsUdpEngine: the
 * engine's label and progress signals feed the label and bar, and its finished signal picks a box
 * by outcome and closes the dialog. The static SendUdp and SendCstUdp entries build a window over
 * an owner, and run starts the engine, entering exec only while the batch is under way. Three
 * process-wide hooks (default owner, config provider, prompter) are set through static setters and
 * read when a window is built, owned or finished. A static flag in run lets only one batch go at a
 * time.
 */
#include "client/protocol/FrmSmsUdp.h"

#include "client/protocol/frmMesg.h"
#include "client/shell/common/ErrLog.h"
#include "platform/core/Prompter.h"
#include "platform/gui/QtPrompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

namespace tavo {

namespace {

// A QPointer reads as null once its window is deleted, so ownerOr then falls through to the active
// window.
QPointer<QWidget> g_defaultOwner;
std::function<UdpConfig()> g_configProvider;
IPrompter* g_prompter = nullptr;

}  // namespace

void FrmSmsUdp::setDefaultOwner(QWidget* owner) {
    g_defaultOwner = owner;
}
void FrmSmsUdp::setConfigProvider(std::function<UdpConfig()> provider) {
    g_configProvider = std::move(provider);
}
void FrmSmsUdp::setPrompter(IPrompter* prompter) {
    g_prompter = prompter;
}

FrmSmsUdp::FrmSmsUdp(QWidget* owner) : QDialog(owner) {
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
    m_bar->setRange(0, 1000);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setGeometry(16, 46, 347, 20);

    // Read when each window is built, so a provider set later applies to the next batch.
    const UdpConfig config = g_configProvider ? g_configProvider() : UdpConfig::fromEnvironment();
    m_engine = new FrmSmsUdpEngine(config, {}, SystemClock::instance(), this);
    connect(m_engine, &FrmSmsUdpEngine::labelChanged, m_label, &QLabel::setText);
    connect(m_engine, &FrmSmsUdpEngine::progressChanged, m_bar, &QProgressBar::setValue);
    connect(m_engine, &FrmSmsUdpEngine::finished, this, &FrmSmsUdp::onFinished);
}

FrmSmsUdp::~FrmSmsUdp() = default;

void FrmSmsUdp::closeEvent(QCloseEvent* event) {
    // While the engine runs, a close request is dropped and the window stays up.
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

void FrmSmsUdp::onFinished(FrmSmsUdpEngine::Outcome outcome, const QString& message) {
    // Refused and Running show no box here; a time-out gets a warning box; every other outcome
    // shows its message through frmMesg.
    switch (outcome) {
        case FrmSmsUdpEngine::Outcome::Refused:
        case FrmSmsUdpEngine::Outcome::Running:
            break;
        case FrmSmsUdpEngine::Outcome::TimedOut: {
            // With no prompter set, the application's prompter shows the warning.
            IPrompter& prompter = g_prompter ? *g_prompter : appPrompter();
            prompter.message(message, kProgramTitle, MsgIcon::Warning);
            break;
        }
        default:
            frmMesg::Show(message, this);
            break;
    }
    // The dialog code follows the engine's result, not the outcome shown; run returns that same
    // result.
    done(m_engine->result() ? QDialog::Accepted : QDialog::Rejected);
}

bool FrmSmsUdp::run(const NormalBatch* normal, const CstBatch* custom) {
    // One batch at a time: a timer of the main window may try to send while the window is
    // up; that call is refused (the batch identifier and the sockets belong to the first).
    static bool running = false;
    if (running) {
        WriteErrorLog(QString::fromLatin1(normal ? "KWT-frmSmsUdp-SendUdp:" : "KWT-frmSmsUdp-SendCstUdp:") +
                      QStringLiteral("400 a batch is being sent already"));
        frmMesg::popBusyCursor();  // the caller pushed it for a window that does not come
        return false;
    }
    running = true;
    // Its destructor clears the flag on every way out of run below, so a later batch is not
    // refused for good.
    const struct Reset {
        ~Reset() { running = false; }
    } reset;

    const bool started = normal ? m_engine->startNormal(*normal) : m_engine->startCustom(*custom);
    // A batch that did not start, or ended during start, skips exec; the cursor is still popped
    // once either way.
    if (started && !m_engine->isFinished()) exec();
    frmMesg::popBusyCursor();
    return m_engine->result();
}

// The caller's window, else the default owner, else the active window, which can be null and
// leaves the dialog without a parent.
static QWidget* ownerOr(QWidget* frmName) {
    if (frmName) return frmName;
    if (g_defaultOwner) return g_defaultOwner;
    return QApplication::activeWindow();
}

bool FrmSmsUdp::SendUdp(const NormalBatch& batch, QWidget* frmName) {
    FrmSmsUdp window(ownerOr(frmName));
    return window.run(&batch, nullptr);
}

bool FrmSmsUdp::SendCstUdp(const CstBatch& batch, QWidget* frmName) {
    FrmSmsUdp window(ownerOr(frmName));
    return window.run(nullptr, &batch);
}

// Packs the parameters into one batch unchanged; the engine does any checking.
bool FrmSmsUdp::SendUdp(const QString& txtCt, const QString& Ct, const QString& Phones, qint16 SendT,
                        const QString& SendTime, const QList<SendListItem>& mylistview, QWidget* frmName) {
    NormalBatch batch;
    batch.txtCt = txtCt;
    batch.Ct = Ct;
    batch.Phones = Phones;
    batch.SendT = SendT;
    batch.SendTime = SendTime;
    batch.items = mylistview;
    return SendUdp(batch, frmName);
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
