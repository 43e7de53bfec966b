/*
 * Checks the compose text for the receive preview and sends it to one typed number.
 * ReceivePreviewText refuses an empty text, a session with neither global flag set, or a text that
 * cannot be carried, before the window opens. Inside the window, txtPrv_KeyPress checks the
 * number's length and sets m_isPhoneOK; xpOK_Click calls it with a line feed and then reads that
 * flag. xpOK_Click then splits Content into parts and sends each one through the injected sendSMS
 * or through clsAccess. It adds one SendSm record for each part the service took and saves the
 * recordset once, after the loop.
 */
#include "client/send/PrvController.h"

#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/MessageSplitter.h"
#include "client/protocol/clsAccess.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Recordset.h"

#include <QStringList>

namespace tavo {

std::optional<QString> ReceivePreviewText(IPrompter& prompter, const QString& text, bool signatureBox,
                                          bool* emptyText) {
    // Reset first, so a caller that reuses the flag sees true only after the empty-text refusal.
    if (emptyText) *emptyText = false;
    if (text.isEmpty()) {
        prompter.message(kPrvEmptyText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        if (emptyText) *emptyText = true;
        return std::nullopt;
    }
    if (!gOnline && !gOffline) {
        prompter.message(kPrvNotLoggedInText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return std::nullopt;
    }
    // With the box ticked, text "Hi" and gSignature "Co" become "Hi(Co)", and that whole string is
    // what gets checked and returned.
    const QString sent = signatureBox ? text + QLatin1Char('(') + gSignature + QLatin1Char(')') : text;
    // The preview goes out as a real message: nothing with "?" in place of what was written.
    if (const QString refusal = UnsendableText(sent); !refusal.isEmpty()) {
        prompter.message(refusal, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return std::nullopt;
    }
    return sent;
}

PrvController::PrvController(Deps deps) : m_deps(std::move(deps)) {}

PrvController::~PrvController() = default;

bool PrvController::txtPrv_KeyPress(const QString& text, int key) {
    // Backspace passes and leaves m_isPhoneOK as it was.
    if (key == 8) return true;
    if (key == 13 || key == 10) {
        // Only the last line of the box counts, after CRs are removed; an empty box becomes one
        // space and so gets the too-short warning.
        QString t = text;
        t.remove(QLatin1Char('\r'));
        if (t.isEmpty()) t = QStringLiteral(" ");
        const qsizetype n = t.split(QLatin1Char('\n')).last().size();
        if (n <= 10) {
            m_deps.prompter.message(kPrvShortText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        } else if (n == 11) {
            // Exactly 11 characters is the only length that sets the flag; the characters
            // themselves are not checked for digits here.
            m_isPhoneOK = true;
            return true;
        } else {
            m_deps.prompter.message(kPrvLongText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        }
    }
    // Every other path clears the flag. Enter is not a digit, so after a length warning the key is
    // swallowed.
    m_isPhoneOK = false;
    return key >= '0' && key <= '9';
}

bool PrvController::xpOK_Click(const QString& number) {
    IPrompter& p = m_deps.prompter;
    if (number.isEmpty()) {
        p.message(kPrvEmptyNumberText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    // Reuses the key check with a line feed, so the same length rule, and its warnings, decide
    // m_isPhoneOK.
    txtPrv_KeyPress(number, 10);
    // For example, txtTil "Dear" and Content "Hi" make Content "Dear：Hi". This happens before the
    // flag is read.
    if (!txtTil.isEmpty()) Content = txtTil + QStringLiteral("：") + Content;
    // False keeps the window open so the number can be corrected.
    if (!m_isPhoneOK) return false;

    RecordsetPtr rs = m_deps.store.GetRs(QStringLiteral("SendSm"));
    if (!rs) {
        p.message(kPrvFailedText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        // Without a recordset the window still closes, after the failure message.
        return true;
    }
    // All parts of one send share this SmID, twelve digits from year to second.
    const QString smId = m_deps.clock.now().toString(QStringLiteral("yyMMddHHmmss"));
    MessageSplitter splitter(p);
    QStringList parts;
    if (!splitter.SplitSM(Content, parts, true, false)) return false;

    std::unique_ptr<HttpSync> own;
    IUrlFetcher* fetcher = m_deps.fetcher;
    // A transport of its own is made only when neither a fetcher nor sendSMS was injected. `own`
    // keeps it alive for the whole loop.
    if (!fetcher && !m_deps.sendSMS) fetcher = (own = std::make_unique<HttpSync>()).get();
    clsAccess svc(fetcher);
    auto send = [&](const QString& part) {
        return m_deps.sendSMS ? m_deps.sendSMS(number, part) : svc.SendSMS(*fetcher, gActiveID, number, part);
    };
    int accepted = 0;
    int recorded = 0;
    bool noQuota = false;
    for (const QString& part : parts) {
        const qint32 code = send(part);
        // No quota stops the remaining parts; parts already recorded are still saved below.
        if (code == clsAccess::kNoQuota) {
            noQuota = true;
            break;
        }
        // Any other code leaves no record. kOk is recorded with State 1 and 2002 with State 2.
        if (code != clsAccess::kOk && code != 2002) continue;
        rs->addNew();
        rs->setValue(u"SmID", smId);
        rs->setValue(u"RevCode", number);
        rs->setValue(u"Content", part);
        rs->setValue(u"Note", Content);
        const QDateTime now = m_deps.clock.now();
        // The time is rebuilt from hour, minute and second, which drops the milliseconds.
        rs->setValue(u"SendDate",
                     QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())));
        rs->setValue(u"State", code == clsAccess::kOk ? 1 : 2);
        ++recorded;
        if (code == clsAccess::kOk) ++accepted;
    }
    // What the service took is recorded, also when it stopped taking more.
    const bool saved = recorded == 0 || m_deps.store.DatSave(QStringLiteral("SendSm"), rs);
    // The quota message wins. Otherwise success needs at least one kOk part and a save that
    // worked, so a run that got only 2002 back reports failure.
    if (noQuota)
        p.message(kPrvNoQuotaText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
    else
        p.message(accepted > 0 && saved ? kPrvSentText : kPrvFailedText, kProgramTitle, MsgIcon::Warning,
                  MsgButtons::Ok);
    // Every path past the number and split checks closes the window, whatever was sent.
    return true;
}

}  // namespace tavo
