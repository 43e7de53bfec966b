#include "client/send/SendWindowController.h"

#include "client/common/WorkScope.h"

#include "client/common/HandlerError.h"
#include "client/common/PackedNumber.h"
#include "client/common/Session.h"
#include "client/common/TextHelpers.h"
#include "client/send/BatchLink.h"
#include "client/send/BulkRecipientAdder.h"
#include "client/send/CardDirectory.h"
#include "client/send/RecipientEditing.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace tavo {

namespace {
const QString kObject = QStringLiteral("frmSend");
}

// Marks the window busy for as long as it lives; the last one out says the work has ended.
class SendWindowController::Busy {
public:
    explicit Busy(SendWindowController& c) : m_c(c) {
        if (m_c.m_busy++ == 0) emit m_c.workStarted();
    }
    ~Busy() {
        if (--m_c.m_busy == 0) emit m_c.workEnded();
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    SendWindowController& m_c;
};

// The batch link of the window's sends: the window is busy while the batch window runs.
class SendWindowController::GuardedBatchLink final : public IBatchLink {
public:
    GuardedBatchLink(SendWindowController& c, IBatchLink& link) : m_c(c), m_link(link) {}
    bool SendUdp(const NormalBatch& batch) override {
        const Busy busy(m_c);
        return m_link.SendUdp(batch);
    }

private:
    SendWindowController& m_c;
    IBatchLink& m_link;
};

SendWindowController::SendWindowController(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {
    m_deps.compose.policy = ComposeController::sendWindowPolicy();
    m_link = std::make_unique<GuardedBatchLink>(*this, m_deps.compose.batch);
    const ComposeController::Deps& c = m_deps.compose;
    m_compose = std::make_unique<ComposeController>(
        ComposeController::Deps{c.prompter, c.clock, c.keyword, *m_link, c.cards, c.seal, c.pushBusyCursor,
                                c.keywordTimer, c.phrasePicker, c.cardPicker, c.policy});
    // The list's own loads (a paste) act the same way in tests.
    if (m_deps.yield) m_compose->recipients().setYield(m_deps.yield);
}

SendWindowController::~SendWindowController() = default;

void SendWindowController::setWindow(QObject* window) {
    m_window = window;
    m_compose->setWindow(window);
}

void SendWindowController::Form_Load(const SendWindowRequest& request) {
    ComposeController& c = *m_compose;
    if (request.callingControl == QLatin1String("lvwDB")) {
        if (!request.phrase.isEmpty()) c.insertPhrase(0, request.phrase);
    } else if (request.callingControl == QLatin1String("vfgCB")) {
        // Only cards that may receive messages, and only those with a number, become items.
        QList<RecipientItem> items;
        items.reserve(request.recipients.size());
        for (const SendWindowRecipient& r : request.recipients) {
            if (r.state != 0 || r.number.isEmpty()) continue;
            items.append(RecipientItem{r.number, r.name, kIconGridCard});
        }
        list().addBatch(items);
    }
    const QDateTime now = m_deps.compose.clock.now();
    c.setMinSendDate(now.date());
    c.setSendDate(now.date());
    const QDateTime next = now.addSecs(3600);
    c.setSendTime(QTime(next.time().hour(), 0));
    c.recipients().refreshCaption();
    // The length caption and the limit as the main window sets them for its compose page.
    const int reserve = c.salutationBox() ? 6 : 2;
    const qsizetype cut = c.lengthLabel().indexOf(QStringLiteral("；"));
    const QString head = cut >= 0 ? c.lengthLabel().left(cut + 1) : kLengthHead;
    c.setLengthLabel(head + QStringLiteral("短消息正文长度") +
                     QString::number(gSignature.size() + c.text().size() + reserve) + QStringLiteral("字)"));
    c.setMaxLength(static_cast<int>(kComposeLimit - gSignature.size() - reserve));
}

void SendWindowController::xpTInRev_Click() {
    if (!m_deps.pickNumbers || busy()) return;
    const Busy held(*this);
    const std::optional<NumberPicks> picked = m_deps.pickNumbers();
    if (!picked) return;
    const qint64 n = picked->size();
    bool shown = false;
    qint64 passedOver = picked->invalidRows();
    try {
        // Numbers of cards that may not receive messages are passed over.
        const QSet<QString> barred = m_deps.compose.cards.barredNumbers();
        std::vector<quint64> barredCodes;
        barredCodes.reserve(size_t(barred.size()));
        for (const QString& number : barred)
            if (const quint64 code = packed::pack(number)) barredCodes.push_back(code);
        std::sort(barredCodes.begin(), barredCodes.end());
        const auto isBarred = [&](quint64 code) {
            return !barredCodes.empty() && std::binary_search(barredCodes.begin(), barredCodes.end(), code);
        };

        RecipientListModel& l = list();
        // The window's list, its buttons and its close wait for the load.
        WorkScope work(m_window);
        BulkRecipientAdder adder(
            l,
            [this, &work] {
                if (m_deps.yield)
                    m_deps.yield();
                else
                    work.turn();
            },
            m_deps.yieldEveryMs);
        // A list that holds many numbers already moves to its larger room with turns between.
        l.reserve(l.count() + n, [&adder] { adder.yieldIfDue(); });
        ProgressSteps steps(n);
        for (qint64 i = 0; i < n; ++i) {
            if (n - 1 > kProgressThreshold && i == 1) {
                shown = true;
                emit progressShown(kPasteLoadingText, kProgressMaximum, kProgressBase);
            }
            if (const auto value = steps.at(i)) {
                if (shown) emit progressValue(*value);
                adder.yieldNow();
            }
            if ((i & 255) == 0) adder.yieldIfDue();
            // An item shows its name, or its number when the file gave none.
            const QString name = picked->name(i);
            if (const quint64 code = picked->code(i)) {
                if (isBarred(code)) {
                    ++passedOver;
                    continue;
                }
                adder.addCode(code, kIconCard, name.isEmpty() ? nullptr : &name);
            } else {
                const QString number = picked->number(i);
                if (barred.contains(number)) {
                    ++passedOver;
                    continue;
                }
                adder.add(RecipientItem{number, name.isEmpty() ? number : name, kIconCard});
            }
        }
    } catch (const std::exception& e) {
        logHandlerError(kObject, QStringLiteral("xpTInRev_Click"), e);
        emit progressClosed();
        m_compose->recipients().refreshCaption();
        m_deps.compose.prompter.message(errorDescription(e), kProgramTitle, MsgIcon::Warning);
        return;
    }
    emit m_compose->recipients().selectionCleared();
    m_compose->recipients().refreshCaption();
    emit progressClosed();
    // Numbers left out as opted out or invalid are told once, after the list shows the rest.
    if (passedOver > 0)
        m_deps.compose.prompter.message(PassedOverNumbersText(passedOver), kProgramTitle, MsgIcon::None,
                                        MsgButtons::Ok);
}

void SendWindowController::EditRecipientNumbers() {
    try {
        if (!m_deps.editNumbers) return;
        const std::optional<QString> typed = m_deps.editNumbers();
        if (!typed) return;
        addEditedNumbers(list(), *typed, m_deps.compose.cards, false);
        m_compose->recipients().refreshCaption();
    } catch (const std::exception& e) {
        logHandlerError(kObject, QStringLiteral("EditRecipientNumbers"), e);
    }
}

void SendWindowController::ExportRecipients() {
    tavo::ExportRecipients(m_deps.compose.prompter, list());
}

}  // namespace tavo
