#include "client/records/RecordResend.h"

#include "client/common/Ansi.h"
#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/common/WorkScope.h"
#include "client/records/RecordItems.h"
#include "client/widgets/ListModels.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

#include <QScopeGuard>
#include <QTimer>

namespace tavo {

namespace {

struct Row {
    QString phone;
    QString text;
};

}  // namespace

RecordResend::RecordResend(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

void RecordResend::ResendSelected(const ListModel& list) {
    // The run turns the event loop between its messages; a second resend meanwhile would send
    // the chosen records again, so it is dropped.
    if (m_running) return;
    IPrompter& prompter = m_deps.prompter;
    if (!gOnline && !gOffline) {
        prompter.warn(kResendNotLoggedInText);
        return;
    }
    const QDateTime now = m_deps.clock.now();
    const QString smId = now.toString(QStringLiteral("yyMMddHHmmss"));
    const QDateTime sendDate(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    QString closing;
    {
        m_running = true;
        const auto notRunning = qScopeGuard([this] { m_running = false; });
        emit windowEnabledChanged(false);
        // Whatever ends the run, the window is given back; its input hold (below) ends first.
        const auto enable = qScopeGuard([this] { emit windowEnabledChanged(true); });
        WorkScope work(m_deps.window);
        const auto stopping = [&work] { return gExiting || work.stopRequested(); };

        const QList<int> selected = list.selectedRows();
        const qsizetype n = selected.size();
        const QSet<QString> barred = m_deps.barredNumbers ? m_deps.barredNumbers() : QSet<QString>();
        QList<Row> rows;
        for (const int r : selected) {
            const ListItem& item = list.item(r);
            Row row{item.subItems.value(2).text, item.subItems.value(3).text};
            // A card that is now unsubscribed or invalid receives nothing; its record stays.
            if (barred.contains(row.phone.trimmed())) continue;
            rows.append(row);
        }
        // A stored text may hold what the service's code page cannot carry (kept from before
        // sends were checked, or brought back by a restore): it would arrive with "?" in its place.
        QStringList unsendable;
        for (const Row& row : std::as_const(rows)) CollectUnsendable(row.text, unsendable);
        if (!unsendable.isEmpty()) {
            prompter.warn(UnsendableNamesText(unsendable));
            return;
        }

        const bool offline = gOffline || !gOnline;
        RecordsetPtr rs = m_deps.store.GetRs(QStringLiteral("SendSm"));
        bool handled = false;
        bool failed = false;
        const auto addRecord = [&](const Row& row, int state) {
            rs->addNew();
            rs->setValue(u"RevCode", row.phone);
            rs->setValue(u"Content", row.text);
            rs->setValue(u"Note", row.text);
            rs->setValue(u"SmID", smId);
            rs->setValue(u"SendDate", sendDate);
            rs->setValue(u"State", state);
        };
        const LoadProgress::Sink sink{[this](const QString& label) { emit progressShown(label); },
                                      [this](int value) { emit progressValue(value); },
                                      [this] { emit progressClosed(); },
                                      [this, &work] { m_deps.yield ? m_deps.yield() : work.turn(); }};
        do {
            if (!rs) {
                closing = m_deps.store.lastError();
                break;
            }
            LoadProgress progress(sink, rows.size(), 10, true, kResendProgressText);
            if (offline) {
                for (int k = 0; k < rows.size(); ++k) {
                    progress.step(k + 1);
                    addRecord(rows.at(k), 0);
                    handled = true;
                }
            } else {
                if (m_deps.isOnline && !m_deps.isOnline()) {
                    prompter.warn(kResendNoConnectionText);
                    break;
                }
                qint32 stock = 0;
                if (m_deps.service.stock(&stock) == 0 && stock < rows.size()) {
                    prompter.warn(QStringLiteral("您要发送的短信条数为：") + QString::number(rows.size()) +
                                  QStringLiteral("条，") + QStringLiteral("您剩余的短信发送条数为：") +
                                  QString::number(stock) + QStringLiteral("条，条数不足，请及时向本公司续费"));
                    break;
                }
                // The send tick waits while the run sends and may run again after it, however it ends.
                const auto restartTimer = qScopeGuard([this] {
                    if (m_deps.setSendTimer) m_deps.setSendTimer(true);
                });
                for (int k = 0; k < rows.size(); ++k) {
                    // Quitting stops the run; what went out is still recorded below.
                    if (stopping()) break;
                    if (m_deps.setSendTimer) m_deps.setSendTimer(false);
                    progress.step(k + 1);
                    const qint32 code = m_deps.service.sendSms(rows.at(k).phone, rows.at(k).text);
                    // Anything but success is a message that did not go: it is kept as failed.
                    addRecord(rows.at(k), code == 0 ? 1 : 2);
                    if (code != 0) failed = true;
                    handled = true;
                }
            }
            if (!handled) {
                // Chosen rows that all belong to barred numbers leave nothing to send.
                if (!stopping()) prompter.warn(n == 0 ? kResendNothingSelectedText : kResendFailedText);
                break;
            }
            if (!m_deps.store.DatSave(QStringLiteral("SendRec"), rs)) {
                WriteErrorLog(QStringLiteral("KWT-frmMain-ResendSelected:0 ") + m_deps.store.lastError());
                break;
            }
            // No box once the user has quit.
            if (stopping()) break;
            if (offline)
                prompter.warn(kResendQueuedText);
            else
                prompter.warn(failed ? kResendFailedText : kResendSentText);
        } while (false);
        m_running = false;
        emit finished();
    }
    if (!closing.isEmpty() && !gExiting) prompter.warn(closing);
}

}  // namespace tavo
