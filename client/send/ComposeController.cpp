#include "client/send/ComposeController.h"

#include "client/common/Ansi.h"
#include "client/common/HandlerError.h"
#include "client/common/Session.h"
#include "client/common/TextHelpers.h"
#include "client/protocol/SmsUdpEngine.h"
#include "client/protocol/Splitters.h"
#include "client/send/AddClNumController.h"
#include "client/send/BatchLink.h"
#include "client/send/KeywordClient.h"
#include "client/widgets/BusyCursor.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"

#include <QScopeGuard>

#include <algorithm>
#include <limits>

namespace tavo {

namespace {

// The number of the failure an index past the end raises.
constexpr int kErrSubscriptOutOfRange = 9;

qint64 parseWhole(const QString& field, qint64 lowest, qint64 highest) {
    bool ok = false;
    const qint64 v = field.trimmed().toLongLong(&ok);
    if (!ok) throw HandlerError(kErrTypeMismatch, QStringLiteral("类型不匹配"));
    if (v < lowest || v > highest) throw HandlerError(kErrOverflow, QStringLiteral("溢出"));
    return v;
}

qint16 parse16(const QString& field) {
    return static_cast<qint16>(
        parseWhole(field, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
}

}  // namespace

QString stripControlChars(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() > 31) out.append(c);
    return out;
}

KeywordReply parseOkReply(const QStringList& fields, bool withStock) {
    // All fields are read before anything is kept, so a bad field changes nothing.
    KeywordReply r;
    r.sendMode = parse16(fields.value(1));
    r.wordNum = parse16(fields.value(2));
    r.longWordNum = parse16(fields.value(3));
    if (withStock)
        r.stock = static_cast<qint32>(
            parseWhole(fields.value(4), std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
    return r;
}

ComposeController::ComposeController(Deps deps, QObject* parent)
    : QObject(parent),
      m_deps(std::move(deps)),
      m_recipients(m_deps.prompter, m_deps.cards, m_deps.cardPicker),
      m_fileImport(RecipientFileImport::Deps{m_deps.prompter, m_deps.cards}, *m_recipients.model()),
      m_splitter(m_deps.prompter) {
    if (!m_deps.seal) m_deps.seal = [](const QString& t) { return QString::fromLatin1(SealRequest(t)); };
    if (!m_deps.pushBusyCursor) m_deps.pushBusyCursor = [] { PushBusyCursor(); };
    m_label = kLengthHead + QStringLiteral("短消息正文长度0字)");
    m_recipients.setPolicy(m_deps.policy.recipients);
    m_recipients.refreshCaption();
    if (m_deps.keywordTimer) {
        m_keywordTimer = m_deps.keywordTimer;
    } else {
        m_ownTimer.setSingleShot(true);
        m_ownTimer.setInterval(kKeywordWaitMs);
        connect(&m_ownTimer, &QTimer::timeout, this, &ComposeController::TmrKeyWord_Timer);
    }
    connect(&m_deps.keyword, &IKeywordClient::RevStateFinish, this, &ComposeController::xmlKeyWord_RevStateFinish);
    // The caption counts the imported numbers before the import's summary comes over the list.
    connect(&m_fileImport, &RecipientFileImport::listFilled, this, [this] { m_recipients.refreshCaption(); });
}

ComposeController::~ComposeController() = default;

ComposeController::SendPolicy ComposeController::sendWindowPolicy() {
    SendPolicy p;
    p.boundLengths = false;
    p.refuseChargeBelowOne = false;
    p.stockIcon = MsgIcon::None;
    p.replyErrorsShown = false;
    p.emptyReplyFails = true;
    p.drivesSendTimer = false;
    p.closeOnCommandError = true;
    p.logObject = QStringLiteral("frmSend");
    p.recipients.typedMobileIcon = kIconLandline;
    p.recipients.askBeforeClear = false;
    p.recipients.captionHint = false;
    return p;
}

// ---- Page lifetime ------------------------------------------------------------------------------

void ComposeController::Form_Load() {
    setSendDate(m_deps.clock.today());
    txtTCt_Change(m_text);
}

void ComposeController::setMinSendDate(const QDate& d) {
    m_minDate = d;
    emit minSendDateChanged(d);
    if (m_sendDate.isValid() && d.isValid() && m_sendDate < d) setSendDate(d);
}

void ComposeController::setLengthLabel(const QString& caption) {
    if (m_label == caption) return;
    m_label = caption;
    emit lengthLabelChanged(caption);
}

void ComposeController::setMaxLength(int n) {
    if (m_maxLength == n) return;
    m_maxLength = n;
    emit maxLengthChanged(n);
}

// ---- Text and options ---------------------------------------------------------------------------

void ComposeController::renewLabel() {
    const qsizetype cut = m_label.indexOf(QStringLiteral("；"));
    const QString head = cut >= 0 ? m_label.left(cut + 1) : kLengthHead;
    qsizetype n = m_text.size();
    if (m_chkTTil)
        n += gSignature.size() + 6;
    else if (m_chkTIsb)
        n += gSignature.size() + 2;
    if (n == 0)
        setLengthLabel(head + QStringLiteral("短消息正文长度0字)"));
    else
        setLengthLabel(head + QStringLiteral("单条短消息允许总长度69字,当前正文长度") + QString::number(n) +
                       QLatin1Char(')'));
}

void ComposeController::txtTCt_Change(QString text) {
    const QString clean = stripControlChars(text);
    const bool replaced = clean != text;
    m_text = clean;
    if (replaced) emit textReplaced(m_text);
    renewLabel();
}

void ComposeController::chkTIsb_Click(bool ticked) {
    m_chkTIsb = ticked;
    txtTCt_Change(m_text);
}

void ComposeController::chkTTil_Click(bool ticked) {
    m_chkTTil = ticked;
    txtTCt_Change(m_text);
}

void ComposeController::chkTime_Click(bool ticked) {
    m_chkTime = ticked;
    emit timedBoxChanged(ticked);
    m_timedEnabled = ticked;
    emit timedControlsEnabledChanged(ticked);
    // The whole-hour box follows the timed-send box; its own handling runs on a change only.
    if (m_chkServer != ticked) chkServer_Click(ticked);
}

void ComposeController::chkServer_Click(bool ticked) {
    m_chkServer = ticked;
    emit wholeHourBoxChanged(ticked);
    if (!ticked) {
        m_timeFormat = QStringLiteral("HH:mm");
        emit sendTimeFormatChanged(m_timeFormat);
        return;
    }
    if (gOffline) {
        m_deps.prompter.message(kOfflineTimedText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        chkTime_Click(false);
        if (m_chkServer) chkServer_Click(false);
        return;
    }
    m_timeFormat = QStringLiteral("HH:00");
    emit sendTimeFormatChanged(m_timeFormat);
    if (m_sendTime.isValid()) setSendTime(QTime(m_sendTime.hour(), 0));
}

void ComposeController::setSendDate(const QDate& d) {
    if (m_sendDate == d) return;
    m_sendDate = d;
    emit sendDateChanged(d);
}

void ComposeController::setSendTime(const QTime& t) {
    QTime v = t;
    if (m_chkServer && v.isValid()) v = QTime(v.hour(), 0);
    if (m_sendTime == v) return;
    m_sendTime = v;
    emit sendTimeChanged(v);
}

void ComposeController::setNextSendTime(const QDateTime& next) {
    if (!next.isValid()) return;
    if (!m_sendDate.isValid() || m_sendDate < next.date()) setSendDate(next.date());
    setSendTime(next.time());
}

int ComposeController::insertPhrase(int caret, const std::optional<QString>& phrase) {
    if (!phrase) return -1;
    const qsizetype p = std::clamp<qsizetype>(caret, 0, m_text.size());
    // The insertion is not held to the maximum length, which limits typing and pasting only.
    const QString inserted = stripControlChars(*phrase);
    m_text = m_text.left(p) + inserted + m_text.mid(p);
    emit textReplaced(m_text);
    txtTCt_Change(m_text);
    return static_cast<int>(p + inserted.size());
}

// ---- Numbers from files ------------------------------------------------------------------------

void ComposeController::xpAddFileNum_Click() {
    const QString path = m_deps.prompter.openFileName(kImportDialogTitle, QString(), kAddClNumFilter);
    if (!path.isEmpty()) lvwTRev_OLEDragDrop({path});
}

void ComposeController::lvwTRev_OLEDragDrop(const QStringList& paths) {
    if (paths.isEmpty()) return;
    PushBusyCursor();
    emit mainWindowEnabledRequested(false);
    // Given back however the imports end; each import holds the window's input itself.
    const auto back = qScopeGuard([this] {
        emit mainWindowEnabledRequested(true);
        PopBusyCursor();
    });
    for (const QString& path : paths) {
        m_fileImport.importFile(path);
        m_recipients.refreshCaption();
    }
}

// ---- The send ------------------------------------------------------------------------------------

void ComposeController::setSendEnabled(bool on) {
    if (m_sendEnabled == on) return;
    m_sendEnabled = on;
    emit sendEnabledChanged(on);
}

QString ComposeController::signatureForSend() const {
    // TAB and the part separator carry meaning in the batch payload.
    return StripSeparators(gSignature);
}

bool ComposeController::sendTimeRefused() const {
    const QDateTime now = m_deps.clock.now();
    const QDate today = now.date();
    if (m_sendDate < today) return true;
    if (m_sendDate != today) return false;
    if (m_chkServer) return m_sendTime.hour() <= now.time().hour();
    return m_sendTime.toString(QStringLiteral("HH:mm")) <= now.toString(QStringLiteral("HH:mm"));
}

bool ComposeController::unsendableRefused(const QString& text) {
    // Nothing goes out with "?" in place of what the user wrote.
    const QString refusal = UnsendableText(text);
    if (refusal.isEmpty()) return false;
    m_deps.prompter.message(refusal, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
    emit focusRequested(Field::Text);
    return true;
}

void ComposeController::xpTSend_Click() {
    IPrompter& p = m_deps.prompter;
    try {
        const bool timer = m_deps.policy.drivesSendTimer;
        if (!gOnline) {
            p.message(kNotLoggedInToSendText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
            setSendEnabled(true);
            if (timer) emit sendTimerRequested(true);
            return;
        }
        // The service checks the text with the signature in round brackets.
        const QString checked = m_chkTIsb ? m_text + QLatin1Char('(') + gSignature + QLatin1Char(')') : m_text;
        if (m_recipients.model()->count() == 0) {
            p.message(kNoRecipientText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
            if (timer) emit sendTimerRequested(true);
            return;
        }
        if (m_text.isEmpty()) {
            p.message(kEmptyTextText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
            emit focusRequested(Field::Text);
            if (timer) emit sendTimerRequested(true);
            return;
        }
        if (unsendableRefused(checked)) {
            if (timer) emit sendTimerRequested(true);
            return;
        }
        if (m_chkTime && sendTimeRefused()) {
            p.message(kSendTimeText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
            emit focusRequested(Field::SendTime);
            return;
        }
        m_keywordTimer->start();
        setSendEnabled(false);
        const QString body = m_deps.seal(keywordCheckRequest(gUsID, gAccount, checked));
        // When no request goes out, the time limit reports it.
        m_deps.keyword.chkHttpKeyWord(keywordCheckUrl(gServerUrl), body);
    } catch (const std::exception& e) {
        logHandlerError(m_deps.policy.logObject, QStringLiteral("xpTSend_Click"), e);
        if (!m_deps.policy.closeOnCommandError) {
            p.message(errorDescription(e), kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
            return;
        }
        // The send window gives up: list and text go, the message is told, the window closes.
        m_keywordTimer->stop();
        m_recipients.clearAll();
        m_text.clear();
        emit textReplaced(m_text);
        setSendEnabled(true);
        p.message(errorDescription(e), kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        chkTime_Click(false);
        emit closeRequested();
    }
}

void ComposeController::TmrKeyWord_Timer() {
    const auto end = qScopeGuard([this] { letSendTickGo(); });
    setSendEnabled(true);
    m_keywordTimer->stop();
    m_deps.prompter.message(kCheckTimeoutText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
}

void ComposeController::previewConfirmed() {
    if (!m_sendTickHold && m_deps.holdSendTick) m_sendTickHold = m_deps.holdSendTick();
    // A refusal ends the send here; a check sent goes on in its answer or its time limit.
    const auto end = qScopeGuard([this] { letSendTickGo(); });
    xpTSend_Click();
}

void ComposeController::letSendTickGo() {
    if (!awaitingKeyword()) m_sendTickHold.reset();
}

void ComposeController::xmlKeyWord_RevStateFinish(const QString& recState) {
    // The send ends with its answer, however the answer is taken: sent, refused, failed.
    const auto end = qScopeGuard([this] { letSendTickGo(); });
    if (!m_keywordTimer->isActive()) {
        // The time limit has struck already: the answer is dropped.
        setSendEnabled(true);
        return;
    }
    m_keywordTimer->stop();
    setSendEnabled(true);
    try {
        // Splitting an empty text still gives one (empty) field; the reply has none.
        if (recState.isEmpty() && m_deps.policy.emptyReplyFails)
            throw HandlerError(kErrSubscriptOutOfRange, QStringLiteral("下标越界"));
        const QStringList fields = recState.split(QLatin1Char(':'));
        const QString& kind = fields.first();
        if (kind == QLatin1String("OK")) {
            handleOk(fields);
        } else if (kind == QLatin1String("NO")) {
            gKeyWordMsg = forbiddenWordMessage(fields);
            m_deps.prompter.message(gKeyWordMsg, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        } else {
            m_deps.prompter.message(kReplyUnknownText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        }
    } catch (const std::exception& e) {
        m_keywordTimer->stop();
        setSendEnabled(true);
        logHandlerError(m_deps.policy.logObject, QStringLiteral("xmlKeyWord_RevStateFinish"), e);
        if (m_deps.policy.replyErrorsShown)
            m_deps.prompter.message(kReplyFailureText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
    }
}

void ComposeController::handleOk(const QStringList& fields) {
    IPrompter& p = m_deps.prompter;
    if (fields.size() < 5 || fields[1].isEmpty() || !IsAllDigits(fields[1])) {
        p.message(kReplyMalformedText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    const KeywordReply reply = parseOkReply(fields);
    gSendMode = reply.sendMode;
    gWordNum = reply.wordNum;
    gLongWordNum = reply.longWordNum;

    // The text as it stands now (it may have been edited during the wait); the sent text
    // carries the signature in 【】.
    const QString SmCt = m_chkTIsb ? m_text + QStringLiteral("【") + signatureForSend() + QStringLiteral("】") : m_text;
    if (unsendableRefused(SmCt)) return;
    QStringList parts;
    QString ct;
    if (gSendMode != 0) {
        if (!m_splitter.SplitLongSM2(SmCt, parts, gWordNum, gLongWordNum, 1)) return;
        ct = SmCt;
    } else {
        if (!m_splitter.SplitSM2(SmCt, parts, gWordNum, 1)) return;
        ct = parts.size() == 1 ? SmCt : JoinParts(parts);
    }

    // The lengths stay bounded in the session from here on (the send window keeps them as sent).
    if (m_deps.policy.boundLengths) {
        if (gWordNum < 65 || gWordNum > 70) gWordNum = 69;
        if (gSendMode == 1 && ((gLongWordNum >= 1 && gLongWordNum <= 59) || gLongWordNum > 70)) gLongWordNum = 67;
    }

    qint64 m = 1;
    if (gSendMode == 0) {
        m = parts.size();
    } else if (SmCt.size() > gWordNum) {
        if (gLongWordNum == 0) throw HandlerError(kErrDivisionByZero, QStringLiteral("除数为零"));
        m = CeilDiv(SmCt.size(), gLongWordNum);
    }
    if (m < 1 && m_deps.policy.refuseChargeBelowOne) {
        p.message(kChargeErrorText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    const qint64 recipients = m_recipients.model()->count();
    // Whether the list goes in one batch with this text, counted from the numbers' lengths
    // before anything is built: a batch the frames cannot number would never go.
    const qint16 sendT = m_chkTime ? 1 : 0;
    const QString sendTime = m_chkTime ? m_sendDate.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
                                             m_sendTime.toString(QStringLiteral("HH:00"))
                                       : QString();
    const BatchRoom room = NormalBatchRoom(gUsID, gAccount, ct, PayloadFlag(gSendMode, sendT), sendTime, recipients,
                                           m_recipients.model()->numberBytes());
    if (!room.fits) {
        p.message(kBatchTooLargeText + QString::number(room.maxNumbers) + kBatchTooLargeTail, kProgramTitle,
                  MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    if (recipients * m > qint64(reply.stock)) {
        p.message(kStockText, kProgramTitle, m_deps.policy.stockIcon, MsgButtons::Ok);
        return;
    }

    // The list may have been emptied while the check was awaited: an empty batch is no send.
    if (m_recipients.model()->count() == 0) {
        p.message(kNoRecipientText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }

    NormalBatch batch;
    batch.txtCt = m_text;
    batch.Ct = ct;
    batch.SendT = sendT;
    batch.SendTime = sendTime;
    // The list's compact entries, shared rather than copied (a copy of a million numbers would
    // hold the window): the batch keeps what was confirmed whatever the list does meanwhile,
    // since the list copies them before it changes them.
    batch.recipients = m_recipients.model()->snapshot();

    m_deps.pushBusyCursor();
    if (!m_deps.batch.SendUdp(batch)) return;  // list and text stay for another attempt

    clearSent();
    emit sent();
}

void ComposeController::clearSent() {
    m_recipients.clearAll();
    m_text.clear();
    emit textReplaced(m_text);
    txtTCt_Change(m_text);
}

}  // namespace tavo
