#pragma once

// The UDP batch link without its window: payload, announce, packets, resends, state polls,
// progress and the local send records.
//
// A batch goes like this: head frames announce it on the batch port until the service
// answers "B:B:<batch id>:E"; then every packet goes out (a short pause before each); the
// service may ask for packets again ("B:A:<n1,n2,..>:E"); meanwhile the state is polled on
// the poll port ("B:C:<batch id>:E") until "B:D:1:E" (sent: the records are written) or
// "B:D:2:E" (failed). Each socket takes datagrams only from the service's address and the
// port it sends to (batch replies from the batch port, states from the poll port); any other
// is passed over and written to the error log once per batch.
//
// Everything runs on the window thread; the engine is driven by its timers and sockets.

#include "client/protocol/UdpConfig.h"
#include "platform/core/Clock.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QNetworkDatagram;

namespace tavo {

class DataSets;
class Recordset;

// The unit separator (character 31) that joins message parts, and custom items.
inline constexpr QChar kUS = QChar(31);

// One item of the recipient list of a normal batch.
struct SendListItem {
    QString key;   // the number followed by "K"
    QString text;  // the card's name, or the number itself
};

// One recipient of a custom batch.
struct CstRecipient {
    QString phone;
    QString note;
    QStringList subCt;  // the message texts this recipient gets, in order
};

// The recipients of a normal batch as a list holding millions of them keeps them (a code per
// number, see the send page's recipient list): the payload and the records are made from it
// a piece at a time, never a text per number for the whole batch. It does not change once
// handed over.
class BatchRecipients {
public:
    virtual ~BatchRecipients() = default;
    virtual qsizetype count() const = 0;
    // The byte length of all the numbers in the payload's code page, separators left out.
    virtual qsizetype numberBytes() const = 0;
    // Whether a number holds the character (a TAB would break the payload's layout).
    virtual bool numbersContain(QChar c) const = 0;
    // Appends the numbers [from, to) in the payload's code page, a "," before each but the
    // batch's first.
    virtual void appendNumbers(qsizetype from, qsizetype to, QByteArray& out) const = 0;
    // Recipient i's number, and the text the list shows for it, or a null text when the list
    // shows the number itself.
    virtual QString number(qsizetype i) const = 0;
    virtual QString shownText(qsizetype i) const = 0;
};

// A normal batch: the same parts to every recipient.
struct NormalBatch {
    QString txtCt;              // the message as typed, without the signature (the records' Note)
    QString Ct;                 // the parts joined by kUS
    QString Phones;             // the numbers joined by ","
    qint16 SendT = 0;           // 0 send now, 1 timed
    QString SendTime;           // empty when sending now, else "yyyy-MM-dd HH:00"
    QList<SendListItem> items;  // the recipient list, in list order
    // When set, the numbers and the recipient list come from here, and Phones and items
    // stay empty.
    std::shared_ptr<const BatchRecipients> recipients;

    qsizetype recipientCount() const;
    // Phones and items as they stand or as made from `recipients` (for small batches and checks).
    QString phonesText() const;
    QList<SendListItem> itemList() const;
};

// The most packets a frame can number, so the largest batch that can go.
inline constexpr int kMaxBatchPackets = 32767;

// Whether a normal batch with `count` numbers taking `numberBytes` bytes fits in one batch
// with these fields, and how many numbers as long as its own on average one batch could take.
struct BatchRoom {
    bool fits = true;
    qint64 maxNumbers = 0;
};
BatchRoom NormalBatchRoom(const QString& usID, const QString& account, const QString& parts, int flag,
                          const QString& sendTime, qsizetype count, qsizetype numberBytes);

// A custom batch: its own texts per recipient.
struct CstBatch {
    // One "<number>,<text>" item per message, joined by kUS; when empty, the items are made
    // from rsSend (one per part, in order) a run at a time as the batch is sealed.
    QString sCt;
    qint32 PhoneCount = 0;  // the number of messages of the batch
    qint16 SendT = 0;       // 0 send now, 1 timed
    QString SendTime;       // the text the records carry when timed
    QList<CstRecipient> rsSend;

    // sCt as it stands or as made from rsSend (for small batches and checks).
    QString itemsText() const;
};

// The items of rsSend's recipients [from, to) appended to out, a kUS before each but the
// batch's first; `first` holds until that one is written.
void AppendCstItems(const QList<CstRecipient>& rsSend, qsizetype from, qsizetype to, bool& first, QString& out);
// The batch items: "<number>,<part>" for every part of every message, joined by kUS.
QString JoinCstItems(const QList<CstRecipient>& rsSend);

// The fields of a short reply of the service ("B:B:<batch id>:E", "B:A:<n1,n2,..>:E",
// "B:D:<state>:E"): exactly four ":"-separated fields, the first "B" or the last "E";
// nothing for any other text.
std::optional<QStringList> UdpReplyFields(const QString& text);

// TAB and kUS separate the payload's fields and items: callers pass every message text and
// the signature through this before the parts are joined.
QString StripSeparators(QString text);
// The parts joined by kUS, as NormalBatch::Ct wants them.
QString JoinParts(const QStringList& parts);

// The flag digit of the payload from the send mode and the timed flag.
int PayloadFlag(qint16 sendMode, qint16 sendT);
// Payload texts before sealing (fields joined by TAB; the send time only when not empty).
QString BuildNormalPayload(const QString& usID, const QString& account, const QString& phones, const QString& parts,
                           int flag, const QString& sendTime);
QString BuildCstPayload(const QString& usID, const QString& account, const QString& sCt, int flag,
                        const QString& sendTime);
// GBK bytes of the payload enciphered with RC4 under the request key, one fresh stream.
QByteArray SealUdpPayload(const QString& payload);
// The first field of a batch that would break the payload's layout (it still holds a TAB),
// or an empty text when there is none.
QString FieldWithTab(const NormalBatch& batch, const QString& usID, const QString& account);
QString FieldWithTab(const CstBatch& batch, const QString& usID, const QString& account);

// The send records of a batch (dataset SendSm: SmID, RevCode, UserNames, Content, SendDate,
// Note, State), appended to rs as added rows: one row per part and recipient, parts outer.
// yield runs between rows now and then so a window stays responsive while thousands are made.
// flush, when given, runs each time rs holds kRecordChunkRows rows: it writes them away and
// empties rs (RecordAppender::append), so a batch of any size holds one chunk at a time;
// false from it stops the records there and is returned.
inline constexpr qsizetype kRecordChunkRows = 4096;
bool AppendNormalRecords(Recordset& rs, const NormalBatch& batch, const QString& smId, const QString& sendDate,
                         const std::function<void()>& yield = {}, const std::function<bool()>& flush = {});
bool AppendCstRecords(Recordset& rs, const CstBatch& batch, const QString& smId, const QString& sendDate,
                      const std::function<void()>& yield = {}, const std::function<bool()>& flush = {});
// The records of a batch written to the store in one transaction, a chunk at a time; false
// (nothing written) when the store refuses them, with the store's reason in *error.
bool WriteNormalRecords(DataSets& ds, const NormalBatch& batch, const QString& smId, const QString& sendDate,
                        const std::function<void()>& yield = {}, QString* error = nullptr);
bool WriteCstRecords(DataSets& ds, const CstBatch& batch, const QString& smId, const QString& sendDate,
                     const std::function<void()>& yield = {}, QString* error = nullptr);
// Send dates as the records carry them ("yyyy-MM-dd HH:mm:ss"). A normal timed batch's send
// time is reformatted; a custom one is kept as the caller gave it. Empty: not writable.
QString NormalSendDate(qint16 sendT, const QString& sendTime, const QDateTime& now);
QString CstSendDate(qint16 sendT, const QString& sendTime, const QDateTime& now);

// Fixed texts of the link.
inline const QString kUdpSendingText = QStringLiteral("短信正在发送中，请不要进行其他操作...");
inline const QString kUdpBusyText = QStringLiteral("网络繁忙，请稍后再提交！");
inline const QString kUdpSentText = QStringLiteral("短信发送成功!");
inline const QString kUdpSentNotSavedText =
    QStringLiteral("短信发送成功，写入本地数据库失败，请联系相关客服人员索取发送记录。");
inline const QString kUdpFailedText = QStringLiteral("短信发送失败！");
inline const QString kUdpWritingText = QStringLiteral("短信已发送成功，正在写入本地数据库，请稍后.....");
inline const QString kUdpTimeoutLabel = QStringLiteral("请检查一下你的网络，短信发送可能已超时，请联系客服查询");
inline const QString kUdpTimeoutText =
    QStringLiteral("网络阻塞或异常当前发送已超时，重发前请联系客服查询本次提交状态！\r\n给您带来的不便还请见谅！");

class SmsUdpEngine : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Running,       // not started or still going
        Sent,          // "B:D:1:E", records written          -> result box kUdpSentText, True
        SentNotSaved,  // "B:D:1:E", records not written      -> result box kUdpSentNotSavedText, True
        Failed,        // "B:D:2:E"                           -> result box kUdpFailedText, False
        GivenUp,       // no batch id after the head frames   -> result box kUdpBusyText, False
        TimedOut,      // no final state after the polls      -> warning box kUdpTimeoutText, False
        Refused,       // the batch could not be built (logged, nothing sent), no box, False
    };
    Q_ENUM(Outcome)

    // store: the data component whose "SendSm" dataset receives the records (null: gDataSets).
    explicit SmsUdpEngine(const UdpConfig& config = UdpConfig::fromEnvironment(), std::shared_ptr<DataSets> store = {},
                          const IClock& clock = SystemClock::instance(), QObject* parent = nullptr);
    ~SmsUdpEngine() override;

    // Start a batch (reads gServerUrl, gUsID, gAccount and gSendMode now; clears gBatchID).
    // False when the batch is refused: a field still carries a TAB, or the payload cannot be
    // built; an error-log line is written, nothing is sent and finished(Refused) follows at once.
    bool startNormal(const NormalBatch& batch);
    bool startCustom(const CstBatch& batch);

    // The record writers (called on "B:D:1:E"; public for the callers that write records of a
    // batch they hold). addSMS_DB: SendType 0 now, 1 timed, anything else writes nothing.
    bool addSMS_DB(qint16 SendType);
    bool SaveCstSMS(qint16 SendT);

    bool isFinished() const { return m_outcome != Outcome::Running; }
    Outcome outcome() const { return m_outcome; }
    bool result() const { return m_outcome == Outcome::Sent || m_outcome == Outcome::SentNotSaved; }
    // The text the finishing box shows (empty for Refused).
    QString finalMessage() const { return m_finalMessage; }
    int progress() const { return m_progress; }
    QString label() const { return m_label; }

    // Runs a local event loop until the batch is over; returns result(). For callers without
    // a window (and tests).
    bool waitFinished();

    // What runs between the pieces while a large payload is made and sealed (a turn of the
    // event loop by default, without user input); counted in buildTurns().
    void setBuildYield(std::function<void()> yield);
    int buildTurns() const { return m_buildTurns; }

    // Counters, for diagnostics and tests.
    int headFramesSent() const { return m_headSent; }
    int pollsSent() const { return m_pollsSent; }
    int packetCount() const { return m_packetCount; }
    QByteArray sealedPayload() const { return m_sealed; }

signals:
    void progressChanged(int value);  // 0..1000
    void labelChanged(const QString& text);
    // Once per batch, after the records were written on success.
    void finished(tavo::SmsUdpEngine::Outcome outcome, const QString& message);

private:
    bool start(const QString& logPrefix);
    bool sealFromRecipients(const QString& usID, const QString& account, int flag, const QString& logPrefix);
    bool sealCustomItems(const QString& usID, const QString& account, int flag, const QString& logPrefix);
    bool sealInRuns(QByteArray& out, const QByteArray& head, const QByteArray& tail,
                    const std::function<bool(QByteArray&)>& appendRun);
    void hostResolved(const QList<QHostAddress>& addresses);
    void refuse(const QString& logLine);
    // Whether the datagram comes from the service's address and the port its socket sends to;
    // the first one that does not is written to the error log, once per batch.
    bool fromService(const QNetworkDatagram& datagram, quint16 servicePort);
    void announceStep();
    void readSendSocket();
    void packetStep();
    void pollStep();
    void readQuerySocket();
    void batchSent();
    void progressStep();
    void stopAll();
    void finish(Outcome outcome, const QString& message);
    void setLabel(const QString& text);
    void setProgress(int value);
    DataSets* dataSets() const;

    struct Impl;
    std::unique_ptr<Impl> d;
    bool m_closed = false;  // a final state was reached: every datagram and tick is ignored
    Outcome m_outcome = Outcome::Running;
    QString m_finalMessage;
    QString m_label;
    int m_progress = 0;
    int m_headSent = 0;
    int m_pollsSent = 0;
    int m_pollsWaited = 0;  // polls sent once every packet was out
    int m_packetCount = 0;
    int m_buildTurns = 0;
    QByteArray m_sealed;
};

}  // namespace tavo
