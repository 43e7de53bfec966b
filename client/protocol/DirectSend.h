#pragma once

// The direct send: the compose page's text and recipients sent over the service's HTTP send
// pages (one request per part and recipient, or one bulk request per 100 numbers), or, in
// offline mode, queued as pending send records for the send timer. Widget-free; the pages
// that offer a direct send hand in what their controls hold (DirectSendInput) and show what
// the engine asks for through IDirectSendView.
//
// Runs:
//   xpSend            the send button of the direct-send page: refuses an empty list, a blank
//                     text and a session that is neither online nor offline, then sends now.
//   SendTimedDirect   mode 0 now, mode 1 at the chosen date and hour (bulk requests only;
//                     per-recipient sends go at once and only the records carry the time).
//   SendMassDirect    split by the service's single-message length; every part goes to all
//                     recipients in bulk requests, now (mode 0) or at the chosen hour (mode 1).
//   addSMS_DB         writes sent records for the recipients without sending anything.
// Any mode other than 0 and 1 returns at once.
//
// What every run keeps to:
//   - A text (signature included) holding a character the service's code page cannot carry
//     is refused before anything is sent or written, the characters named in the box.
//   - One batch id ("yyMMddHHmmss") and one send time for the whole run; every request goes on
//     the wire once.
//   - Every part the service did not accept is recorded as failed (State 2), whatever its
//     code; a 2202 bulk reply fails exactly the numbers it names, the others are sent.
//   - The closing box counts: all parts accepted "短信发送已完成，请查阅发送记录", none
//     "短信发送失败", some "已发送短消息到服务器,部分发送失败，请在发送记录中查看失败记录".
//   - Bulk records hold the text that was sent: the whole text, or with bulkByParts the part.
//   - A stock refusal found before a later bulk walk saves the records of the requests
//     already sent, then shows its box.
//   - Only the closing steps clear the compose page (list, text, caption, "连发两次");
//     a refusal or a Cancel in a splitter's question leaves it as it was and saves nothing.
//   - The send tick is held for an online run (the timer goes on falling, its tick waits)
//     and let go whenever a run ends, the timer started should it be stopped.
//
// The session comes from client/common/Session.h (gOnline, gOffline, gActiveID, gSignature,
// gSendMode, gWordNum, gLongWordNum).

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <memory>

namespace tavo {

class DataSets;
class IClock;
class IPrompter;
class IUrlFetcher;
class MessageSplitter;
class Recordset;
class clsAccess;

// One entry of the recipient list: the number (the list key without "K") and the item text
// (the card's name, or the number).
struct DirectRecipient {
    QString number;
    QString name;
};

// What the compose controls hold when a run starts.
struct DirectSendInput {
    QList<DirectRecipient> recipients;  // list order
    QString text;                       // txtTCt as typed
    bool signature = false;             // chkTIsb: append "(" + gSignature + ")"
    int salutation = 0;                 // chkTTil: nonzero puts the card's title in front
    int repeat = 0;                     // chkTRepeat: nonzero sends everything twice
    bool wholeHour = false;             // chkServer: the send time is compared in whole hours
    QDate sendDate;                     // dtpSend
    QTime sendTime;                     // dtpSendT
};

// What the engine asks of the window around it. Every member has a do-nothing default.
class IDirectSendView {
public:
    enum class Field { Text, SendTime };
    virtual ~IDirectSendView() = default;
    // The pending and timed send timer (`tmrTSend`): its tick held for an online run (off),
    // let go and the timer running at every end (on).
    virtual void setSendTimer(bool /*on*/) {}
    virtual void setWindowEnabled(bool /*on*/) {}
    virtual void pushBusyCursor() {}
    virtual void popBusyCursor() {}
    // The progress window: shown with a caption, maximum 100 and value 10; raised only.
    virtual void showProgress(const QString& /*caption*/) {}
    virtual void setProgress(int /*value*/) {}
    virtual void hideProgress() {}
    virtual void unloadProgress() {}
    // Lets the window's events run (long offline runs and per-recipient sends).
    virtual void yield() {}
    // Empties the recipient list and the text, rebuilds the recipient caption, and when
    // resetRepeat sets "连发两次" back to 0.
    virtual void clearCompose(bool /*resetRepeat*/) {}
    virtual void focus(Field /*field*/) {}
};

class DirectSend {
public:
    // How a run ended.
    enum class Outcome {
        Ignored,   // mode other than 0 and 1
        Refused,   // an opening, text or send-time check refused (box shown)
        Stopped,   // Cancel in a question, a stock refusal, a split error: nothing saved
        Queued,    // offline: pending rows written
        Sent,      // every part accepted (also: nothing to send)
        Partial,   // some parts accepted
        Failed,    // no part accepted
        Error,     // a run-time error: nothing saved, its description shown
        Recorded,  // addSMS_DB wrote its rows
    };

    struct Deps {
        IPrompter& prompter;
        const IClock& clock;
        DataSets& store;
        IDirectSendView& view;
        // The transport of the service client (the window's `InetSend`); nullptr: each run's
        // client uses a fetcher of its own.
        IUrlFetcher* fetcher = nullptr;
        // The fixed splitter the run uses for SplitSM (text, parts, isClew, isTil); empty:
        // MessageSplitter::SplitSM. A window with a splitter of its own puts it here.
        std::function<bool(const QString&, QStringList&, bool, bool)> splitSM;
        // The send button's run always splits with splitSM and, online without titles, sends
        // the parts one after the other, each in bulk requests of its own (one record per part
        // and number); false: one long message of the whole text per bulk request.
        bool bulkByParts = false;
    };

    struct Result {
        Outcome outcome = Outcome::Ignored;
        int saved = 0;     // rows written
        int accepted = 0;  // parts the service accepted
        int failed = 0;    // parts recorded as failed
        int requests = 0;  // send requests that went out
    };

    explicit DirectSend(Deps deps);
    ~DirectSend();
    DirectSend(const DirectSend&) = delete;
    DirectSend& operator=(const DirectSend&) = delete;

    Result xpSend(const DirectSendInput& in);
    Result SendTimedDirect(int mode, const DirectSendInput& in);
    Result SendMassDirect(int mode, const DirectSendInput& in);
    Result addSMS_DB(int SendType, const DirectSendInput& in);

    // Whether an item text counts as a number (then no UserNames is written).
    static bool IsNumericText(const QString& text);
    // The service's date of a timed bulk request: "MM/dd/yyyy".
    static QString ServiceDate(const QDate& d);

private:
    struct Run;
    enum class Kind { Button, Timed, Mass };

    Result run(Kind kind, int mode, const DirectSendInput& in);
    bool sendTimeRefused(const DirectSendInput& in);
    bool offlineRun(Run& r);
    bool perRecipient(Run& r);
    bool onlineRun(Run& r);
    bool massPath(Run& r, const QStringList& texts);
    void closeRun(Run& r);
    QString messageFor(Run& r, const QString& number) const;
    // With titles in front: names the recipients whose message the code page cannot carry.
    bool titlesRefused(Run& r);
    bool splitSM(const QString& text, QStringList& parts, bool isClew, bool isTil);
    void appendRow(Run& r, const DirectRecipient& to, const QString& content, int state);
    int progressStep(Run& r, int pass, int index);

    Deps m_deps;
    std::unique_ptr<MessageSplitter> m_splitter;
};

}  // namespace tavo
