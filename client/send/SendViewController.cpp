/*
 * Runs the preview window's logic. Form_Load sends a sealed keyword check through a fresh client
 * and starts two timers: a repeating one that adds loading dots and a single-shot one whose expiry
 * ends the wait. The reply handler stops both timers and stores the send mode and lengths in the
 * session globals. It then either shows the text whole or splits it into parts that Up and Down
 * page through. Every way out goes through closeRequested, and m_confirmed is true only when the
 * send button caused it.
 */
#include "client/send/SendViewController.h"

#include "client/common/Ansi.h"
#include "client/common/HandlerError.h"
#include "client/common/Session.h"
#include "client/common/TextHelpers.h"
#include "client/protocol/SplitSM2.h"
#include "client/protocol/Splitters.h"
#include "client/send/ComposeController.h"
#include "platform/core/Prompter.h"

namespace tavo {

namespace {

const QString kObject = QStringLiteral("frmSendView");

// The loading dots keep counting from one preview to the next.
int g_animation = 0;

}  // namespace

SendViewController::SendViewController(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {
    // Missing dependencies get their defaults here, so later calls need no null checks. Compose is
    // still tested where it is used.
    if (!m_deps.seal) m_deps.seal = [](const QString& t) { return QString::fromLatin1(SealRequest(t)); };
    if (!m_deps.makeClient) m_deps.makeClient = [] { return std::make_unique<HttpKeywordClient>(); };
    // While the single-shot keyword timer is active, a check is in flight; loading() and the reply
    // handler both rely on that.
    m_loadTimer.setInterval(1000);
    m_keywordTimer.setInterval(1000);
    m_keywordTimer.setSingleShot(true);
    connect(&m_loadTimer, &QTimer::timeout, this, &SendViewController::Tmrload_Timer);
    connect(&m_keywordTimer, &QTimer::timeout, this, &SendViewController::TmrKeyWord_Timer);
}

SendViewController::~SendViewController() {
    Form_Unload();
}

// For example, the text "hi" with the box ticked and the signature "abc" gives "hi【abc】". If the
// signature has separators, they are stripped first.
QString SendViewController::textToShow() const {
    const ComposeState s = m_deps.compose ? m_deps.compose() : ComposeState{};
    // The preview checks and shows the signature as it is sent.
    return s.signatureBox ? s.text + QStringLiteral("【") + StripSeparators(gSignature) + QStringLiteral("】") : s.text;
}

// The setters emit only on a real change, so views get no repeated signals.
void SendViewController::setScreen(const QString& s) {
    if (m_screen == s) return;
    m_screen = s;
    emit screenChanged(s);
}
void SendViewController::setPageLabel(const QString& s) {
    if (m_pageLabel == s) return;
    m_pageLabel = s;
    emit pageLabelChanged(s);
}
void SendViewController::setIndicatorVisible(bool v) {
    if (m_indicatorVisible == v) return;
    m_indicatorVisible = v;
    emit indicatorVisibleChanged(v);
}
void SendViewController::setSpinnerVisible(bool v) {
    if (m_spinnerVisible == v) return;
    m_spinnerVisible = v;
    emit spinnerVisibleChanged(v);
}
void SendViewController::setSpinnerEnabled(bool v) {
    if (m_spinnerEnabled == v) return;
    m_spinnerEnabled = v;
    emit spinnerEnabledChanged(v);
}

void SendViewController::stopTimers() {
    m_loadTimer.stop();
    m_keywordTimer.stop();
}

void SendViewController::Form_Load() {
    try {
        const ComposeState s = m_deps.compose ? m_deps.compose() : ComposeState{};
        // An empty text needs no check: the screen clears and no timer starts, so loading() stays
        // false.
        if (s.text.isEmpty()) {
            setSpinnerVisible(false);
            setScreen(QString());
            return;
        }
        m_client = m_deps.makeClient();
        connect(m_client.get(), &IKeywordClient::RevStateFinish, this, &SendViewController::xmlKeyWord_RevStateFinish);
        const QString SmCt = textToShow();
        m_client->chkHttpKeyWord(keywordCheckUrl(gServerUrl), m_deps.seal(keywordCheckRequest(gUsID, gAccount, SmCt)));
        m_loadTimer.start();
        m_keywordTimer.start();
    } catch (const std::exception& e) {
        logHandlerError(kObject, QStringLiteral("Form_Load"), e);
    }
}

// At counts 0 to 5 a dot is added. At 6 the text resets and the counter ends at 1, so later cycles
// add five dots between resets.
void SendViewController::Tmrload_Timer() {
    if (g_animation <= 5) {
        setScreen(m_screen + QLatin1Char('.'));
    } else {
        setScreen(kPreviewLoadingText);
        g_animation = 0;
    }
    ++g_animation;
}

// This runs only when no reply stopped the timer first. It closes the window unconfirmed.
void SendViewController::TmrKeyWord_Timer() {
    stopTimers();
    m_deps.prompter.message(kCheckTimeoutText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
    m_confirmed = false;
    emit closeRequested();
}

void SendViewController::xmlKeyWord_RevStateFinish(const QString& recState) {
    // A reply that arrives after the timeout, or with no check in flight, is ignored. Because the
    // timers stop before parsing, every branch below leaves the screen as it stands.
    if (!m_keywordTimer.isActive()) return;
    stopTimers();
    try {
        const QStringList fields = recState.split(QLatin1Char(':'));
        // split always yields at least one field, so an empty reply falls to the unknown-reply
        // branch.
        if (fields.first() == QLatin1String("OK")) {
            if (fields.size() < 4) {
                m_deps.prompter.message(kPreviewFewFieldsText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
                return;
            }
            if (fields[1].isEmpty() || !IsAllDigits(fields[1])) {
                m_deps.prompter.message(kPreviewBadModeText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
                return;
            }
            // The preview needs no stock; the lengths are kept as the service gave them.
            const KeywordReply reply = parseOkReply(fields, /*withStock=*/false);
            gSendMode = reply.sendMode;
            gWordNum = reply.wordNum;
            gLongWordNum = reply.longWordNum;
            const QString SmCt = textToShow();
            // A nonzero mode shows the text whole with the indicator and spinner hidden. Only mode
            // 0 splits it by gWordNum.
            if (gSendMode != 0) {
                setIndicatorVisible(false);
                setSpinnerVisible(false);
                setScreen(SmCt);
                return;
            }
            QStringList parts;
            if (!SplitSM2(SmCt, parts, gWordNum)) {
                m_deps.prompter.message(kSplitErrorText, kProgramTitle, MsgIcon::None, MsgButtons::Ok);
                return;
            }
            m_parts = parts;
            // Paging is enabled only for two or more parts. showPage(0) sets the first part and
            // the label "1/n".
            setSpinnerEnabled(parts.size() >= 2);
            showPage(0);
            setSpinnerVisible(true);
        } else if (fields.first() == QLatin1String("NO")) {
            gKeyWordMsg = forbiddenWordMessage(fields);
            m_deps.prompter.message(gKeyWordMsg, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
            m_confirmed = false;
            emit closeRequested();
        } else {
            m_deps.prompter.message(kReplyUnknownText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        }
    } catch (const std::exception& e) {
        // The window stays as it was.
        logHandlerError(kObject, QStringLiteral("xmlKeyWord_RevStateFinish"), e);
    }
}

void SendViewController::showPage(int index) {
    if (m_parts.isEmpty()) return;
    // The clamp keeps paging inside the parts. For example, with 3 parts and page 2, Up gives
    // clamp(3,0,2)=2, and nothing is re-emitted.
    m_page = std::clamp(index, 0, static_cast<int>(m_parts.size()) - 1);
    setScreen(m_parts[m_page]);
    setPageLabel(QString::number(m_page + 1) + QLatin1Char('/') + QString::number(m_parts.size()));
}

void SendViewController::UpClick() {
    showPage(m_page + 1);
}
void SendViewController::DownClick() {
    showPage(m_page - 1);
}

void SendViewController::xpSend_Click() {
    // Only this close sets m_confirmed. Ending or a timeout closes with it false.
    m_confirmed = true;
    emit closeRequested();
}

void SendViewController::xpEnd_Click() {
    emit closeRequested();
}

void SendViewController::Form_Unload() {
    stopTimers();
    // A reply that comes after the window closed has nobody to go to.
    m_client.reset();
}

bool SendViewController::SplitPages(const QString& SmCt, QStringList& arsmCt, bool isClew, bool isTil) {
    const FixedSplit plan = SplitSMPlan(SmCt, isTil, arsmCt);
    arsmCt = plan.parts;
    // An unsplit text is always accepted as it is. A split text is refused only with isClew, and
    // then only when it is longer than kFixedSingleLength.
    if (!plan.split) return true;
    if (isClew && plan.count >= 2) setSpinnerEnabled(true);
    return !isClew || SmCt.size() <= kFixedSingleLength;
}

}  // namespace tavo
