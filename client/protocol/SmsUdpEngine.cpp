#include "client/protocol/SmsUdpEngine.h"

#include "client/common/HandlerError.h"

#include "client/common/Ansi.h"
#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/common/StoreWait.h"
#include "client/common/WorkScope.h"
#include "client/protocol/smsPtl.h"
#include "platform/store/DataSets.h"
#include "platform/store/Recordset.h"
#include "shared/crypto/cQuilEt.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <optional>

namespace tavo {

namespace {

const QChar kTab = QLatin1Char('\t');
const QString kSmIdFormat = QStringLiteral("yyMMddHHmmss");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
constexpr int kProgressMax = 1000;
constexpr int kProgressRest = 990;
constexpr int kYieldEveryRows = 2048;

// "Numeric" as the recipient list's item texts are told apart: a number shown for want of a
// name, versus a card's name.
bool isNumericText(const QString& text) {
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

}  // namespace

// ---- Payload ---------------------------------------------------------------------------------

std::optional<QStringList> UdpReplyFields(const QString& text) {
    if (text.size() <= 3) return std::nullopt;
    QStringList fields = text.split(QLatin1Char(':'));
    if (fields.size() != 4) return std::nullopt;
    if (fields[0] != QLatin1String("B") && fields[3] != QLatin1String("E")) return std::nullopt;
    return fields;
}

QString StripSeparators(QString text) {
    text.remove(kTab);
    text.remove(kUS);
    return text;
}

QString JoinParts(const QStringList& parts) {
    return parts.join(kUS);
}

int PayloadFlag(qint16 sendMode, qint16 sendT) {
    const bool now = sendT == 0;
    switch (sendMode) {
        case 0:
            return now ? 1 : 0;
        case 1:
            return now ? 3 : 2;
        default:
            return 0;
    }
}

namespace {

// The enterprise ID, the account and the batch's own fields, then the flag and the send time
// when there is one; tab-separated, built in one allocation.
QString joinPayload(std::initializer_list<QStringView> fields, int flag, const QString& sendTime) {
    qsizetype size = sendTime.size() + 8;
    for (const QStringView field : fields) size += field.size() + 1;
    QString payload;
    payload.reserve(size);
    for (const QStringView field : fields) {
        payload += field;
        payload += kTab;
    }
    payload += QString::number(flag);
    if (!sendTime.isEmpty()) {
        payload += kTab;
        payload += sendTime;
    }
    return payload;
}

}  // namespace

QString BuildNormalPayload(const QString& usID, const QString& account, const QString& phones, const QString& parts,
                           int flag, const QString& sendTime) {
    return joinPayload({usID, account, phones, parts}, flag, sendTime);
}

QString BuildCstPayload(const QString& usID, const QString& account, const QString& sCt, int flag,
                        const QString& sendTime) {
    // Same layout: the custom items stand where numbers and parts stand in a normal batch.
    return joinPayload({usID, account, sCt}, flag, sendTime);
}

QByteArray SealUdpPayload(const QString& payload) {
    return rc4Bytes(toAnsi(payload));
}

QString FieldWithTab(const NormalBatch& batch, const QString& usID, const QString& account) {
    if (usID.contains(kTab)) return QStringLiteral("enterprise ID");
    if (account.contains(kTab)) return QStringLiteral("account");
    if (batch.Phones.contains(kTab) || (batch.recipients && batch.recipients->numbersContain(kTab)))
        return QStringLiteral("numbers");
    if (batch.Ct.contains(kTab)) return QStringLiteral("message parts");
    if (batch.SendTime.contains(kTab)) return QStringLiteral("send time");
    return {};
}

QString FieldWithTab(const CstBatch& batch, const QString& usID, const QString& account) {
    if (usID.contains(kTab)) return QStringLiteral("enterprise ID");
    if (account.contains(kTab)) return QStringLiteral("account");
    if (batch.sCt.contains(kTab)) return QStringLiteral("custom items");
    if (batch.sCt.isEmpty()) {
        for (const CstRecipient& r : batch.rsSend) {
            if (r.phone.contains(kTab)) return QStringLiteral("custom items");
            for (const QString& part : r.subCt)
                if (part.contains(kTab)) return QStringLiteral("custom items");
        }
    }
    if (batch.SendTime.contains(kTab)) return QStringLiteral("send time");
    return {};
}

qsizetype NormalBatch::recipientCount() const {
    if (recipients) return recipients->count();
    return Phones.isEmpty() ? 0 : Phones.count(QLatin1Char(',')) + 1;
}

QString NormalBatch::phonesText() const {
    if (!recipients) return Phones;
    QByteArray bytes;
    recipients->appendNumbers(0, recipients->count(), bytes);
    return fromAnsi(bytes);
}

QList<SendListItem> NormalBatch::itemList() const {
    if (!recipients) return items;
    QList<SendListItem> out;
    out.reserve(recipients->count());
    for (qsizetype i = 0; i < recipients->count(); ++i) {
        const QString number = recipients->number(i);
        const QString shown = recipients->shownText(i);
        out.append(SendListItem{number + QLatin1Char('K'), shown.isNull() ? number : shown});
    }
    return out;
}

void AppendCstItems(const QList<CstRecipient>& rsSend, qsizetype from, qsizetype to, bool& first, QString& out) {
    for (qsizetype i = from; i < to; ++i) {
        const CstRecipient& r = rsSend[i];
        for (const QString& part : r.subCt) {
            if (!first) out += kUS;
            first = false;
            out += r.phone;
            out += QLatin1Char(',');
            out += part;
        }
    }
}

namespace {

// The characters of a recipient's items, each with its separator.
qsizetype cstItemChars(const CstRecipient& r) {
    qsizetype n = 0;
    for (const QString& part : r.subCt) n += r.phone.size() + part.size() + 2;
    return n;
}

}  // namespace

QString JoinCstItems(const QList<CstRecipient>& rsSend) {
    qsizetype size = 0;
    for (const CstRecipient& r : rsSend) size += cstItemChars(r);
    QString out;
    out.reserve(size);
    bool first = true;
    AppendCstItems(rsSend, 0, rsSend.size(), first, out);
    return out;
}

QString CstBatch::itemsText() const {
    return sCt.isEmpty() ? JoinCstItems(rsSend) : sCt;
}

namespace {

// The payload's bytes before and after a batch's own fields: the enterprise ID and the
// account first; the flag and the send time when there is one last.
QByteArray payloadHead(const QString& usID, const QString& account) {
    return toAnsi(usID + kTab + account + kTab);
}

QString payloadEnd(int flag, const QString& sendTime) {
    QString end = kTab + QString::number(flag);
    if (!sendTime.isEmpty()) end += kTab + sendTime;
    return end;
}

// What follows the numbers of a normal batch.
QByteArray payloadTail(const QString& parts, int flag, const QString& sendTime) {
    return toAnsi(kTab + parts + payloadEnd(flag, sendTime));
}

qsizetype payloadBytes(qsizetype fixedBytes, qsizetype count, qsizetype numberBytes) {
    return fixedBytes + numberBytes + (count > 1 ? count - 1 : 0);
}

}  // namespace

BatchRoom NormalBatchRoom(const QString& usID, const QString& account, const QString& parts, int flag,
                          const QString& sendTime, qsizetype count, qsizetype numberBytes) {
    const qsizetype fixed = payloadHead(usID, account).size() + payloadTail(parts, flag, sendTime).size();
    const qsizetype capacity = qsizetype(kMaxBatchPackets) * smsPtl::kPacketSize;
    BatchRoom room;
    room.fits = PacketCount(payloadBytes(fixed, count, numberBytes)) <= kMaxBatchPackets;
    // Numbers as long as this batch's on average (rounded up), each with its ",".
    const qsizetype perNumber = (count > 0 ? (numberBytes + count - 1) / count : 11) + 1;
    room.maxNumbers = capacity > fixed ? qint64((capacity - fixed + 1) / perNumber) : 0;
    return room;
}

// ---- Records ---------------------------------------------------------------------------------

namespace {

struct RecordFields {
    int smId, revCode, userNames, content, sendDate, note, state;
    explicit RecordFields(const Recordset& rs)
        : smId(rs.fieldIndex(u"SmID")),
          revCode(rs.fieldIndex(u"RevCode")),
          userNames(rs.fieldIndex(u"UserNames")),
          content(rs.fieldIndex(u"Content")),
          sendDate(rs.fieldIndex(u"SendDate")),
          note(rs.fieldIndex(u"Note")),
          state(rs.fieldIndex(u"State")) {}
};

void addRecord(Recordset& rs, const RecordFields& f, const QString& smId, const QString& number,
               const QString* userName, const QString& content, const QString& sendDate, const QString& note) {
    rs.addNew();
    rs.setValue(f.smId, smId);
    rs.setValue(f.revCode, number);
    if (userName) rs.setValue(f.userNames, *userName);
    rs.setValue(f.content, content);
    rs.setValue(f.sendDate, sendDate);
    rs.setValue(f.note, note);
    rs.setValue(f.state, 1);
}

}  // namespace

namespace {

// Counts the rows made: yields now and then, and hands a full chunk to flush.
class RecordPacer {
public:
    RecordPacer(Recordset& rs, const std::function<void()>& yield, const std::function<bool()>& flush)
        : m_rs(rs), m_yield(yield), m_flush(flush) {}
    bool rowMade() {
        ++m_made;
        if (m_flush && m_rs.recordCount() >= kRecordChunkRows && !m_flush()) return false;
        if (m_yield && m_made % kYieldEveryRows == 0) m_yield();
        return true;
    }

private:
    Recordset& m_rs;
    const std::function<void()>& m_yield;
    const std::function<bool()>& m_flush;
    qsizetype m_made = 0;
};

}  // namespace

bool AppendNormalRecords(Recordset& rs, const NormalBatch& batch, const QString& smId, const QString& sendDate,
                         const std::function<void()>& yield, const std::function<bool()>& flush) {
    const RecordFields f(rs);
    const QStringList parts = batch.Ct.split(kUS);

    if (const std::shared_ptr<const BatchRecipients>& list = batch.recipients) {
        // The texts of one recipient at a time: a list of millions is never copied out whole.
        const qsizetype count = list->count();
        const qsizetype total = qsizetype(parts.size()) * count;
        rs.reserve(flush ? std::min(total, kRecordChunkRows) : total);
        RecordPacer pacer(rs, yield, flush);
        for (const QString& part : parts) {
            for (qsizetype i = 0; i < count; ++i) {
                const QString shown = list->shownText(i);
                const bool named = !shown.isNull() && !isNumericText(shown);
                addRecord(rs, f, smId, list->number(i), named ? &shown : nullptr, part, sendDate, batch.txtCt);
                if (!pacer.rowMade()) return false;
            }
        }
        return true;
    }

    // The number and the name of each item once, not once per part.
    struct Item {
        QString number;
        QString name;
        bool named;
    };
    std::vector<Item> items;
    items.reserve(batch.items.size());
    for (const SendListItem& it : batch.items) {
        QString number = it.key;
        number.remove(QLatin1Char('K'));
        const bool named = !isNumericText(it.text);
        items.push_back({number, named ? it.text : QString(), named});
    }

    const qsizetype total = qsizetype(parts.size()) * qsizetype(items.size());
    rs.reserve(flush ? std::min(total, kRecordChunkRows) : total);
    RecordPacer pacer(rs, yield, flush);
    for (const QString& part : parts) {
        for (const Item& it : items) {
            addRecord(rs, f, smId, it.number, it.named ? &it.name : nullptr, part, sendDate, batch.txtCt);
            if (!pacer.rowMade()) return false;
        }
    }
    return true;
}

bool AppendCstRecords(Recordset& rs, const CstBatch& batch, const QString& smId, const QString& sendDate,
                      const std::function<void()>& yield, const std::function<bool()>& flush) {
    const RecordFields f(rs);
    RecordPacer pacer(rs, yield, flush);
    for (const CstRecipient& r : batch.rsSend) {
        for (const QString& text : r.subCt) {
            addRecord(rs, f, smId, r.phone, nullptr, text, sendDate, r.note);
            if (!pacer.rowMade()) return false;
        }
    }
    return true;
}

namespace {

// Runs fill over a fresh appender and commits, the writes beside yield's turns; the store's
// reason goes to *error on failure.
bool writeRecords(DataSets& ds, const std::function<void()>& yield, QString* error,
                  const std::function<bool(Recordset&, const std::function<bool()>&)>& fill) {
    const std::unique_ptr<RecordAppender> app = ds.BeginAppend(QStringLiteral("SendSm"));
    if (!app) {
        if (error) *error = ds.lastError();
        return false;
    }
    // Soon after the rows' own turns: a chunk's write starts up to one of their spans after one.
    app->setYield(yield, 25);
    if (fill(app->rows(), [&] { return app->append(); }) && app->commit()) return true;
    if (error) *error = app->error();
    return false;
}

}  // namespace

bool WriteNormalRecords(DataSets& ds, const NormalBatch& batch, const QString& smId, const QString& sendDate,
                        const std::function<void()>& yield, QString* error) {
    return writeRecords(ds, yield, error, [&](Recordset& rows, const std::function<bool()>& flush) {
        return AppendNormalRecords(rows, batch, smId, sendDate, yield, flush);
    });
}

bool WriteCstRecords(DataSets& ds, const CstBatch& batch, const QString& smId, const QString& sendDate,
                     const std::function<void()>& yield, QString* error) {
    return writeRecords(ds, yield, error, [&](Recordset& rows, const std::function<bool()>& flush) {
        return AppendCstRecords(rows, batch, smId, sendDate, yield, flush);
    });
}

QString NormalSendDate(qint16 sendT, const QString& sendTime, const QDateTime& now) {
    if (sendT == 0) return now.toString(kDateFormat);
    if (sendT != 1) return {};
    const QString t = sendTime.trimmed();
    if (t.isEmpty()) return now.toString(kDateFormat);
    // The compose page gives "yyyy-MM-dd HH:00"; the send lists may carry seconds.
    static const char* const formats[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd H:mm",
                                          "yyyy-M-d H:mm:ss",    "yyyy-M-d H:mm",    "yyyy/M/d H:mm:ss",
                                          "yyyy/M/d H:mm",       "yyyy-MM-dd"};
    for (const char* format : formats) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(format));
        if (dt.isValid()) return dt.toString(kDateFormat);
    }
    return t;  // not a time we know: kept as given (the store decides whether it can hold it)
}

QString CstSendDate(qint16 sendT, const QString& sendTime, const QDateTime& now) {
    if (sendT == 0 || sendTime.isEmpty()) return now.toString(kDateFormat);
    return sendTime;
}

// ---- Engine ----------------------------------------------------------------------------------

struct SmsUdpEngine::Impl {
    SmsUdpEngine* q;
    UdpConfig config;
    std::shared_ptr<DataSets> store;
    const IClock& clock;

    QUdpSocket sendSocket;   // batch frames out, batch replies in
    QUdpSocket querySocket;  // state polls out, state replies in
    QTimer announceTimer;
    QTimer pollTimer;
    QTimer progressTimer;
    QTimer packetTimer;  // one queued packet per tick: the pause before every packet

    // The service's address every datagram goes to; only datagrams from it, and from the port
    // the socket sends to, are taken.
    QHostAddress target;
    bool strayLogged = false;  // a datagram from elsewhere was written to the error log
    int lookupId = -1;

    smsPtl ptl;
    bool started = false;
    bool custom = false;
    NormalBatch normal;
    CstBatch cst;
    qint16 sendT = 0;
    qint64 messageCount = 0;
    std::deque<QString> queue;  // packet numbers still to send, as the service wrote them
    // Called after each run of the payload instead of a turn of the event loop (tests).
    std::function<void()> buildYield;

    Impl(SmsUdpEngine* owner, const UdpConfig& c, std::shared_ptr<DataSets> s, const IClock& k)
        : q(owner), config(c), store(std::move(s)), clock(k) {}

    bool sending() const { return !queue.empty(); }
    quint8 head() const { return custom ? smsPtl::kCustomHead : smsPtl::kNormalHead; }
};

SmsUdpEngine::SmsUdpEngine(const UdpConfig& config, std::shared_ptr<DataSets> store, const IClock& clock,
                           QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(this, config, std::move(store), clock)) {
    d->announceTimer.setInterval(config.announceIntervalMs);
    d->pollTimer.setInterval(config.pollIntervalMs);
    d->progressTimer.setInterval(100);
    d->packetTimer.setInterval(config.packetGapMs);
    d->packetTimer.setTimerType(Qt::PreciseTimer);

    connect(&d->announceTimer, &QTimer::timeout, this, [this] { announceStep(); });
    connect(&d->pollTimer, &QTimer::timeout, this, [this] { pollStep(); });
    connect(&d->progressTimer, &QTimer::timeout, this, [this] { progressStep(); });
    connect(&d->packetTimer, &QTimer::timeout, this, [this] { packetStep(); });
    connect(&d->sendSocket, &QUdpSocket::readyRead, this, [this] { readSendSocket(); });
    connect(&d->querySocket, &QUdpSocket::readyRead, this, [this] { readQuerySocket(); });
}

SmsUdpEngine::~SmsUdpEngine() {
    if (d->lookupId >= 0) QHostInfo::abortHostLookup(d->lookupId);
}

bool SmsUdpEngine::startNormal(const NormalBatch& batch) {
    if (d->started) return false;
    d->custom = false;
    d->normal = batch;
    d->sendT = batch.SendT;
    d->messageCount = batch.recipientCount();
    return start(errorLogPrefix(QStringLiteral("frmSmsUdp"), QStringLiteral("SendUdp")));
}

bool SmsUdpEngine::startCustom(const CstBatch& batch) {
    if (d->started) return false;
    d->custom = true;
    d->cst = batch;
    d->sendT = batch.SendT;
    d->messageCount = batch.PhoneCount;
    return start(errorLogPrefix(QStringLiteral("frmSmsUdp"), QStringLiteral("SendCstUdp")));
}

bool SmsUdpEngine::start(const QString& logPrefix) {
    d->started = true;
    gBatchID.clear();
    const QString usID = gUsID;
    const QString account = gAccount;

    const QString tabField = d->custom ? FieldWithTab(d->cst, usID, account) : FieldWithTab(d->normal, usID, account);
    if (!tabField.isEmpty()) {
        refuse(logPrefix + QStringLiteral("5 a TAB in the %1 of the batch").arg(tabField));
        return false;
    }

    const int flag = PayloadFlag(gSendMode, d->sendT);
    if (!d->custom && d->normal.recipients) {
        if (!sealFromRecipients(usID, account, flag, logPrefix)) return false;
    } else if (d->custom && d->cst.sCt.isEmpty() && !d->cst.rsSend.isEmpty()) {
        if (!sealCustomItems(usID, account, flag, logPrefix)) return false;
    } else {
        const QString payload =
            d->custom ? BuildCstPayload(usID, account, d->cst.sCt, flag, d->cst.SendTime)
                      : BuildNormalPayload(usID, account, d->normal.Phones, d->normal.Ct, flag, d->normal.SendTime);
        m_sealed = SealUdpPayload(payload);
        m_packetCount = PacketCount(m_sealed.size());
        if (m_packetCount > kMaxBatchPackets) {
            // The frame's packet fields cannot count further; sending would only put out empty frames.
            refuse(logPrefix +
                   QStringLiteral("6 the batch needs %1 packets, more than a frame can number").arg(m_packetCount));
            return false;
        }
    }

    m_headSent = 0;
    m_pollsSent = 0;
    m_pollsWaited = 0;
    m_progress = 0;
    setLabel(kUdpSendingText);

    // Where the service is: the host of the service base. Its addresses are also the only
    // ones whose datagrams are taken.
    const QString host = UdpHostOf(gServerUrl);
    QHostAddress literal;
    if (!host.isEmpty() && literal.setAddress(host)) {
        hostResolved({literal});
    } else if (host.isEmpty()) {
        hostResolved({});
    } else {
        d->lookupId = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
            d->lookupId = -1;
            hostResolved(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{});
        });
    }
    return true;
}

bool SmsUdpEngine::sealFromRecipients(const QString& usID, const QString& account, int flag, const QString& logPrefix) {
    const BatchRecipients& list = *d->normal.recipients;
    const qsizetype count = list.count();
    const QByteArray head = payloadHead(usID, account);
    const QByteArray tail = payloadTail(d->normal.Ct, flag, d->normal.SendTime);
    const qsizetype total = payloadBytes(head.size() + tail.size(), count, list.numberBytes());
    // Counted before anything is made: a batch too large for the frames costs nothing.
    m_packetCount = PacketCount(total);
    if (m_packetCount > kMaxBatchPackets) {
        refuse(logPrefix +
               QStringLiteral("6 the batch needs %1 packets, more than a frame can number").arg(m_packetCount));
        return false;
    }

    // Nothing the user can reach changes the list: it is the batch's own copy.
    constexpr qsizetype kNumbersPerRun = 32768;
    QByteArray out;
    out.reserve(total);
    qsizetype from = 0;
    const bool made = sealInRuns(out, head, tail, [&](QByteArray& bytes) {
        if (from >= count) return false;
        const qsizetype to = std::min(count, from + kNumbersPerRun);
        list.appendNumbers(from, to, bytes);
        from = to;
        return true;
    });
    if (!made) return false;
    if (out.size() != total) {
        refuse(logPrefix +
               QStringLiteral("7 the numbers took %1 bytes, not the %2 counted").arg(out.size()).arg(total));
        return false;
    }
    m_sealed = std::move(out);
    return true;
}

bool SmsUdpEngine::sealCustomItems(const QString& usID, const QString& account, int flag, const QString& logPrefix) {
    const QList<CstRecipient>& rows = d->cst.rsSend;
    const QByteArray head = payloadHead(usID, account);
    const QByteArray tail = toAnsi(payloadEnd(flag, d->cst.SendTime));
    const qsizetype capacity = qsizetype(kMaxBatchPackets) * smsPtl::kPacketSize;
    qsizetype chars = 0;
    for (const CstRecipient& r : rows) chars += cstItemChars(r);
    // Every character but half of a pair takes a byte at least: a batch that cannot fit
    // even so costs nothing more.
    if (head.size() + tail.size() + (chars - 1) / 2 > capacity) {
        m_packetCount = PacketCount(head.size() + tail.size() + (chars - 1) / 2);
        refuse(
            logPrefix +
            QStringLiteral("6 the batch needs more than %1 packets, more than a frame can number").arg(m_packetCount));
        return false;
    }

    // A run takes recipients until it holds about this many characters, so a run of long
    // texts costs about what a run of short ones does. A character takes one or two bytes.
    constexpr qsizetype kCharsPerRun = 1 << 18;
    QByteArray out;
    out.reserve(std::min(head.size() + tail.size() + 2 * chars, capacity + 1));
    QString run;
    qsizetype next = 0;
    bool first = true;
    bool tooLarge = false;
    const bool made = sealInRuns(out, head, tail, [&](QByteArray& bytes) {
        if (next >= rows.size() || tooLarge) return false;
        qsizetype to = next;
        for (qsizetype held = 0; to < rows.size() && held < kCharsPerRun; ++to) held += cstItemChars(rows[to]);
        run.clear();
        AppendCstItems(rows, next, to, first, run);
        next = to;
        bytes += toAnsi(run);
        // The rest is not made: the batch cannot go.
        tooLarge = bytes.size() > capacity;
        return true;
    });
    if (!made) return false;
    m_packetCount = PacketCount(out.size());
    if (tooLarge || m_packetCount > kMaxBatchPackets) {
        refuse(logPrefix + QStringLiteral("6 the batch needs %1%2 packets, more than a frame can number")
                               .arg(tooLarge ? QStringLiteral("more than ") : QString())
                               .arg(m_packetCount));
        return false;
    }
    m_sealed = std::move(out);
    return true;
}

// The payload in one pass: head, the runs appendRun adds until it has none left, then tail,
// each piece sealed as it is written (one keystream over the whole, so the bytes are those of
// sealing it at once), with a turn after every run so the windows stay painted. False when the
// batch was closed or a quit asked in a turn: nothing has gone out yet.
bool SmsUdpEngine::sealInRuns(QByteArray& out, const QByteArray& head, const QByteArray& tail,
                              const std::function<bool(QByteArray&)>& appendRun) {
    cRC4::Keystream stream = Rc4RequestStream();
    qsizetype sealed = out.size();
    const auto sealNew = [&] {
        stream.apply(reinterpret_cast<std::uint8_t*>(out.data()) + sealed, size_t(out.size() - sealed));
        sealed = out.size();
    };
    out += head;
    // The window that shows the batch keeps painting and takes no input while it is built.
    WorkScope work(parent());
    while (appendRun(out)) {
        sealNew();
        ++m_buildTurns;
        if (d->buildYield)
            d->buildYield();
        else
            work.turn();
        if (m_closed || work.stopRequested()) return false;
    }
    out += tail;
    sealNew();
    return true;
}

void SmsUdpEngine::setBuildYield(std::function<void()> yield) {
    d->buildYield = std::move(yield);
}

void SmsUdpEngine::hostResolved(const QList<QHostAddress>& addresses) {
    if (m_closed) return;
    d->target = QHostAddress();
    for (const QHostAddress& a : addresses) {  // the IPv4 address when there is one
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            d->target = a;
            break;
        }
    }
    if (d->target.isNull() && !addresses.isEmpty()) d->target = addresses.first();
    if (!d->target.isNull()) {
        const QHostAddress any =
            d->target.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4;
        d->sendSocket.bind(any, 0);
        d->querySocket.bind(any, 0);
    }
    // Without an address the announce steps still count, and the batch is given up in time.
    d->announceTimer.start();
    announceStep();
}

void SmsUdpEngine::refuse(const QString& logLine) {
    WriteErrorLog(logLine);
    finish(Outcome::Refused, QString());
}

bool SmsUdpEngine::fromService(const QNetworkDatagram& datagram, quint16 servicePort) {
    return FromUdpService(datagram, d->target, servicePort, d->strayLogged, QStringLiteral("frmSmsUdp"),
                          QStringLiteral("ReadUdp"));
}

void SmsUdpEngine::announceStep() {
    if (m_closed) return;
    if (!gBatchID.isEmpty()) {
        d->announceTimer.stop();
        return;
    }
    if (m_headSent >= d->config.announceCount) {
        finish(Outcome::GivenUp, kUdpBusyText);
        return;
    }
    d->ptl.setPFrameHead(d->head());
    const QByteArray frame = d->ptl.ToSmsPTLData(m_packetCount, 0);
    if (!d->target.isNull()) d->sendSocket.writeDatagram(frame, d->target, d->config.batchPort);
    ++m_headSent;  // counted also when it could not go out
}

void SmsUdpEngine::readSendSocket() {
    while (d->sendSocket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = d->sendSocket.receiveDatagram();
        if (!fromService(datagram, d->config.batchPort)) continue;
        if (m_closed || d->sending()) continue;
        const auto fields = UdpReplyFields(fromAnsi(datagram.data()));
        if (!fields) continue;
        const QString& kind = fields->at(1);
        if (kind == QLatin1String("A")) {
            if (gBatchID.isEmpty()) continue;
            for (const QString& item : fields->at(2).split(QLatin1Char(','))) d->queue.push_back(item);
            d->packetTimer.start();
        } else if (kind == QLatin1String("B")) {
            // The first acceptance names the batch. A later one under another id (a late reply
            // to an earlier batch, say) would poll a batch that is not ours and send this one
            // again: it is passed over. The same id again asks for the whole batch once more.
            if (!gBatchID.isEmpty() && fields->at(2) != gBatchID) continue;
            if (!d->progressTimer.isActive()) d->progressTimer.start();
            gBatchID = fields->at(2);
            d->announceTimer.stop();
            if (!d->pollTimer.isActive()) d->pollTimer.start();
            for (int n = 1; n <= m_packetCount; ++n) d->queue.push_back(QString::number(n));
            d->packetTimer.start();
        }
    }
}

void SmsUdpEngine::packetStep() {
    if (m_closed || d->queue.empty()) {
        d->packetTimer.stop();
        return;
    }
    const QString item = d->queue.front();
    d->queue.pop_front();
    bool ok = false;
    const int n = item.trimmed().toInt(&ok);
    // A number outside the batch (or no number) sends nothing; the next item goes on.
    if (ok && n >= 1 && n <= m_packetCount && !d->target.isNull()) {
        d->ptl.setPFrameHead(d->head());
        const QByteArray frame = d->ptl.ToSmsPTLData(m_packetCount, n, PacketSlice(m_sealed, n));
        d->sendSocket.writeDatagram(frame, d->target, d->config.batchPort);
    }
    if (d->queue.empty()) d->packetTimer.stop();
}

void SmsUdpEngine::pollStep() {
    if (m_closed) return;
    // The wait for the final state counts from the last packet out: a batch of many packets
    // (20 ms each) takes longer to go out than the polls would wait, and would be given up
    // while the service still takes it.
    const bool sending = d->sending();
    if (sending || m_pollsWaited < d->config.pollCount) {
        const QByteArray poll = toAnsi(QStringLiteral("B:C:") + gBatchID + QStringLiteral(":E"));
        if (!d->target.isNull()) d->querySocket.writeDatagram(poll, d->target, d->config.pollPort);
        ++m_pollsSent;
        if (!sending) ++m_pollsWaited;
        return;
    }
    setLabel(kUdpTimeoutLabel);
    finish(Outcome::TimedOut, kUdpTimeoutText);
}

void SmsUdpEngine::readQuerySocket() {
    while (d->querySocket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = d->querySocket.receiveDatagram();
        if (!fromService(datagram, d->config.pollPort)) continue;
        if (m_closed || !d->pollTimer.isActive()) continue;
        const auto fields = UdpReplyFields(fromAnsi(datagram.data()));
        if (!fields || fields->at(1) != QLatin1String("D")) continue;
        const QString& state = fields->at(2);
        if (state == QLatin1String("1")) {
            batchSent();
            return;
        }
        if (state == QLatin1String("2")) {
            finish(Outcome::Failed, kUdpFailedText);
            return;
        }
        // any other state: still working, polling goes on
    }
}

void SmsUdpEngine::batchSent() {
    // Nothing of this batch may act any more while the records are written.
    m_closed = true;
    stopAll();
    setProgress(kProgressMax);
    setLabel(kUdpWritingText);
    // The records are written from the event loop, so the label is painted first. The service
    // has the batch: its records wait while the store is held (the answer may come in a turn of
    // a card import or a restore), rather than being refused and lost. The wait begins here,
    // so a quit asked from now on lets the store go only once they are written.
    WhenStoreFree(
        this,
        [this] {
            const bool written = d->custom ? SaveCstSMS(d->sendT) : addSMS_DB(d->sendT);
            finish(written ? Outcome::Sent : Outcome::SentNotSaved, written ? kUdpSentText : kUdpSentNotSavedText);
        },
        {}, FirstLook::FromLoop);
}

void SmsUdpEngine::progressStep() {
    const int v = m_progress;
    int step = 0;
    int interval = 0;  // 0: unchanged
    if (d->messageCount <= 1000) {
        if (v < 500)
            step = 3, interval = 100;
        else if (v < 900)
            step = 2, interval = 200;
        else if (v > 900 && v < kProgressRest)
            step = 1, interval = 1000;
    } else {
        if (v < 500)
            step = 2, interval = 150;
        else if (v < 600)
            step = 1;
        else if (v < 700)
            step = 1, interval = 400;
        else if (v < 800)
            step = 1, interval = 100;
        else if (v < 900)
            step = 1, interval = 200;
        else if (v < kProgressRest)
            step = 1, interval = 1000;
    }
    if (interval > 0 && d->progressTimer.interval() != interval) d->progressTimer.setInterval(interval);
    if (step > 0) setProgress(v + step);
}

void SmsUdpEngine::stopAll() {
    d->announceTimer.stop();
    d->pollTimer.stop();
    d->progressTimer.stop();
    d->packetTimer.stop();
    d->queue.clear();
}

void SmsUdpEngine::finish(Outcome outcome, const QString& message) {
    if (isFinished()) return;
    m_closed = true;
    stopAll();
    m_outcome = outcome;
    m_finalMessage = message;
    emit finished(outcome, message);
}

void SmsUdpEngine::setLabel(const QString& text) {
    if (m_label == text) return;
    m_label = text;
    emit labelChanged(text);
}

void SmsUdpEngine::setProgress(int value) {
    if (m_progress == value) return;
    m_progress = value;
    emit progressChanged(value);
}

DataSets* SmsUdpEngine::dataSets() const {
    return d->store ? d->store.get() : gDataSets.get();
}

namespace {

// The result box only says that the records were not written; the error log says why.
bool logged(bool written, const QString& procedure, const QString& error) {
    if (!written) logHandlerError(QStringLiteral("FrmSmsUdp"), procedure, 0, error);
    return written;
}

}  // namespace

bool SmsUdpEngine::addSMS_DB(qint16 SendType) {
    const QDateTime now = d->clock.now();
    const QString sendDate = NormalSendDate(SendType, d->normal.SendTime, now);
    if (sendDate.isEmpty()) return false;
    DataSets* ds = dataSets();
    if (!ds) return false;
    QString error;
    // The records go in one transaction that holds the store across the writer's turns.
    WorkScope work(parent(), WorkScope::Store::Held);
    return logged(WriteNormalRecords(
                      *ds, d->normal, now.toString(kSmIdFormat), sendDate, [&work] { work.turn(); }, &error),
                  QStringLiteral("addSMS_DB"), error);
}

bool SmsUdpEngine::SaveCstSMS(qint16 SendT) {
    const QDateTime now = d->clock.now();
    DataSets* ds = dataSets();
    if (!ds) return false;
    QString error;
    WorkScope work(parent(), WorkScope::Store::Held);
    return logged(WriteCstRecords(
                      *ds, d->cst, now.toString(kSmIdFormat), CstSendDate(SendT, d->cst.SendTime, now),
                      [&work] { work.turn(); }, &error),
                  QStringLiteral("SaveCstSMS"), error);
}

bool SmsUdpEngine::waitFinished() {
    WorkScope wait(parent());
    wait.waitFor(
        this, &SmsUdpEngine::finished, [this] { return isFinished(); }, -1);
    return result();
}

}  // namespace tavo
