#include "client/schedule/BtController.h"

#include "client/schedule/TSendController.h"
#include "client/schedule/TimeText.h"

#include "client/common/HandlerError.h"
#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/MessageSplitter.h"
#include "client/protocol/clsAccess.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/core/SettingsStore.h"
#include "platform/store/DataSets.h"

#include <memory>

namespace tavo {

BtController::BtController(Deps deps) : m_deps(std::move(deps)) {}

QString BtController::GreetingText(const QString& title) {
    const QString body = gBtdContent + QLatin1Char('(') + gSignature + QLatin1Char(')');
    return gInTil == 1 && !title.isEmpty() ? title + QStringLiteral("：") + body : body;
}

int BtController::StateAfter(qint32 code) {
    // The same table as the send timer's.
    return TSendController::StateAfter(code);
}

bool BtController::due(const QDateTime& now) const {
    if (!gBtdAuto || gBtdContent.isEmpty()) return false;
    const QString key = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    if (m_deps.settings.value(kSection, key, QStringLiteral("0")).toString().trimmed().toInt() != 0) return false;
    const QTime from = ParseTimeOfDay(gBtdSend);
    return from.isValid() && now.time() >= from;
}

BtController::TickReport BtController::tmrBt_Timer() {
    TickReport report;
    const bool connected = m_deps.isOnline ? m_deps.isOnline() : false;
    if (!connected || !gOnline) return report;
    const QDateTime start = m_deps.clock.now();
    if (!due(start)) return report;

    RecordsetPtr cards = m_deps.store.GetRs(QStringLiteral("CardData"));
    RecordsetPtr rows = m_deps.store.GetRs(QStringLiteral("SendSm"));
    if (!cards || !rows) return report;
    std::unique_ptr<HttpSync> ownFetcher;
    if (!m_deps.fetcher) {
        ownFetcher = std::make_unique<HttpSync>();
        ownFetcher->setHoldUserInput(true);
    }
    IUrlFetcher& fetcher = m_deps.fetcher ? *m_deps.fetcher : *ownFetcher;
    clsAccess svc(&fetcher);
    MessageSplitter splitter(m_deps.prompter);
    const QString batchId = start.toString(QStringLiteral("yyMMddHHmmss"));
    const QDate today = start.date();

    Recordset& c = *cards;
    const int fBirthday = c.fieldIndex(u"Birthday"), fState = c.fieldIndex(u"State"),
              fPhone = c.fieldIndex(u"CellPhone"), fTitle = c.fieldIndex(u"Title");
    for (qsizetype pos = 0; pos < c.recordCount(); ++pos) {
        const QDate born = c.valueAt(pos, fBirthday).toDateTime().date();
        const QString number = c.textAt(pos, fPhone).trimmed();
        const bool greet = born.isValid() && born.month() == today.month() && born.day() == today.day() &&
                           c.valueAt(pos, fState).toLongLong() == 0 && !number.isEmpty();
        if (greet) {
            QStringList parts;
            if (splitter.SplitSM(GreetingText(c.textAt(pos, fTitle)), parts, true, false)) {
                ++report.greeted;
                for (const QString& part : parts) {
                    const qint32 code = svc.SendSMS(fetcher, gActiveID, number, part);
                    ++report.requests;
                    const int state = StateAfter(code);
                    if (state == 0) continue;
                    const QDateTime written = m_deps.clock.now();
                    rows->addNew();
                    rows->setValue(u"RevCode", number);
                    rows->setValue(u"SmID", batchId);
                    rows->setValue(u"Content", part);
                    rows->setValue(u"SendDate", ToMinute(written));
                    rows->setValue(u"Note", gBtdContent);
                    rows->setValue(u"State", state);
                    ++report.rows;
                }
            }
        }
        if (m_deps.yield) m_deps.yield();
    }
    if (report.rows > 0 && !m_deps.store.DatSave(QStringLiteral("SendSm"), rows))
        logHandlerError(QStringLiteral("frmMain"), QStringLiteral("tmrBt_Timer"), m_deps.store.lastError());
    m_deps.settings.setValue(kSection, today.toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("1"));
    m_deps.settings.sync();
    report.ran = true;
    return report;
}

}  // namespace tavo
