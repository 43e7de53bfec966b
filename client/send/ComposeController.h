#pragma once

// The compose page's normal send, without widgets: the message text with its length label,
// the signature and timed-send options, phrase insertion, and the send button with its
// keyword check, splitting, quota check and hand-over to the batch link.
//
// The page forwards its widgets' events to the handlers here and follows the signals.

#include "client/protocol/MessageSplitter.h"
#include "client/send/RecipientController.h"
#include "client/send/RecipientFileImport.h"
#include "platform/core/Prompter.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QTimer>

#include <functional>
#include <memory>

namespace tavo {

class IBatchLink;
class ICardDirectory;
class IClock;
class IKeywordClient;
class IPrompter;

inline const QString kLengthHead = QStringLiteral("(内容限长300；");
inline const QString kNotLoggedInToSendText = QStringLiteral("当前没有登录，不能发送短消息");
inline const QString kNoRecipientText = QStringLiteral("请先选择短信接收者");
inline const QString kEmptyTextText = QStringLiteral("短信内容不能为空");
inline const QString kSendTimeText = QStringLiteral("发送时间要大于当前时间");
inline const QString kCheckTimeoutText = QStringLiteral("网络阻塞，请稍后再试!");
inline const QString kReplyMalformedText = QStringLiteral("网络出错，请稍后再试。");
inline const QString kReplyUnknownText = QStringLiteral("网络阻塞，请稍后再试。");
inline const QString kReplyFailureText = QStringLiteral("发送错误：网络故障，请稍后再试！");
inline const QString kChargeErrorText = QStringLiteral("系统出错，请联系管理员");
inline const QString kStockText = QStringLiteral("短信余额不足，请及时充值！");
// A list too long for one batch with this text: followed by how many numbers one send takes.
inline const QString kBatchTooLargeText = QStringLiteral("按当前短信内容，单次发送的号码数量不能超过：");
inline const QString kBatchTooLargeTail = QStringLiteral("，请分批发送！");
inline const QString kOfflineTimedText = QStringLiteral("您还没有登录，请登录后再使用此功能");

inline constexpr int kKeywordWaitMs = 8000;
inline constexpr int kComposeLimit = 300;

// Removes the characters with codes 0 to 31.
QString stripControlChars(const QString& text);

// The fields of an "OK" keyword reply, read all at once.
struct KeywordReply {
    qint16 sendMode = 0;
    qint16 wordNum = 0;
    qint16 longWordNum = 0;
    qint32 stock = 0;
};
// Reads fields 1 to 4 of an "OK" reply: a 16-bit send mode, two 16-bit lengths and a 32-bit
// stock. Throws HandlerError when a field is no whole number or out of range; nothing is kept
// from a reply that fails.
KeywordReply parseOkReply(const QStringList& fields, bool withStock = true);

class ComposeController : public QObject {
    Q_OBJECT
public:
    enum class Field { Text, SendTime };
    Q_ENUM(Field)

    // Where the send window's send differs from the compose page's.
    struct SendPolicy {
        bool boundLengths = true;          // the server's lengths are bounded before charging
        bool refuseChargeBelowOne = true;  // "系统出错，请联系管理员" for a charge below 1
        MsgIcon stockIcon = MsgIcon::Warning;
        bool replyErrorsShown = true;  // false: a failure while the reply is handled is silent
        // An empty reply has no first field: the send window treats it as a failure of the
        // reply handling (silent there); the compose page names it as a blocked network.
        bool emptyReplyFails = false;
        bool drivesSendTimer = true;       // the early refusals switch the pending/timed timer on
        bool closeOnCommandError = false;  // a failure of the send command empties and closes
        // The window the error log's handler lines name.
        QString logObject = QStringLiteral("frmMain");
        RecipientController::Policy recipients = {};
    };
    // The send window's differences.
    static SendPolicy sendWindowPolicy();

    struct Deps {
        IPrompter& prompter;
        const IClock& clock;
        IKeywordClient& keyword;
        IBatchLink& batch;
        ICardDirectory& cards;
        // "D=<hex>" of a request text; default: the request sealing.
        std::function<QString(const QString&)> seal;
        // Shows the hourglass before the batch window opens (the window gives it back).
        std::function<void()> pushBusyCursor;
        // The 8-second limit of the keyword wait when the main window owns it (its timeout
        // must then call TmrKeyWord_Timer); null: a timer of the controller's own.
        QTimer* keywordTimer = nullptr;
        // The pickers of the phrase library and the address book; empty offers nothing.
        PhrasePicker phrasePicker = {};
        CardPicker cardPicker = {};
        SendPolicy policy = {};
        // Holds the main window's send tick for as long as what it returns is kept; the
        // preview's send keeps it from its confirmation to its end. Empty: nothing is held.
        std::function<std::shared_ptr<void>()> holdSendTick = {};
    };

    explicit ComposeController(Deps deps, QObject* parent = nullptr);
    ~ComposeController() override;

    RecipientController& recipients() { return m_recipients; }
    // Shows the phrase picker over owner: the chosen phrase, none when cancelled or none exists.
    std::optional<QString> pickPhrase(QWidget* owner) const {
        return m_deps.phrasePicker ? m_deps.phrasePicker(owner) : std::nullopt;
    }
    RecipientFileImport& fileImport() { return m_fileImport; }
    // The window the list's long work (a paste, a file import) keeps from input.
    void setWindow(QObject* window) {
        m_recipients.setWindow(window);
        m_fileImport.setWindow(window);
    }
    MessageSplitter& splitter() { return m_splitter; }

    // ---- State the page shows ----------------------------------------------------------------
    QString text() const { return m_text; }
    QString lengthLabel() const { return m_label; }
    int maxLength() const { return m_maxLength; }
    bool signatureBox() const { return m_chkTIsb; }
    bool salutationBox() const { return m_chkTTil; }
    bool timedBox() const { return m_chkTime; }
    bool wholeHourBox() const { return m_chkServer; }
    bool timedControlsEnabled() const { return m_timedEnabled; }
    QDate sendDate() const { return m_sendDate; }
    QDate minSendDate() const { return m_minDate; }
    QTime sendTime() const { return m_sendTime; }
    QString sendTimeFormat() const { return m_timeFormat; }
    bool sendEnabled() const { return m_sendEnabled; }
    bool awaitingKeyword() const { return m_keywordTimer->isActive(); }

    // ---- Page lifetime -----------------------------------------------------------------------
    // The main window loaded: the send date becomes today and the text handling runs once.
    void Form_Load();
    // What the frame sets when the page is opened from the task panel.
    void setMinSendDate(const QDate& d);
    void setLengthLabel(const QString& caption);
    void setMaxLength(int n);

    // ---- Events of the page's controls -------------------------------------------------------
    // txtTCt changed: control characters go, the length label is renewed.
    void txtTCt_Change(QString text);
    void chkTIsb_Click(bool ticked);
    void chkTTil_Click(bool ticked);
    void chkTime_Click(bool ticked);
    void chkServer_Click(bool ticked);
    void setSendDate(const QDate& d);
    void setSendTime(const QTime& t);
    // The frame's "next whole hour": its time, and its date when that lies after the send
    // date (late in the evening the next hour is tomorrow's).
    void setNextSendTime(const QDateTime& next);
    // "插入短语" with the caret at character caret; the chosen phrase (none: nothing).
    // Returns the caret after the inserted phrase, or -1 when nothing was inserted.
    int insertPhrase(int caret, const std::optional<QString>& phrase);
    // "发    送".
    void xpTSend_Click();
    // "导入号码": asks for a file and imports its numbers.
    void xpAddFileNum_Click();
    // Files dropped on the recipient list: each imported in turn, each with its own messages.
    void lvwTRev_OLEDragDrop(const QStringList& paths);
    // The keyword check's 8-second limit struck.
    void TmrKeyWord_Timer();
    // The keyword check answered.
    void xmlKeyWord_RevStateFinish(const QString& recState);
    // The preview's "立即发送": the send button runs with the send tick held, so no pending or
    // timed row goes beside the send; the hold goes when the send ends, whatever its end.
    void previewConfirmed();
    // Empties the recipient list and the text, as after a send.
    void clearSent();

    // The time limit of the keyword wait (tests shorten it).
    void setKeywordWaitMs(int ms) { m_keywordTimer->setInterval(ms); }

signals:
    void textReplaced(const QString& text);  // the controller changed the text itself
    void lengthLabelChanged(const QString& caption);
    void maxLengthChanged(int n);
    void sendEnabledChanged(bool enabled);
    void timedBoxChanged(bool ticked);
    void wholeHourBoxChanged(bool ticked);
    void timedControlsEnabledChanged(bool enabled);
    void sendTimeFormatChanged(const QString& format);
    void sendTimeChanged(const QTime& t);
    void sendDateChanged(const QDate& d);
    void minSendDateChanged(const QDate& d);
    void focusRequested(tavo::ComposeController::Field field);
    // The main window's timer of the pending and timed lists (`tmrTSend`) switched on (the send
    // button's early refusals).
    void sendTimerRequested(bool on);
    // After a successful send (list and text emptied).
    void sent();
    // The main window is disabled while a file import runs, and enabled again at its end.
    void mainWindowEnabledRequested(bool enabled);
    // The send command failed in a way that ends the window (send window only).
    void closeRequested();

private:
    void setSendEnabled(bool on);
    void renewLabel();
    QString signatureForSend() const;
    bool sendTimeRefused() const;
    // Names the characters of `text` that the service's code page cannot carry and says true,
    // or says false when there are none.
    bool unsendableRefused(const QString& text);
    void handleOk(const QStringList& fields);
    void startCheck();
    // The preview's send has ended unless a keyword check is still awaited: its hold goes.
    void letSendTickGo();

    Deps m_deps;
    RecipientController m_recipients;
    RecipientFileImport m_fileImport;
    MessageSplitter m_splitter;
    QTimer m_ownTimer;
    QTimer* m_keywordTimer = &m_ownTimer;

    QString m_text;
    QString m_label;
    int m_maxLength = kComposeLimit;
    bool m_chkTIsb = false;
    bool m_chkTTil = false;
    bool m_chkTime = false;
    bool m_chkServer = false;
    bool m_timedEnabled = false;
    QDate m_sendDate;
    QDate m_minDate;
    QTime m_sendTime;
    QString m_timeFormat = QStringLiteral("HH:mm");
    bool m_sendEnabled = true;
    // The hold of the send tick while the preview's send runs.
    std::shared_ptr<void> m_sendTickHold;
};

}  // namespace tavo
