/*
 * Writes a custom batch's message parts as records of the "SendSm" recordset, either queued for
 * the send timer (SaveCstPending) or after handing each part to the service one by one
 * (SendCstDirect), and turns the outcome into a result code. Both first refuse the whole batch
 * when any part holds an unsendable character, stamp every record of one call with the same SmID
 * taken from the clock, and drive the progress window only for large batches. SendCstDirect
 * switches the send timer off while it works and back on at every exit after the refusal check.
 */
#include "client/send/CstDirectSend.h"

#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "client/protocol/clsAccess.h"
#include "client/send/CustomSendController.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Recordset.h"

#include <QDateTime>

namespace tavo {

namespace {

// The progress window is shown only when total is above this; its maximum is always 1000.
constexpr int kProgressAbove = 200;
const QString kQueueCaption = QStringLiteral("正在加入到待发短信，请稍候...");
const QString kSendCaption = QStringLiteral("正在发送到服务器，请稍候...");

// Text not in exactly this form gives an invalid QDateTime, which is then stored as the SendDate.
QDateTime dateTimeOf(const QString& text) {
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Adds one row and fills the four fields shared by both paths; the callers then set State and
// SendDate on this same new row.
void appendPart(Recordset& rs, const CstRecipient& r, const QString& part, const QString& smId) {
    rs.addNew();
    rs.setValue(u"RevCode", r.phone);
    rs.setValue(u"SmID", smId);
    rs.setValue(u"Content", part);
    rs.setValue(u"Note", r.note);
}

// Nothing is kept or sent with "?" in place of what was written: a part holding a character
// the service's code page cannot carry refuses the whole batch, named in a box.
bool unsendableRefused(const CstDirectDeps& deps, const QList<CstRecipient>& rsSend) {
    // Names are gathered over every part of every recipient, so one box lists them all.
    QStringList names;
    for (const CstRecipient& r : rsSend)
        for (const QString& part : r.subCt) CollectUnsendable(part, names);
    if (names.isEmpty()) return false;
    deps.prompter.message(UnsendableNamesText(names), kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
    return true;
}

}  // namespace

int SaveCstPending(const CstDirectDeps& deps, const QList<CstRecipient>& rsSend, int mode, qint64 total, int passes,
                   const QString& /*day*/, const QString& /*time*/, const QString& sendDate) {
    if (unsendableRefused(deps, rsSend)) return 0;
    RecordsetPtr rs = deps.store.GetRs(QStringLiteral("SendSm"));
    if (!rs) return 0;
    // A 12-digit id shared by every record of this call; two calls within the same second get the
    // same id.
    const QString smId = deps.clock.now().toString(QStringLiteral("yyMMddHHmmss"));
    // The quota-sized count, e.g. passes 2 and total 300 give 600, while written only reaches the
    // number of parts walked once.
    const qint64 count = qint64(passes) * total;
    const bool progress = total > kProgressAbove && deps.showProgress;
    if (progress) deps.showProgress(kQueueCaption, 1000);
    qint64 written = 0;
    for (const CstRecipient& r : rsSend) {
        for (const QString& part : r.subCt) {
            appendPart(*rs, r, part, smId);
            if (mode == 1) {
                rs->setValue(u"State", 3);
                rs->setValue(u"SendDate", dateTimeOf(sendDate));
            }
            ++written;
        }
        // Moves after each recipient, not each part: with count 600 and written 300 the bar shows
        // 100 + 900·300/600 = 550.
        if (progress && deps.setProgress && count > 0) deps.setProgress(int(100 + 900 * written / count));
    }
    // With nothing written the save is skipped and counts as done, so an empty batch still returns
    // 3 or 6.
    const bool saved = written == 0 || deps.store.DatSave(QStringLiteral("SendSm"), rs);
    if (deps.hideProgress) deps.hideProgress();
    if (!saved) return 0;
    return mode == 1 ? 6 : 3;
}

int SendCstDirect(const CstDirectDeps& deps, const QList<CstRecipient>& rsSend, int mode, qint64 total, int passes,
                  const QString& day, const QString& time, const QString& sendDate) {
    // Tolerates an unset setSendTimer, so every timer(...) below may do nothing.
    auto timer = [&deps](bool on) {
        if (deps.setSendTimer) deps.setSendTimer(on);
    };
    if (unsendableRefused(deps, rsSend)) return 0;
    timer(false);
    RecordsetPtr rs = deps.store.GetRs(QStringLiteral("SendSm"));
    // A missing recordset, service or fetcher ends with 0 after the timer is back on, before
    // anything is sent.
    if (!rs || !deps.service || !deps.fetcher) {
        timer(true);
        return 0;
    }
    clsAccess& svc = *deps.service;
    const QString smId = deps.clock.now().toString(QStringLiteral("yyMMddHHmmss"));
    const qint64 count = qint64(passes) * total;
    // The quota is tested only when the stock query answers kOk; any other answer skips the test
    // and sends anyway. Stock 500 against count 600 gives 5.
    if (svc.GetSMSStock(*deps.fetcher, gActiveID) == clsAccess::kOk && svc.Stock < count) {
        deps.prompter.message(CstStockText(total, svc.Stock), kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        // The timer goes on as after every other end.
        timer(true);
        return 5;
    }
    const bool progress = total > kProgressAbove && deps.showProgress;
    if (progress) deps.showProgress(kSendCaption, 1000);
    // An invalid time gives an invalid QTime, whose hour is -1.
    const qint16 hour = qint16(QTime::fromString(time, QStringLiteral("HH:mm")).hour());
    qint64 sent = 0;
    qint64 failed = 0;
    for (const CstRecipient& r : rsSend) {
        for (const QString& part : r.subCt) {
            const qint32 code = mode == 1 ? svc.SendSMSLater(*deps.fetcher, gActiveID, r.phone, part, day, hour)
                                          : svc.SendSMS(*deps.fetcher, gActiveID, r.phone, part);
            // Counts every part tried, failed ones included, so failed == sent means none went
            // out.
            ++sent;
            appendPart(*rs, r, part, smId);
            rs->setValue(u"SendDate", dateTimeOf(sendDate));
            // Any answer but 0, a known failure code or not, leaves the part unsent.
            const bool ok = code == clsAccess::kOk;
            if (!ok) ++failed;
            // Mode 0 stores 1 for sent and 2 for failed; mode 1 stores 4 and 5.
            rs->setValue(u"State", ok ? (mode == 1 ? 4 : 1) : (mode == 1 ? 5 : 2));
        }
        if (progress && deps.setProgress && count > 0) deps.setProgress(int(200 + 800 * sent / count));
    }
    // The timer is back on before the save, whether or not the save then succeeds.
    timer(true);
    const bool saved = sent == 0 || deps.store.DatSave(QStringLiteral("SendSm"), rs);
    if (deps.hideProgress) deps.hideProgress();
    if (!saved) return 0;
    // With no parts at all, failed and sent are both 0, so the result is 1 or 6.
    if (failed == 0) return mode == 1 ? 6 : 1;
    if (failed == sent) return mode == 1 ? 8 : 2;
    return mode == 1 ? 9 : 4;
}

}  // namespace tavo
