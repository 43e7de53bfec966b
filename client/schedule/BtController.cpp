#include "client/schedule/BtController.h"

#include "client/schedule/TSendController.h"
#include "client/schedule/TimeText.h"

#include "client/common/Ansi.h"
#include "client/common/ErrLog.h"
#include "client/common/HandlerError.h"
#include "client/common/Session.h"
#include "client/common/StoreWait.h"
#include "client/common/WorkScope.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/MessageSplitter.h"
#include "client/protocol/Splitters.h"
#include "client/protocol/clsAccess.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/core/SettingsStore.h"
#include "platform/store/DataSets.h"

#include <QList>
#include <QTimer>

#include <memory>

namespace tavo {

namespace {

// A card whose greeting the service's code page cannot carry, named in the run's box: the card,
// its number and the refusal; past kKeptBackNamed cards, how many more.
const QString kKeptBackCard = QStringLiteral("生日祝福（名片“%1”，发往%2）：");
const QString kKeptBackMore = QStringLiteral("另有%1张名片的生日祝福也因无法发送的字符没有发送");
constexpr qsizetype kKeptBackNamed = 5;

}  // namespace

BtController::BtController(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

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

struct BtController::Run {
    explicit Run(std::function<void()> stop) : work(nullptr, WorkScope::Store::Free, std::move(stop)) {}

    struct Part {
        QString number;
        QString text;
    };
    // A card to greet: its parts, and whether the user is asked first (a long greeting).
    struct Card {
        QString number;
        QStringList parts;
        int count = 1;
        bool ask = false;
    };
    QList<Card> cards;
    // The lines of the box naming the cards whose greeting is kept back.
    QStringList keptBack;
    int nextCard = 0;
    // The question open for a card: its number (an answer the quit has passed over is not heard).
    int question = 0;
    bool asking = false;
    QList<Part> parts;
    int next = 0;
    QDate today;
    QString batchId;
    Ended ended;
    TickReport report;
    // What the service answered, to be recorded: number, text, state, when.
    struct Sent {
        QString number;
        QString text;
        int state;
        QDateTime written;
    };
    QList<Sent> sent;
    // A step threw: the tick sends and asks nothing more and ends with its save.
    bool failed = false;
    std::unique_ptr<HttpSync> ownFetcher;
    IUrlFetcher* fetcher = nullptr;
    std::unique_ptr<clsAccess> svc;
    // Registers the tick with the quit: a quit waits for its save.
    WorkScope work;
};

BtController::~BtController() = default;

bool BtController::storeHeld() const {
    return m_deps.storeHeld ? m_deps.storeHeld() : LocalStoreHeld();
}

void BtController::step(const std::function<void()>& work) {
    // A reply to a run that has ended (it failed while its request was out) is not heard.
    if (!m_run) return;
    const QString object = QStringLiteral("frmMain"), procedure = QStringLiteral("tmrBt_Timer");
    if (RunStep(object, procedure, work) || !m_run) return;
    // The failure is in the error log. The greetings the service took are recorded and the day
    // marked, so none goes twice; the tick ends and the timer's next fall runs.
    if (!m_run->failed) {
        m_run->failed = true;
        if (RunStep(object, procedure, [this] { save(); }) || !m_run) return;
    }
    finish();
}

bool BtController::tmrBt_Timer(Ended ended) {
    if (m_run) return false;
    const auto endNow = [&ended](const TickReport& r) {
        if (ended) ended(r);
        return true;
    };
    const bool connected = m_deps.isOnline ? m_deps.isOnline() : false;
    if (!connected || !gOnline) return endNow({});
    const QDateTime start = m_deps.clock.now();
    if (!due(start)) return endNow({});

    RecordsetPtr cards = m_deps.store.GetRs(QStringLiteral("CardData"));
    if (!cards) return endNow({});
    // A quit while a question is open goes on at once, as if it were cancelled.
    m_run = std::make_unique<Run>([this] {
        QTimer::singleShot(0, this, [this] {
            if (!m_run || !m_run->asking) return;
            m_run->asking = false;
            ++m_run->question;
            step([this] { nextCard(); });
        });
    });
    Run& r = *m_run;
    r.ended = std::move(ended);
    r.today = start.date();
    r.batchId = start.toString(QStringLiteral("yyMMddHHmmss"));
    step([this, &cards] { this->start(*cards); });
    return true;
}

void BtController::start(const Recordset& c) {
    Run& r = *m_run;
    const int fBirthday = c.fieldIndex(u"Birthday"), fState = c.fieldIndex(u"State"),
              fPhone = c.fieldIndex(u"CellPhone"), fTitle = c.fieldIndex(u"Title"), fName = c.fieldIndex(u"Name");
    for (qsizetype pos = 0; pos < c.recordCount(); ++pos) {
        const QDate born = c.valueAt(pos, fBirthday).toDateTime().date();
        const QString number = c.textAt(pos, fPhone).trimmed();
        const bool greet = born.isValid() && born.month() == r.today.month() && born.day() == r.today.day() &&
                           c.valueAt(pos, fState).toLongLong() == 0 && !number.isEmpty();
        if (!greet) continue;
        const QString greeting = GreetingText(c.textAt(pos, fTitle));
        // The greeting is checked as the service gets it, the card's title and the signature in
        // it: a character the code page cannot carry would reach the card as "?" and be recorded
        // as sent with what was written. That card is kept back; the others are greeted.
        QStringList unsendable;
        if (CollectUnsendable(greeting, unsendable)) {
            ++r.report.keptBack;
            if (r.keptBack.size() < kKeptBackNamed)
                r.keptBack << kKeptBackCard.arg(c.textAt(pos, fName).trimmed(), number) +
                                  UnsendableNamesText(unsendable);
            continue;
        }
        const FixedSplit plan = SplitSMPlan(greeting, false);
        r.cards << Run::Card{number, plan.parts, plan.count, plan.split};
    }
    if (!m_deps.fetcher) r.ownFetcher = std::make_unique<HttpSync>();
    r.fetcher = m_deps.fetcher ? m_deps.fetcher : r.ownFetcher.get();
    r.svc = std::make_unique<clsAccess>(r.fetcher);
    if (!r.keptBack.isEmpty()) {
        // One box names the cards kept back. It only tells: the other cards are greeted at once,
        // and it stays open beside the run (and past it) until the user closes it.
        if (r.report.keptBack > kKeptBackNamed) r.keptBack << kKeptBackMore.arg(r.report.keptBack - kKeptBackNamed);
        m_deps.prompter.openMessage(r.keptBack.join(QLatin1Char('\n')), kProgramTitle, MsgIcon::Warning, MsgButtons::Ok,
                                    this, [](MsgAnswer) {});
    }
    nextCard();
}

void BtController::nextCard() {
    Run& r = *m_run;
    while (r.nextCard < r.cards.size()) {
        const Run::Card& card = r.cards[r.nextCard++];
        if (!card.ask) {
            ++r.report.greeted;
            for (const QString& part : card.parts) r.parts << Run::Part{card.number, part};
            continue;
        }
        if (gExiting || r.work.stopRequested()) continue;
        // A long greeting is sent only with the user's consent; the box does not wait.
        r.asking = true;
        const int question = ++r.question;
        const int index = r.nextCard - 1;
        m_deps.prompter.openMessage(SplitSMQuestion(card.count), kProgramTitle, MsgIcon::Information,
                                    MsgButtons::OkCancel, this, [this, question, index](MsgAnswer a) {
                                        if (!m_run || !m_run->asking || m_run->question != question) return;
                                        m_run->asking = false;
                                        step([&] {
                                            if (a == MsgAnswer::Ok) {
                                                const Run::Card& c = m_run->cards[index];
                                                ++m_run->report.greeted;
                                                for (const QString& part : c.parts)
                                                    m_run->parts << Run::Part{c.number, part};
                                            }
                                            nextCard();
                                        });
                                    });
        return;
    }
    sendNext();
}

void BtController::sendNext() {
    Run& r = *m_run;
    if (r.next >= r.parts.size() || gExiting || r.work.stopRequested()) return save();
    const Run::Part part = r.parts[r.next++];
    ++r.report.requests;
    r.svc->SendSMS(*r.fetcher, gActiveID, part.number, part.text, this, [this, part](qint32 code) {
        step([&] {
            const int state = StateAfter(code);
            if (state != 0) m_run->sent << Run::Sent{part.number, part.text, state, m_deps.clock.now()};
            sendNext();
        });
    });
}

void BtController::save() {
    Run& r = *m_run;
    if (storeHeld()) {
        WhenStoreFree(
            this, [this] { step([this] { save(); }); }, [this] { return storeHeld(); });
        return;
    }
    if (!r.sent.isEmpty()) {
        RecordsetPtr rows = m_deps.store.GetRs(QStringLiteral("SendSm"));
        bool saved = false;
        if (rows) {
            for (const Run::Sent& s : r.sent) {
                rows->addNew();
                rows->setValue(u"RevCode", s.number);
                rows->setValue(u"SmID", r.batchId);
                rows->setValue(u"Content", s.text);
                rows->setValue(u"SendDate", ToMinute(s.written));
                rows->setValue(u"Note", gBtdContent);
                rows->setValue(u"State", s.state);
                ++r.report.rows;
            }
            saved = m_deps.store.DatSave(QStringLiteral("SendSm"), rows);
        }
        if (!saved) logHandlerError(QStringLiteral("frmMain"), QStringLiteral("tmrBt_Timer"), m_deps.store.lastError());
    }
    // Marked however the run ended: a card greeted must not be greeted again today.
    m_deps.settings.setValue(kSection, r.today.toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("1"));
    m_deps.settings.sync();
    r.report.ran = true;
    finish();
}

void BtController::finish() {
    std::unique_ptr<Run> run = std::move(m_run);
    const TickReport report = run->report;
    const Ended ended = std::move(run->ended);
    run.reset();
    if (ended) ended(report);
}

}  // namespace tavo
