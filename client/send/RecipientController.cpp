/*
 * Brings numbers into a RecipientListModel from the number box, the clipboard and the card picker,
 * and removes them again. A caption shows the count. A typed number goes through takeTyped, which
 * checks the card directory and duplicates one number at a time. A paste goes through
 * pasteCandidates and then PasteRecipients, which gathers items in `pending` and hands them to the
 * model in batches, turning the event loop every 15 ms or at each progress step. m_pasting, m_work
 * and m_sinceYield are shared between the paste and its yields. Most entry points end with
 * refreshCaption so the caption follows the count.
 */
#include "client/send/RecipientController.h"

#include "client/common/HandlerError.h"
#include "client/common/TextHelpers.h"
#include "client/common/WorkScope.h"
#include "client/send/CardDirectory.h"
#include "platform/core/Prompter.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSet>
#include <utility>

#include <algorithm>

namespace tavo {

namespace {

const QString kObject = QStringLiteral("frmMain");
// Milliseconds of paste work allowed between turns of the event loop.
constexpr qint64 kYieldEveryMs = 15;

}  // namespace

QString trimBlanks(const QString& s) {
    const QStringView t = TrimNumberPadding(s);
    // Returns s itself when nothing was trimmed, so the common case builds no new string.
    return t.size() == s.size() ? s : t.toString();
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
        lines.append(text.mid(start, i - start));
        // CR LF counts as one line end, and a lone CR or LF each ends a line: "a\r\nb\rc" gives
        // "a", "b", "c".
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    // The text after the last line end is always appended, so "" gives one empty line and "a\n"
    // gives "a" and "".
    lines.append(text.mid(start));
    return lines;
}

qsizetype countLines(const QString& text) {
    // Starts at 1, as splitLines does, so n line ends make n+1 lines, counted without building the
    // list.
    qsizetype lines = 1;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')) {
            ++lines;
        } else if (c == QLatin1Char('\r')) {
            ++lines;
            if (i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
        }
    }
    return lines;
}

QStringList pasteCandidates(const QString& text) {
    QStringList out;
    QSet<QString> taken;
    // `taken` is shared by all three passes. A piece already added by the line pass is not added
    // again when the comma or semicolon pass finds it. Each pass sees the whole text, so a piece
    // only counts where it stands alone between that pass's separators.
    auto pass = [&](const QStringList& pieces) {
        for (const QString& piece : pieces) {
            if (!IsMobileNumber(piece) || taken.contains(piece)) continue;
            taken.insert(piece);
            out.append(piece);
        }
    };
    pass(splitLines(text));
    pass(text.split(QLatin1Char(',')));
    pass(text.split(QLatin1Char(';')));
    return out;
}

RecipientController::RecipientController(IPrompter& prompter, ICardDirectory& cards, CardPicker picker, QObject* parent)
    : QObject(parent), m_prompter(prompter), m_cards(cards), m_cardPicker(std::move(picker)) {
    // Set directly rather than through refreshCaption, so nothing is emitted before any signal is
    // connected.
    m_caption = kRecipientCaptionTag + QStringLiteral("(0个)") + kRecipientCaptionHint;
}

void RecipientController::refreshCaption(bool withHint) {
    QString c = kRecipientCaptionTag + QLatin1Char('(') + QString::number(m_model.count()) + QStringLiteral("个)");
    if (withHint && m_policy.captionHint) c += kRecipientCaptionHint;
    // captionChanged is emitted only on a real change.
    if (c == m_caption) return;
    m_caption = c;
    emit captionChanged(m_caption);
}

void RecipientController::setBox(const QString& text) {
    // Emits only when the text changes, so emptying an already empty box is silent.
    if (m_box == text) return;
    m_box = text;
    emit numberBoxTextChanged(text);
}

void RecipientController::takeTyped(const QString& t, int iconWhenNoCard) {
    const std::optional<CardInfo> card = m_cards.find(t);
    // A barred card returns before setBox, which leaves the number in the box.
    if (card && !card->mayReceive()) {
        // Left in the box for correction.
        m_prompter.message(kBarredNumberText, kProgramTitle, MsgIcon::None, MsgButtons::Ok);
        return;
    }
    // A duplicate is warned about, yet the box is still emptied below.
    if (m_model.contains(t)) {
        m_prompter.message(kAlreadyListedText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
    } else if (card) {
        // A card's number shows its displayText with the card icon; any other number shows itself
        // with the caller's icon.
        m_model.add(t, card->displayText(), kIconCard);
    } else {
        m_model.add(t, t, iconWhenNoCard);
    }
    setBox(QString());
}

void RecipientController::txtRev_Change(QString text) {
    // Tracked without emitting, since the change came from the box itself.
    m_box = text;
    // A mobile number is taken the moment it reaches 11 characters: a 10-digit "1…" waits, and the
    // eleventh digit adds it. Text not starting with "1" returns before the caption is refreshed.
    if (!text.startsWith(QLatin1Char('1'))) return;
    try {
        if (text.size() == kTypedMobileLength) takeTyped(text, m_policy.typedMobileIcon);
    } catch (const std::exception& e) {
        logHandlerError(kObject, QStringLiteral("txtRev_Change"), e);
    }
    refreshCaption();
}

void RecipientController::txtRev_Enter() {
    const QString t = m_box;
    try {
        // Enter handles only numbers starting with "0": 11 or 12 characters are taken with the
        // landline icon, and any other length is refused.
        if (t.startsWith(QLatin1Char('0'))) {
            if (t.size() == 11 || t.size() == 12)
                takeTyped(t, kIconLandline);
            else
                m_prompter.message(kLandlineLengthText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        }
    } catch (const std::exception& e) {
        logHandlerError(kObject, QStringLiteral("txtRev_KeyPress"), e);
    }
    refreshCaption();
}

void RecipientController::pasteClipboard(const QString& text) {
    try {
        // Counted before any parsing, so 25001 lines are refused whole, even when many are blank;
        // PasteRecipients itself has no limit.
        if (countLines(text) > kPasteLineLimit) {
            m_prompter.message(kPasteLimitText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
            return;
        }
    } catch (const std::exception& e) {
        logHandlerError(kObject, QStringLiteral("Form_KeyUp"), e);
        m_prompter.message(QStringLiteral("粘贴出错：") + errorDescription(e), kProgramTitle, MsgIcon::None);
        return;
    }
    PasteRecipients(text);
}

void RecipientController::yieldNow(QList<RecipientItem>& pending) {
    // The list is complete before anything else runs, so a handler that runs meanwhile
    // (a delete, a clear, another number) sees it as it is.
    if (!pending.isEmpty()) {
        // Pending items are flushed before the loop turns, as the comment above requires.
        m_model.addBatch(pending);
        pending.clear();
    }
    // Paints and timers, but nothing the user does can reach the list while it fills.
    if (m_yield)
        m_yield();
    else if (m_work)
        m_work->turn();
    // Restarted after the turn, so the next 15 ms are measured from the end of this yield.
    m_sinceYield.restart();
}

void RecipientController::maybeYield(QList<RecipientItem>& pending) {
    if (m_sinceYield.elapsed() >= kYieldEveryMs) yieldNow(pending);
}

void RecipientController::PasteRecipients(const QString& text) {
    // A paste arriving while one is being added (from a timer's turn or a window it opened)
    // is dropped rather than woven into the first.
    if (m_pasting) return;
    // Done clears the flag on every exit, including the early return and the catch.
    m_pasting = true;
    const struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_pasting};
    WorkScope work(m_window);
    // This paste's scope is put in m_work for yieldNow to turn, and the guard puts back whatever
    // was there before.
    WorkScope* const outer = std::exchange(m_work, &work);
    const auto restore = qScopeGuard([this, outer] { m_work = outer; });
    bool shown = false;
    QList<RecipientItem> pending;
    // The numbers the paste leaves out as opted out or invalid, told once at its end.
    QSet<QString> passedOver;
    try {
        const QStringList candidates = pasteCandidates(text);
        const qsizetype n = candidates.size();
        // With no candidates, the progress window is closed (a no-op if it was never shown) and
        // the caption is refreshed.
        if (n == 0) {
            emit progressClosed();
            refreshCaption();
            return;
        }
        // Numbers whose card is unsubscribed or invalid never enter the list.
        const QSet<QString> barred = m_cards.barredNumbers();
        // The progress window shows only for more than 200 candidates.
        if (n > kProgressThreshold) {
            shown = true;
            emit progressShown(kPasteLoadingText, kProgressMaximum, kProgressBase);
        }
        m_sinceYield.start();
        qint64 lastShown = 0;
        QSet<QString> pendingNumbers;
        for (qsizetype i = 0; i < n; ++i) {
            maybeYield(pending);
            // pendingNumbers mirrors `pending`. Once a yield has moved the batch into the model,
            // m_model.contains catches those numbers, so the set is emptied to stay small.
            if (pending.isEmpty()) pendingNumbers.clear();
            if (shown) {
                // Maps i of n onto 0..900 and then adds 100: i=150 of n=500 gives p=270, shown as
                // 370. The bar moves only after p has gained more than 30, and each move also
                // flushes and yields.
                const qint64 p = qint64(kProgressSpan) * i / n;
                if (p - lastShown > kProgressStep) {
                    emit progressValue(static_cast<int>(p + kProgressBase));
                    lastShown = p;
                    yieldNow(pending);
                    pendingNumbers.clear();
                }
            }
            const QString piece = trimBlanks(candidates[i]);
            // The trimmed piece must be 11 digits starting with "1". A piece that fails is skipped
            // without being counted as passed over.
            if (piece.size() != kTypedMobileLength || !piece.startsWith(QLatin1Char('1')) || !IsAllDigits(piece))
                continue;
            // Duplicates are checked both in the model and in the batch not yet flushed.
            if (m_model.contains(piece) || pendingNumbers.contains(piece)) continue;
            // A set, so a barred number pasted twice is counted once.
            if (barred.contains(piece)) {
                passedOver.insert(piece);
                continue;
            }
            pendingNumbers.insert(piece);
            // Pasted numbers are shown as themselves with the card icon; there is no directory
            // lookup.
            pending.append(RecipientItem{piece, piece, kIconCard});
        }
        if (!pending.isEmpty()) m_model.addBatch(pending);
    } catch (const std::exception& e) {
        // On an error, what was gathered is still added before the message, so the list and the
        // caption agree.
        if (!pending.isEmpty()) m_model.addBatch(pending);
        logHandlerError(kObject, QStringLiteral("PasteRecipients"), e);
        emit progressClosed();
        refreshCaption();
        m_prompter.message(QStringLiteral("粘贴号码出错：") + errorDescription(e), kProgramTitle, MsgIcon::None);
        return;
    }
    // Closed even if it was never shown.
    emit progressClosed();
    refreshCaption();
    // Said after the list shows the rest, as a pick or a file load says it.
    if (!passedOver.isEmpty())
        m_prompter.message(PassedOverNumbersText(passedOver.size()), kProgramTitle, MsgIcon::None, MsgButtons::Ok);
}

void RecipientController::xpTDelRe_Click(const QList<int>& selectedRows) {
    try {
        if (selectedRows.isEmpty()) {
            m_prompter.message(kNoSelectionText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
            return;
        }
        // The numbers removed are not got back: a stray Enter keeps them.
        if (!m_prompter.confirmRemoval(kDeleteQuestion)) return;
        // Rows are removed only after confirmation; their numbers cannot be restored.
        m_model.removeRowsAt(selectedRows);
        refreshCaption();
    } catch (const std::exception& e) {
        logHandlerError(kObject, QStringLiteral("xpTDelRe_Click"), e);
        // Refreshed after an error too, since some rows may already be gone.
        refreshCaption();
    }
}

void RecipientController::xpTClsRe_Click() {
    try {
        // With askBeforeClear off, the list clears without asking.
        if (m_policy.askBeforeClear && !m_prompter.confirmRemoval(kClearQuestion)) return;
        clearAll();
    } catch (const std::exception& e) {
        logHandlerError(kObject, QStringLiteral("xpTClsRe_Click"), e);
    }
}

void RecipientController::clearAll() {
    m_model.clear();
    refreshCaption();
}

void RecipientController::xpMpj_Click(QWidget* owner) {
    pickCards(owner, false, QStringLiteral("xpMpj_Click"));
}

void RecipientController::AddPickedCards(QWidget* owner) {
    pickCards(owner, true, QStringLiteral("AddPickedCards"));
}

void RecipientController::pickCards(QWidget* owner, bool withHint, const QString& procedure) {
    try {
        if (!m_cardPicker) return;
        const std::optional<CardPickEntries> picked = m_cardPicker(owner);
        // A cancelled or empty pick leaves the list, the selection and the caption untouched.
        if (!picked || picked->isEmpty()) return;
        addPickedCards(*picked, withHint);
    } catch (const std::exception& e) {
        logHandlerError(kObject, procedure, e);
    }
}

void RecipientController::addPickedCards(const CardPickEntries& dctSel, bool withHint) {
    QList<RecipientItem> items;
    items.reserve(dctSel.size());
    for (const auto& [key, value] : dctSel) {
        QString number = key;
        // Every "K" is removed from the key, so "13800000000K" becomes "13800000000"; an empty
        // value shows the number.
        number.remove(QLatin1Char('K'));
        items.append(RecipientItem{number, value.isEmpty() ? number : value, kIconCard});
    }
    m_model.addBatch(items);
    emit selectionCleared();
    refreshCaption(withHint);
}

void CopySelectedItems(const RecipientListModel& source, const QList<int>& selectedRows, RecipientListModel& target) {
    try {
        QSet<QString> texts;
        // Matches by shown text: the target's current texts are collected first.
        texts.reserve(target.count());
        for (int row = 0; row < target.count(); ++row) texts.insert(target.item(row).text);
        QList<int> rows = selectedRows;
        // Sorted and deduplicated, so a row selected twice is copied once and in list order.
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        QList<RecipientItem> items;
        for (const int row : rows) {
            // Rows outside the source are skipped.
            if (row < 0 || row >= source.count()) continue;
            const RecipientItem& item = source.item(row);
            if (texts.contains(item.text)) continue;
            // Inserted as it goes, so of two source items with the same text only the first is
            // copied.
            texts.insert(item.text);
            items.append(item);
        }
        // A key the target holds already is passed over.
        target.addBatch(items);
    } catch (...) {
        // Ends silently; what was added stays.
    }
}

void RemoveSelectedListItems(RecipientListModel& list, const QList<int>& selectedRows) {
    try {
        list.removeRowsAt(selectedRows);
    } catch (...) {
        // Ends silently.
    }
}

}  // namespace tavo
