#pragma once

// The main window's calls into the pages and dialogs that other client folders build.
//
// The shell owns navigation, timers and commands; the pages (compose, address book,
// phrases, schedules, records) and most dialogs live in folders that depend on the shell,
// so the shell cannot call them directly. Each call is a named slot here: the program
// (client/app) fills the slots when it wires the pages into the main window. A slot that
// is still empty does nothing and gives its default answer, so the window works before
// every page exists.
//
// Every call, filled or not, is reported to `observer` first (tests record the order of
// calls with it). A slot that throws is caught here: the error is written to the error log
// and the default answer is returned, so no exception reaches the event loop.

#include "client/protocol/DirectSend.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QWidget;

namespace tavo {

// The phrase picker: shows the phrase library modally over owner; the chosen phrase, or
// none when the user cancelled.
using PhrasePicker = std::function<std::optional<QString>(QWidget* owner)>;

// The recipient picker of the address book: shows it modally over owner; on confirm with at
// least one card, one entry per chosen card in the picker's order: key the card's number
// followed by "K", value the card's name (its number when the name is empty). None when
// cancelled, closed or confirmed with nothing chosen. It offers only cards that may receive.
using CardPickEntries = QList<QPair<QString, QString>>;
using CardPicker = std::function<std::optional<CardPickEntries>(QWidget* owner)>;

class PageHooks;

namespace detail {
void reportHookCall(const PageHooks* owner, const char* name);
void logHookFailure(const char* name, const char* what) noexcept;
}  // namespace detail

template <typename Sig>
class Hook;

template <typename R, typename... A>
class Hook<R(A...)> {
public:
    using Function = std::function<R(A...)>;
    struct Empty {};
    // What an unset hook answers (nothing for a void hook).
    using Answer = std::conditional_t<std::is_void_v<R>, Empty, R>;

    Hook(const PageHooks* owner, const char* name, Answer unsetAnswer = Answer{})
        : m_owner(owner), m_name(name), m_unset(std::move(unsetAnswer)) {}
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;

    Hook& operator=(Function f) {
        m_fn = std::move(f);
        return *this;
    }
    bool isSet() const { return static_cast<bool>(m_fn); }
    const char* name() const { return m_name; }

    R operator()(A... args) const {
        detail::reportHookCall(m_owner, m_name);
        if constexpr (std::is_void_v<R>) {
            if (!m_fn) return;
            try {
                m_fn(std::forward<A>(args)...);
            } catch (const std::exception& e) {
                detail::logHookFailure(m_name, e.what());
            } catch (...) {
                detail::logHookFailure(m_name, "unknown error");
            }
        } else {
            if (!m_fn) return m_unset;
            try {
                return m_fn(std::forward<A>(args)...);
            } catch (const std::exception& e) {
                detail::logHookFailure(m_name, e.what());
            } catch (...) {
                detail::logHookFailure(m_name, "unknown error");
            }
            return m_unset;
        }
    }

private:
    const PageHooks* m_owner;
    const char* m_name;
    [[no_unique_address]] Answer m_unset;
    Function m_fn;
};

// What the send window is opened with: the control that calls it and what that control
// hands over. "lvwDB" (the phrase list): phrase is the chosen phrase, the message text.
// "vfgCB" (the card grid): recipients are the chosen cards, as values.
struct SendWindowRecipient {
    QString number;
    QString name;
    qint64 state = 0;
};
struct SendWindowRequest {
    QString callingControl;
    QString phrase;
    QList<SendWindowRecipient> recipients;
};

class PageHooks {
public:
    PageHooks() = default;
    PageHooks(const PageHooks&) = delete;
    PageHooks& operator=(const PageHooks&) = delete;

    // Told the name of every hook call, before the hook runs.
    std::function<void(const QString& name)> observer;

    // ---- Compose page (page 6) ------------------------------------------------------------
    // The compose text changed: strip control characters, recompute the length label.
    Hook<void()> txtTCtChange{this, "txtTCtChange"};
    // Whether the recipient directory picker `tvwML` is visible (false while no page).
    Hook<bool()> RecipientPickerVisible{this, "RecipientPickerVisible", false};
    Hook<void()> LoadRecipientTree{this, "LoadRecipientTree"};
    Hook<void()> ReleaseRecipientTree{this, "ReleaseRecipientTree"};
    // The controls of the compose page that the frame sets.
    Hook<void(QDate)> SetSendDate{this, "SetSendDate"};                // dtpSend's value
    Hook<void(QDate)> SetSendMinDate{this, "SetSendMinDate"};          // dtpSend's earliest date
    Hook<void(QDateTime)> SetSendTime{this, "SetSendTime"};            // dtpSendT (date and hour)
    Hook<QString()> ComposeText{this, "ComposeText"};                  // txtTCt's text
    Hook<bool()> ComposeSalutation{this, "ComposeSalutation", false};  // chkTTil checked
    Hook<QString()> ComposeLengthCaption{this, "ComposeLengthCaption"};
    Hook<void(QString)> SetComposeLengthCaption{this, "SetComposeLengthCaption"};  // lblTil(13)
    Hook<void(int)> SetComposeMaxLength{this, "SetComposeMaxLength"};              // txtTCt
    Hook<void(bool)> SetSendViewEnabled{this, "SetSendViewEnabled"};               // xpSendView
    Hook<void(bool)> SetTRevPreEnabled{this, "SetTRevPreEnabled"};                 // xpTRevPre
    // What the direct sends read of the compose page: recipients, text, boxes, send time.
    Hook<DirectSendInput()> ComposeDirectInput{this, "ComposeDirectInput"};
    // After a direct send: recipients and text emptied, caption rebuilt; true: "连发两次" off too.
    Hook<void(bool)> ClearComposeAfterSend{this, "ClearComposeAfterSend"};
    // Focus to the compose text (0) or the send time (1).
    Hook<void(int)> FocusComposeField{this, "FocusComposeField"};
    // The pickers the compose page opens (filled by the phrase library and the address book).
    Hook<std::optional<QString>(QWidget*)> PickPhrase{this, "PickPhrase"};
    Hook<std::optional<CardPickEntries>(QWidget*)> PickCards{this, "PickCards"};

    // ---- Address book (page 0) ------------------------------------------------------------
    Hook<void()> LoadCardPage{this, "LoadCardPage"};
    Hook<void()> ReleaseCardPage{this, "ReleaseCardPage"};
    // After a re-login: read the card column definitions again (VwCmCd, "tblCdDat").
    Hook<void()> ReloadCardColumns{this, "ReloadCardColumns"};

    // ---- Phrase page (page 1) -------------------------------------------------------------
    Hook<void()> LoadPhrasePage{this, "LoadPhrasePage"};
    Hook<void()> ReleasePhrasePage{this, "ReleasePhrasePage"};

    // ---- Schedules: pending, timed and reminder lists ---------------------------------------
    Hook<void()> LoadPendingList{this, "LoadPendingList"};
    Hook<void()> ReleasePendingList{this, "ReleasePendingList"};
    Hook<void()> LoadTimedList{this, "LoadTimedList"};
    Hook<void()> ReleaseTimedList{this, "ReleaseTimedList"};
    Hook<void()> LoadReminderList{this, "LoadReminderList"};
    Hook<void()> ReleaseReminderList{this, "ReleaseReminderList"};

    // ---- Records ------------------------------------------------------------------------------
    Hook<void(bool)> LoadSendBatches{this, "LoadSendBatches"};  // argument: all batches
    Hook<void()> ClearRecordLists{this, "ClearRecordLists"};
    Hook<void(bool)> ResetQueryPage{this, "ResetQueryPage"};  // argument: empty the list too
    Hook<void()> SetReportDates{this, "SetReportDates"};
    Hook<void()> chkQefClick{this, "chkQefClick"};
    Hook<void()> ursRevInitUser{this, "ursRevInitUser"};
    // Archives the sent and failed records before the history purge; true when the archive
    // was written. Unset: false, so the purge waits until archiving exists.
    Hook<bool()> BackupHistoryToExcel{this, "BackupHistoryToExcel", false};
    // "历史记录": opens the archive folder (a hidden command).
    Hook<void()> mnuHis{this, "mnuHis"};

    // ---- Timer work -------------------------------------------------------------------------
    // The frame owns the timers, their intervals and when a tick may start (one at a time,
    // never while the store is held or a quit waits); these slots do one tick's work. A tick
    // that waits for the service goes on from the event loop: the slot returns true and calls
    // ended exactly once when the tick is over (within the call or later); false means it
    // has ended and ended is not called. completed: false when the reply poll failed, so the
    // next tick polls again (the others pass true).
    using TickEnd = std::function<void(bool completed)>;
    Hook<bool(TickEnd)> tmrTSendTimer{this, "tmrTSendTimer", false};  // pending and timed sends
    Hook<void()> tmrPlanTimer{this, "tmrPlanTimer"};                  // reminders
    Hook<bool(TickEnd)> tmrBtTimer{this, "tmrBtTimer", false};        // birthday greetings
    // One due poll of replies and the public notice; the frame decides which ticks are due.
    Hook<bool(TickEnd)> tmrRevTimer{this, "tmrRevTimer", false};
    Hook<void()> TmrKeyWordTimer{this, "TmrKeyWordTimer"};          // keyword check gave up
    Hook<void()> TmrReportcheckTimer{this, "TmrReportcheckTimer"};  // report query gave up

    // ---- Dialog windows opened by commands ---------------------------------------------------
    Hook<void()> mnuBak{this, "mnuBak"};  // backup window
    Hook<void()> mnuCls{this, "mnuCls"};  // clear local data
    Hook<void()> mnuRes{this, "mnuRes"};  // restore from a backup
    // The local data was replaced wholesale (a restore committed, a clear): pages drop what
    // they hold of it and read again.
    Hook<void()> StoreReplaced{this, "StoreReplaced"};
    Hook<void()> mnuRC{this, "mnuRC"};                          // phrase library window
    Hook<void()> mnuOption{this, "mnuOption"};                  // options window
    Hook<void()> mnuEditPsw{this, "mnuEditPsw"};                // change-password window
    Hook<void()> ShowAccountWindow{this, "ShowAccountWindow"};  // account management (modal)
    Hook<void()> ShowMonthlyBill{this, "ShowMonthlyBill"};      // monthly bill (modal)
    // The birthday settings window, modal over the window that asks for it.
    Hook<void()> ShowBirthdaySettings{this, "ShowBirthdaySettings"};

    // ---- Card commands (menu 400) and card directories (menu 401) ---------------------------
    Hook<void()> mnuAddCd{this, "mnuAddCd"};
    Hook<void()> mnuEditCd{this, "mnuEditCd"};
    Hook<void()> mnuDelCd{this, "mnuDelCd"};
    Hook<void()> mnuMoveCd{this, "mnuMoveCd"};
    Hook<void()> mnuCutC{this, "mnuCutC"};
    Hook<void()> mnuCopyC{this, "mnuCopyC"};
    Hook<void()> mnuPasteC{this, "mnuPasteC"};
    Hook<void()> mnuCtmCol{this, "mnuCtmCol"};
    Hook<void()> mnuSM{this, "mnuSM"};
    Hook<void()> mnuAddCL{this, "mnuAddCL"};
    Hook<void()> mnuEidtCl{this, "mnuEidtCl"};
    Hook<void()> mnuDelCL{this, "mnuDelCL"};
    Hook<void()> mnuUpCL{this, "mnuUpCL"};
    Hook<void()> mnuDownCL{this, "mnuDownCL"};

    // ---- Phrase directories (menu 402) and phrases (menu 403) -------------------------------
    Hook<void()> mnuAddDL{this, "mnuAddDL"};
    Hook<void()> mnuEidtDL{this, "mnuEidtDL"};
    Hook<void()> mnuDelDL{this, "mnuDelDL"};
    Hook<void()> mnuUpDL{this, "mnuUpDL"};
    Hook<void()> mnuDownDL{this, "mnuDownDL"};
    Hook<void()> mnuAddDD{this, "mnuAddDD"};
    Hook<void()> mnuEditDD{this, "mnuEditDD"};
    Hook<void()> mnuDelDD{this, "mnuDelDD"};
    Hook<void()> mnuDSm{this, "mnuDSm"};

    // ---- Send window ----------------------------------------------------------------------------
    // Opens the send window (not modal) pre-loaded from the calling control.
    Hook<void(const SendWindowRequest&)> ShowSendWindow{this, "ShowSendWindow"};

    // ---- Send records (menu 404) -------------------------------------------------------------
    Hook<void()> mnuCopyRec{this, "mnuCopyRec"};

    // The command hook of a handler name ("mnuBak", "mnuAddCL", ...), nullptr when the handler
    // is not a hook (the frame's own commands).
    const Hook<void()>* commandHook(const QString& handler) const;
};

}  // namespace tavo
