/*
 * Sends a composed message to the chosen recipients, either through clsAccess or, when offline, by
 * queuing rows in the SendSm recordset. The three public entries check their input and call run.
 * run builds a Run holding the batch id, send time, signed text, recordsets and service, disables
 * the window, and chooses offlineRun or onlineRun. onlineRun picks perRecipient for salutations,
 * or massPath, which checks the stock and posts numbers in groups of 100. Every result becomes a
 * row through appendRow, counted as accepted or failed. closeRun saves the rows and shows the
 * closing box. addSMS_DB records rows as sent without any request.
 */
#include "client/protocol/DirectSend.h"

#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/MessageSplitter.h"
#include "client/protocol/SplitSM2.h"
#include "client/protocol/Splitters.h"
#include "client/protocol/clsAccess.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

#include <QScopeGuard>
#include <QSet>

#include <stdexcept>

namespace tavo {

namespace {

const QString kNoRecipient = QStringLiteral("请先选择短信接收者");
const QString kBlankText = QStringLiteral("短信内容不能为空或空格");
const QString kNotLoggedIn = QStringLiteral("当前没有登录，不能发送短消息");
const QString kSendTimePassed = QStringLiteral("发送时间要大于当前时间");
const QString kStockNotLoggedIn = QStringLiteral("当前用户没有登录，请登录以后再发送短信");
const QString kStockNetwork = QStringLiteral("网络出现未知错误，请稍后再试");
const QString kNoWordNum = QStringLiteral("网络错误，请烧后再重试！");
const QString kQueued = QStringLiteral("已将要发送的短消息加入了待发短信");
const QString kAllSent = QStringLiteral("短信发送已完成，请查阅发送记录");
const QString kPartly = QStringLiteral("已发送短消息到服务器,部分发送失败，请在发送记录中查看失败记录");
const QString kNoneSent = QStringLiteral("短信发送失败");
const QString kQueueCaption = QStringLiteral("正在加入到待发短信，请稍候...");
const QString kSendCaption = QStringLiteral("正在发送到服务器，请稍候...");
const QString kSaveFailed = QStringLiteral("发送记录保存失败");
// What a split that leaves no part reports (the array it would read has no element).
const QString kNoParts = QStringLiteral("下标越界");

// kBulkSize caps the numbers in one bulk request. kProgressAbove is the message count above which
// the progress window appears. kNoStateWritten tells appendRow to leave SendDate and State unset.
constexpr int kBulkSize = 100;
constexpr int kProgressAbove = 200;
constexpr int kNoStateWritten = -1;

QString stockText(qint64 wanted, qint32 stock) {
    return QStringLiteral("您要发送的短信条数为：%1，您剩余的短信发送条数为：%2，条数不足，请及时向本公司续费")
        .arg(wanted)
        .arg(stock);
}

// An error of the run: its description is shown in place of the closing box.
struct RunError : std::runtime_error {
    // The description becomes what() through toStdString, and run's catch reads it back with
    // fromUtf8, so non-ASCII text survives the round trip.
    explicit RunError(const QString& description) : std::runtime_error(description.toStdString()) {}
};

}  // namespace

struct DirectSend::Run {
    Run(Kind k, int m, const DirectSendInput& input) : kind(k), mode(m), in(input) {}
    Kind kind;
    int mode;
    // in is held by reference, so the input must outlive the Run. Each Run here lives only within
    // the call that received that input.
    const DirectSendInput& in;
    QString batchId;
    QDateTime sendTime;
    QString text;  // with the signature
    int passes = 1;
    // rows collects the SendSm rows of the run. cards is searched by CellPhone for salutation
    // titles.
    RecordsetPtr rows;
    RecordsetPtr cards;
    std::unique_ptr<HttpSync> ownFetcher;
    IUrlFetcher* fetcher = nullptr;
    std::unique_ptr<clsAccess> svc;
    bool offline = false;
    qint64 count = 0;  // messages of the run: decides the stock check and the progress window
    // progress starts at 10 and only rises. progressStep updates the view only with a larger
    // value.
    int progress = 10;
    // accepted and failed count rows written with state 1 and any other state. requests counts
    // service calls, and saved counts rows stored.
    int accepted = 0;
    int failed = 0;
    int requests = 0;
    int saved = 0;

    int recipients() const { return int(in.recipients.size()); }
};

DirectSend::DirectSend(Deps deps)
    : m_deps(std::move(deps)), m_splitter(std::make_unique<MessageSplitter>(m_deps.prompter)) {}

DirectSend::~DirectSend() = default;

// Any text that parses as a double after trimming counts, such as " 12.5 ". appendRow then leaves
// UserNames unset for it.
bool DirectSend::IsNumericText(const QString& text) {
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

// The service date puts the month first, with two-digit month and day and a four-digit year.
QString DirectSend::ServiceDate(const QDate& d) {
    return d.toString(QStringLiteral("MM/dd/yyyy"));
}

DirectSend::Result DirectSend::xpSend(const DirectSendInput& in) {
    IDirectSendView& view = m_deps.view;
    QString refusal;
    // The checks run in this order and only the first refusal is shown: no recipient, then blank
    // text or a lone CRLF, then neither online nor offline.
    if (in.recipients.isEmpty()) {
        refusal = kNoRecipient;
    } else if (in.text.trimmed().isEmpty() || in.text == QStringLiteral("\r\n")) {
        refusal = kBlankText;
    } else if (!gOnline && !gOffline) {
        refusal = kNotLoggedIn;
    }
    if (!refusal.isEmpty()) {
        m_deps.prompter.warn(refusal);
        // Only the blank-text refusal moves the focus. Every refusal turns the send timer back on.
        if (refusal == kBlankText) view.focus(IDirectSendView::Field::Text);
        view.setSendTimer(true);
        return {Outcome::Refused};
    }
    return run(Kind::Button, 0, in);
}

DirectSend::Result DirectSend::SendTimedDirect(int mode, const DirectSendInput& in) {
    // Modes other than 0 and 1 return Ignored with no prompt. Only mode 1, a scheduled send,
    // checks the send time.
    if (mode != 0 && mode != 1) return {Outcome::Ignored};
    if (mode == 1 && sendTimeRefused(in)) return {Outcome::Refused};
    return run(Kind::Timed, mode, in);
}

DirectSend::Result DirectSend::SendMassDirect(int mode, const DirectSendInput& in) {
    if (mode != 0 && mode != 1) return {Outcome::Ignored};
    if (mode == 1 && sendTimeRefused(in)) return {Outcome::Refused};
    return run(Kind::Mass, mode, in);
}

bool DirectSend::sendTimeRefused(const DirectSendInput& in) {
    const QDateTime now = m_deps.clock.now();
    bool later = false;
    // With wholeHour only hours are compared, so at 14:30 a send time of 14:59 today is refused.
    // Otherwise the zero-padded "HH:mm" strings compare in time order, so 14:31 passes at 14:30.
    if (in.wholeHour)
        later = in.sendTime.hour() > now.time().hour();
    else
        later = in.sendTime.toString(QStringLiteral("HH:mm")) > now.toString(QStringLiteral("HH:mm"));
    // A day already gone can no more be sent on than a minute already gone today.
    const bool refused = !in.sendDate.isValid() || in.sendDate < now.date() || (in.sendDate == now.date() && !later);
    if (!refused) return false;
    m_deps.prompter.warn(kSendTimePassed);
    m_deps.view.focus(IDirectSendView::Field::SendTime);
    m_deps.view.setSendTimer(true);
    return true;
}

DirectSend::Result DirectSend::run(Kind kind, int mode, const DirectSendInput& in) {
    IDirectSendView& view = m_deps.view;
    // The signature is added in parentheses before the unsendable check, so its characters are
    // checked as well.
    const QString text = in.signature ? in.text + QLatin1Char('(') + gSignature + QLatin1Char(')') : in.text;
    // Nothing goes out, or waits to go, with "?" in place of what the user wrote.
    if (const QString refusal = UnsendableText(text); !refusal.isEmpty()) {
        m_deps.prompter.warn(refusal);
        view.focus(IDirectSendView::Field::Text);
        view.setSendTimer(true);
        return {Outcome::Refused};
    }
    Run r{kind, mode, in};
    r.rows = m_deps.store.GetRs(QStringLiteral("SendSm"));
    r.cards = m_deps.store.GetRs(QStringLiteral("CardData"));
    // From here the window is disabled. The guard below undoes this on every exit, including the
    // refusal return after titlesRefused.
    view.pushBusyCursor();
    view.setWindowEnabled(false);
    // However the run ends, even by something thrown past the catch below (its own box among
    // them), the window and the send tick are given back: a held tick would send nothing more.
    const auto giveBack = qScopeGuard([&view] {
        view.unloadProgress();
        view.setSendTimer(true);
        view.setWindowEnabled(true);
        view.popBusyCursor();
    });

    const QDateTime now = m_deps.clock.now();
    // The batch id is the start time to the second, and every row of the run shares it.
    r.batchId = now.toString(QStringLiteral("yyMMddHHmmss"));
    // A scheduled send (mode 1) goes at the whole hour of the chosen time on the chosen date.
    // Otherwise the send time is now, with milliseconds dropped.
    r.sendTime = mode == 1 ? QDateTime(in.sendDate, QTime(in.sendTime.hour(), 0))
                           : QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    r.text = text;
    // Any nonzero repeat makes two passes, so each message is sent or queued twice.
    r.passes = in.repeat != 0 ? 2 : 1;
    // gOffline is read once here, so a later change of it does not switch paths mid-run.
    r.offline = gOffline;

    Result res;
    try {
        // A missing recordset ends the run through the catch, showing the store's own error when
        // it has one.
        if (!r.rows || !r.cards)
            throw RunError(m_deps.store.lastError().isEmpty() ? kSaveFailed : m_deps.store.lastError());
        // Titles are checked only when salutations are on and the run is not Mass. Mass paths
        // never put a title in front of the text.
        if (in.salutation != 0 && kind != Kind::Mass && titlesRefused(r)) {
            res.outcome = Outcome::Refused;
            return res;
        }
        bool close = false;
        if (r.offline) {
            close = offlineRun(r);
        } else {
            // The send tick is held only for online runs; the guard releases it.
            view.setSendTimer(false);
            // A fetcher from the deps is used as given. Otherwise one HttpSync is created for this
            // run and lives as long as r.
            if (!m_deps.fetcher) r.ownFetcher = std::make_unique<HttpSync>();
            r.fetcher = m_deps.fetcher ? m_deps.fetcher : r.ownFetcher.get();
            r.svc = std::make_unique<clsAccess>(r.fetcher);
            close = onlineRun(r);
        }
        // close is false when the run stopped on its own after a warning or a refused split. In
        // that case closeRun, with its save and its box, is skipped.
        if (close) {
            closeRun(r);
            // The outcome follows the same order as closeRun's box: Queued when offline, otherwise
            // Sent with no failure, Failed with nothing accepted, and Partial for a mix.
            if (r.offline)
                res.outcome = Outcome::Queued;
            else if (r.failed == 0)
                res.outcome = Outcome::Sent;
            else if (r.accepted == 0)
                res.outcome = Outcome::Failed;
            else
                res.outcome = Outcome::Partial;
        } else {
            res.outcome = Outcome::Stopped;
        }
    } catch (const std::exception& e) {
        // On an error the progress is hidden, the compose area is cleared and the error text
        // replaces the closing box. The counts reached so far are still returned.
        view.hideProgress();
        view.clearCompose(true);
        m_deps.prompter.warn(QString::fromUtf8(e.what()));
        res.outcome = Outcome::Error;
    }
    res.saved = r.saved;
    res.accepted = r.accepted;
    res.failed = r.failed;
    res.requests = r.requests;
    return res;
}

bool DirectSend::splitSM(const QString& text, QStringList& parts, bool isClew, bool isTil) {
    // An injected splitSM replaces the MessageSplitter only for calls through this method.
    // SplitSM2 and SplitLongSM always go to m_splitter.
    if (m_deps.splitSM) return m_deps.splitSM(text, parts, isClew, isTil);
    return m_splitter->SplitSM(text, parts, isClew, isTil);
}

QString DirectSend::messageFor(Run& r, const QString& number) const {
    // A title is put in front only with salutations on and a card whose CellPhone equals the
    // number. An empty title, or no such card, leaves the text as it is.
    if (r.in.salutation == 0) return r.text;
    if (!r.cards->findFirst(Predicate::equal(QStringLiteral("CellPhone"), number))) return r.text;
    const QString title = r.cards->text(u"Title");
    return title.isEmpty() ? r.text : title + QStringLiteral("：") + r.text;
}

bool DirectSend::titlesRefused(Run& r) {
    // The text was checked before the run; a card's title put in front of it is checked here,
    // in the message as it goes, so no recipient gets "?" for a character of the title.
    constexpr qsizetype kNamedRecipients = 10;
    QStringList lines;
    qsizetype refused = 0;
    for (const DirectRecipient& to : std::as_const(r.in.recipients)) {
        QStringList names;
        // Only recipients whose message has unsendable characters get a line, listing what
        // CollectUnsendable gathered into names.
        if (!CollectUnsendable(messageFor(r, to.number), names)) continue;
        if (++refused <= kNamedRecipients)
            lines << QStringLiteral("发往%1：").arg(to.number) + UnsendableNamesList(names);
    }
    if (refused == 0) return false;
    if (refused > kNamedRecipients)
        lines << QStringLiteral("另有%1个接收者的短信也有无法发送的字符").arg(refused - kNamedRecipients);
    lines.prepend(QStringLiteral("短信内容中有以下字符无法发送："));
    lines << QStringLiteral("请修改接收者的称呼后再发送");
    m_deps.prompter.warn(lines.join(QLatin1Char('\n')));
    return true;
}

void DirectSend::appendRow(Run& r, const DirectRecipient& to, const QString& content, int state) {
    // Each call adds one pending row. Note keeps the text as typed, without signature or title,
    // while Content holds what was sent.
    Recordset& rs = *r.rows;
    rs.addNew();
    rs.setValue(u"RevCode", to.number);
    rs.setValue(u"SmID", r.batchId);
    rs.setValue(u"Content", content);
    rs.setValue(u"Note", r.in.text);
    if (!IsNumericText(to.name)) rs.setValue(u"UserNames", to.name);
    // Queued rows carry neither SendDate nor State and are not counted. State 1 counts as accepted
    // and any other state as failed.
    if (state != kNoStateWritten) {
        rs.setValue(u"SendDate", r.sendTime);
        rs.setValue(u"State", state);
        if (state == 1)
            ++r.accepted;
        else
            ++r.failed;
    }
}

int DirectSend::progressStep(Run& r, int pass, int index) {
    const int n = r.recipients();
    // Runs of 200 messages or fewer show no progress and get 0.
    if (r.count <= kProgressAbove || n == 0) return 0;
    // With two passes, progress runs from 20 to 60 in the first pass and from 60 to 100 in the
    // second. With 400 recipients, pass 1 at index 200 gives 20+40+20 = 80. One pass runs from 20
    // to 100.
    const int v = r.passes == 2 ? 20 + pass * 40 + (index * 40) / n : 20 + (index * 80) / n;
    if (v > r.progress) {
        r.progress = v;
        m_deps.view.setProgress(v);
    }
    return v;
}

bool DirectSend::offlineRun(Run& r) {
    IDirectSendView& view = m_deps.view;
    const int n = r.recipients();
    QStringList parts;
    if (r.kind == Kind::Mass) {
        // Pending rows are sent one by one by the send timer, so each holds one part: cut by
        // the service's length when a keyword check has given it, else by the fixed length.
        const bool ok =
            gWordNum >= 1 ? m_splitter->SplitSM2(r.text, parts, gWordNum, 1) : splitSM(r.text, parts, true, false);
        if (!ok) return false;
        // A split that succeeded but left no part becomes a run error, shown as kNoParts.
        if (parts.isEmpty()) throw RunError(kNoParts);
        // The part loop is outside the recipient loop, so every recipient gets part 1 before
        // anyone gets part 2.
        for (int pass = 0; pass < r.passes; ++pass)
            for (const QString& part : parts)
                for (const DirectRecipient& to : r.in.recipients) appendRow(r, to, part, kNoStateWritten);
        return true;
    }

    if (r.kind == Kind::Button) {
        if (!splitSM(r.text, parts, true, r.in.salutation != 0)) return false;
        // count is passes × recipients × parts, and it decides whether the queue progress appears.
        // For example, 2 passes, 60 recipients and 2 parts give 240, which is above 200.
        r.count = qint64(r.passes) * n * parts.size();
    } else {
        if (!m_splitter->SplitLongSM(r.text, parts, true)) return false;
        // Timed runs count one message per recipient per pass.
        r.count = qint64(r.passes) * n;
    }
    for (int pass = 0; pass < r.passes; ++pass) {
        for (int i = 0; i < n; ++i) {
            const DirectRecipient& to = r.in.recipients.at(i);
            // The window opens once, at the first recipient of the first pass.
            if (r.count > kProgressAbove && pass == 0 && i == 0) view.showProgress(kQueueCaption);
            const QString message = messageFor(r, to.number);
            // With bulkByParts, a button message is split again for each recipient with both flags
            // false, one row per part. Otherwise the first element of SplitLongSM's result becomes
            // the single row, and an empty result gives an empty Content.
            if (m_deps.bulkByParts && r.kind == Kind::Button) {
                // The send timer sends each pending row as it stands, so every part is a row.
                QStringList own;
                if (!splitSM(message, own, false, false)) return false;
                for (const QString& part : own) appendRow(r, to, part, kNoStateWritten);
            } else {
                QStringList whole;
                if (!m_splitter->SplitLongSM(message, whole, true)) return false;
                appendRow(r, to, whole.value(0), kNoStateWritten);
            }
            if (r.count > kProgressAbove) {
                progressStep(r, pass, i + 1);
                // Only runs above the threshold step the progress and yield between recipients.
                view.yield();
            }
        }
    }
    return true;
}

bool DirectSend::onlineRun(Run& r) {
    QStringList first;
    const int n = r.recipients();
    if (r.kind == Kind::Mass) {
        // Mass runs need the part length from gWordNum. Below 1 they warn and stop without saving.
        if (gWordNum < 1) {
            m_deps.prompter.warn(kNoWordNum);
            return false;
        }
        if (!m_splitter->SplitSM2(r.text, first, gWordNum, 1)) return false;
        r.count = qint64(n) * r.passes * first.size();
        return massPath(r, first);
    }
    const bool byParts = m_deps.bulkByParts && r.kind == Kind::Button;
    bool ok = false;
    // Timed runs, and other runs when gSendMode is 1 without bulkByParts, use SplitLongSM; the
    // rest use splitSM. The split result feeds the count and, with bulkByParts, the texts sent.
    if (r.kind == Kind::Timed || (gSendMode == 1 && !byParts))
        ok = m_splitter->SplitLongSM(r.text, first, true);
    else
        ok = splitSM(r.text, first, true, r.in.salutation != 0);
    if (!ok) return false;
    // With salutations each recipient gets its own message, so no bulk request is made.
    if (r.in.salutation != 0) return perRecipient(r);
    // Timed runs count one message per recipient and pass; other runs count the parts. For
    // example, 150 recipients, 1 pass and 2 parts give 300.
    r.count = qint64(n) * r.passes * (r.kind == Kind::Timed ? 1 : first.size());
    if (byParts) {
        if (first.isEmpty()) throw RunError(kNoParts);
        return massPath(r, first);
    }
    // A bulk request carries the whole text as one long message.
    return massPath(r, QStringList{r.text});
}

bool DirectSend::perRecipient(Run& r) {
    IDirectSendView& view = m_deps.view;
    const int n = r.recipients();
    // The estimate assumes 60 characters per message. A 130-character text with 2 passes and 10
    // recipients counts 2 × 10 × 3 = 60.
    r.count = qint64(r.passes) * n * (r.text.size() / 60 + 1);
    // The stock is compared only when its query answers kOk; any other answer lets sending go
    // ahead.
    if (r.svc->GetSMSStock(*r.fetcher, gActiveID) == clsAccess::kOk && r.svc->Stock < r.count) {
        m_deps.prompter.warn(stockText(r.count, r.svc->Stock));
        return false;
    }
    for (int pass = 0; pass < r.passes; ++pass) {
        for (int i = 0; i < n; ++i) {
            const DirectRecipient& to = r.in.recipients.at(i);
            // showProgress is called at the first recipient of every pass, not only the first
            // pass.
            if (r.count > kProgressAbove && i == 0) view.showProgress(kSendCaption);
            QStringList parts;
            if (!splitSM(messageFor(r, to.number), parts, false, false)) return false;
            for (const QString& part : parts) {
                // One request goes out per part, and each part is written as a row with state 1
                // for kOk and 2 otherwise.
                const qint32 code = r.svc->SendSMS(*r.fetcher, gActiveID, to.number, part);
                ++r.requests;
                appendRow(r, to, part, code == clsAccess::kOk ? 1 : 2);
                // The account may send no more: what was sent so far is recorded.
                if (code == clsAccess::kNoQuota) return true;
            }
            const int v = progressStep(r, pass, i + 1);
            // Large runs yield only when the returned progress value is a multiple of 5.
            if (r.count > kProgressAbove && v % 5 == 0) view.yield();
        }
    }
    return true;
}

bool DirectSend::massPath(Run& r, const QStringList& texts) {
    const int n = r.recipients();
    // The first answer decides how to go on. Not logged in and failed each warn and stop, kOk
    // compares the stock with count, and any other answer goes on unchecked.
    const qint32 first = r.svc->GetSMSStock(*r.fetcher, gActiveID);
    if (first == clsAccess::kNotLoggedIn) {
        m_deps.prompter.warn(kStockNotLoggedIn);
        return false;
    }
    if (first == clsAccess::kFailed) {
        m_deps.prompter.warn(kStockNetwork);
        return false;
    }
    if (first == clsAccess::kOk && r.svc->Stock < r.count) {
        m_deps.prompter.warn(stockText(r.count, r.svc->Stock));
        return false;
    }
    for (int pass = 0; pass < r.passes; ++pass) {
        for (const QString& text : texts) {
            // Before each text of each pass the stock is asked again and compared with n, one
            // message per recipient for this walk.
            if (r.svc->GetSMSStock(*r.fetcher, gActiveID) == clsAccess::kOk && n > r.svc->Stock) {
                // What earlier walks sent stays on record.
                if (r.rows->pendingRows().size() > 0) {
                    if (!m_deps.store.DatSave(QStringLiteral("SendSm"), r.rows)) throw RunError(kSaveFailed);
                    // saved grows by recordCount here, while closeRun adds the pending count.
                    r.saved += int(r.rows->recordCount());
                }
                m_deps.prompter.warn(stockText(n, r.svc->Stock));
                return false;
            }
            QStringList numbers;
            int from = 0;
            for (int i = 0; i < n; ++i) {
                numbers << r.in.recipients.at(i).number;
                // Numbers are gathered until 100 are held or the last recipient is reached. 250
                // recipients go out in requests of 100, 100 and 50, joined with ";".
                if ((i + 1) % kBulkSize != 0 && i != n - 1) continue;
                const QString phones = numbers.join(QLatin1Char(';'));
                // A reply without ErrPhones must not reuse the numbers of an earlier one.
                r.svc->ErrPhones.clear();
                qint32 code = 0;
                // Mass runs and bulkByParts button runs send each part with the plain bulk calls.
                // Other runs send the whole text with the long calls. Mode 1 adds the service date
                // and the scheduled hour.
                if (r.kind == Kind::Mass || (m_deps.bulkByParts && r.kind == Kind::Button)) {
                    code = r.mode == 1
                               ? r.svc->SendMessSMSLater(*r.fetcher, gActiveID, text, phones,
                                                         ServiceDate(r.in.sendDate), qint16(r.in.sendTime.hour()))
                               : r.svc->SendMessSMS(*r.fetcher, gActiveID, text, phones);
                } else {
                    code = r.mode == 1
                               ? r.svc->SendLongMessSMSLater(*r.fetcher, gActiveID, text, phones,
                                                             ServiceDate(r.in.sendDate), qint16(r.in.sendTime.hour()))
                               : r.svc->SendLongMessSMS(*r.fetcher, gActiveID, text, phones);
                }
                ++r.requests;
                QSet<QString> refused;
                // With code 2202, the numbers in ErrPhones (split on ";" and trimmed) fail and the
                // rest of this request are accepted. Any code other than kOk or 2202 fails the
                // whole request.
                if (code == 2202) {
                    const QStringList named = r.svc->ErrPhones.split(QLatin1Char(';'), Qt::SkipEmptyParts);
                    for (const QString& p : named) refused.insert(p.trimmed());
                }
                // Rows from index from through i cover exactly the numbers of this request.
                for (int k = from; k <= i; ++k) {
                    const DirectRecipient& to = r.in.recipients.at(k);
                    const bool ok = code == clsAccess::kOk || (code == 2202 && !refused.contains(to.number));
                    appendRow(r, to, text, ok ? 1 : 2);
                }
                numbers.clear();
                from = i + 1;
            }
        }
    }
    return true;
}

void DirectSend::closeRun(Run& r) {
    IDirectSendView& view = m_deps.view;
    // A failed save throws into run's catch before the box is shown.
    const qsizetype added = r.rows->pendingRows().size();
    if (added > 0 && !m_deps.store.DatSave(QStringLiteral("SendSm"), r.rows)) throw RunError(kSaveFailed);
    r.saved += int(added);
    view.hideProgress();
    view.clearCompose(true);
    QString box;
    // Offline runs always get the queued box, whatever they counted.
    if (r.offline)
        box = kQueued;
    else if (r.failed == 0)
        box = kAllSent;
    else if (r.accepted == 0)
        box = kNoneSent;
    else
        box = kPartly;
    m_deps.prompter.warn(box);
}

DirectSend::Result DirectSend::addSMS_DB(int SendType, const DirectSendInput& in) {
    // addSMS_DB writes a state-1 row per part and recipient without contacting the service.
    // SendType 1 stamps the scheduled whole hour.
    if (SendType != 0 && SendType != 1) return {Outcome::Ignored};
    IDirectSendView& view = m_deps.view;
    Run r{Kind::Button, SendType, in};
    const QDateTime now = m_deps.clock.now();
    r.sendTime = SendType == 1
                     ? QDateTime(in.sendDate, QTime(in.sendTime.hour(), 0))
                     : QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    r.batchId = now.toString(QStringLiteral("yyMMddHHmmss"));
    r.text = in.text;
    if (in.signature) r.text += QLatin1Char('(') + gSignature + QLatin1Char(')');
    r.passes = in.repeat != 0 ? 2 : 1;
    Result res{Outcome::Recorded};
    try {
        r.rows = m_deps.store.GetRs(QStringLiteral("SendSm"));
        if (!r.rows) throw RunError(kSaveFailed);
        QStringList parts;
        // With gSendMode nonzero, the whole text is one row if LongSM2Units accepts it for
        // gWordNum and gLongWordNum. Otherwise SplitSM2 cuts it by gWordNum, and an empty result
        // is an error.
        if (gSendMode != 0) {
            if (!LongSM2Units(r.text, gWordNum, gLongWordNum)) throw RunError(kLongSplitErrorText);
            parts = QStringList{r.text};
        } else if (!tavo::SplitSM2(r.text, parts, gWordNum) || parts.isEmpty()) {
            throw RunError(kNoParts);
        }
        // With salutation equal to 1, no row is written here.
        if (in.salutation != 1) {
            for (int pass = 0; pass < r.passes; ++pass) {
                // yield is called before each pass, each part and each recipient.
                view.yield();
                for (const QString& part : parts) {
                    view.yield();
                    for (const DirectRecipient& to : in.recipients) {
                        view.yield();
                        appendRow(r, to, part, 1);
                    }
                }
            }
        }
        const qsizetype added = r.rows->pendingRows().size();
        if (added > 0 && !m_deps.store.DatSave(QStringLiteral("SendSm"), r.rows)) throw RunError(kSaveFailed);
        res.saved = int(added);
        view.yield();
        view.clearCompose(false);
    } catch (const std::exception& e) {
        // The compose area is cleared with false on both success and error, where run passes true.
        view.clearCompose(false);
        m_deps.prompter.warn(QString::fromUtf8(e.what()));
        res.outcome = Outcome::Error;
    }
    return res;
}

}  // namespace tavo
