#include "client/protocol/clsAccess.h"

#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "client/common/TextHelpers.h"
#include "client/protocol/CerCheck.h"
#include "client/protocol/ReplyText.h"
#include "client/protocol/XmlRowset.h"
#include "platform/store/Recordset.h"

#include <QStringList>
#include <QStringTokenizer>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <cstring>
#include <optional>

namespace tavo {
namespace {

enum class Transport {
    Get,       // GET <page>.asp?D=<hex>
    PostUrl,   // POST <page>.asp?D=<hex>, no body
    PostForm,  // POST <page>.asp? with the body D=<hex>
};

// What a keyed page's request gave: the reply as text, or a failure (nothing usable arrived).
// A rowset page's reply is read as it comes instead (RowsetReply).
struct Exchange {
    bool failed = false;
    QString text;
};

bool isAsciiSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f';
}

QStringView trimAscii(QStringView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isAsciiSpace(s[b])) ++b;
    while (e > b && isAsciiSpace(s[e - 1])) --e;
    return s.mid(b, e - b);
}

// The numeric test the replies are read with: an optional sign, digits with an optional
// decimal point, an optional exponent, ASCII white space around it.
std::optional<double> readNumber(QStringView s) {
    const QStringView t = trimAscii(s);
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
    qsizetype digits = 0;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) ++i, ++digits;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && t[i].unicode() >= u'0' && t[i].unicode() <= u'9') ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
        qsizetype exp = 0;
        while (i < t.size() && t[i].unicode() >= u'0' && t[i].unicode() <= u'9') ++i, ++exp;
        if (exp == 0) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    bool ok = false;
    const double v = t.toString().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A number rounded to a 32-bit whole number (half to even); nullopt when it does not fit.
std::optional<qint32> toInt32(double v) {
    const double r = std::nearbyint(v);
    if (r < -2147483648.0 || r > 2147483647.0) return std::nullopt;
    return static_cast<qint32>(r);
}

// A whole number in plain decimal (ASCII white space around it allowed) that fits.
template <typename T>
std::optional<T> readWhole(QStringView s) {
    const QStringView t = trimAscii(s);
    if (t.isEmpty()) return std::nullopt;
    const QStringView digits = (t[0] == u'+' || t[0] == u'-') ? t.mid(1) : t;
    if (digits.isEmpty() || !IsAllDigits(digits.toString())) return std::nullopt;
    bool ok = false;
    const qlonglong v = t.toString().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(v);
}

// The leading number of a text, 0 when it has none (how counts are compared).
double leadingNumber(QStringView s) {
    qsizetype i = 0;
    while (i < s.size() && isAsciiSpace(s[i])) ++i;
    const qsizetype start = i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
    while (i < s.size() && s[i].unicode() >= u'0' && s[i].unicode() <= u'9') ++i;
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (i < s.size() && s[i].unicode() >= u'0' && s[i].unicode() <= u'9') ++i;
    }
    bool ok = false;
    const double v = s.mid(start, i - start).toString().toDouble(&ok);
    return ok ? v : 0.0;
}

QString removeAll(QString s, const QString& what, Qt::CaseSensitivity cs = Qt::CaseSensitive) {
    return s.remove(what, cs);
}

// A text field of a keyed reply: the element with every "<Key>=" removed and the ASCII
// white space at its ends dropped, so a reply ending in CR LF gives "S-1", not "S-1\r\n".
QString textValue(QStringView element, const QString& keyEq, Qt::CaseSensitivity cs = Qt::CaseSensitive) {
    return trimAscii(removeAll(element.toString(), keyEq, cs)).toString();
}

// Form C: the bare code. Every "ErrorCode=" is removed; the rest must read as a number.
// nullopt when it does not (or does not fit 32 bits).
std::optional<qint32> bareCode(QStringView reply) {
    const auto v = readNumber(removeAll(reply.toString(), QStringLiteral("ErrorCode=")));
    if (!v) return std::nullopt;
    return toInt32(*v);
}

// A page whose reply is the bare code alone: failCode when nothing usable came back.
qint32 codeReply(const Exchange& ex, qint32 failCode) {
    const auto code = bareCode(ex.text);
    return ex.failed || !code ? failCode : *code;
}

// One element of a keyed reply "Key=value|Key=value|...".
struct KeyedElement {
    int key = -1;         // the first of the page's keys the element contains (case-sensitive), -1: none
    QStringView element;  // the element as it came (within the reply)
    QString value;        // of a keyed element: every "<Key>=" of its key removed, trimmed of ASCII blanks
};

// Every keyed reply of the service is read here: f sees the elements in order, each with its
// key, one at a time (a reply of many empty elements costs no list of them).
template <typename F>
void readKeyedReply(QStringView reply, const QStringList& keys, F&& f) {
    for (const QStringView element : QStringTokenizer(reply, u'|')) {
        KeyedElement e;
        e.element = element;
        for (int k = 0; k < keys.size(); ++k) {
            if (element.contains(keys[k], Qt::CaseSensitive)) {
                e.key = k;
                break;
            }
        }
        // Line ends and blanks around a text are not data (a reply may end in CR LF).
        if (e.key >= 0) e.value = textValue(element, keys[e.key] + QLatin1Char('='));
        f(e);
    }
}

// Phone fields never carry anything but digits, so no separator or field can ride in.
bool isPhone(const QString& phone) {
    return !phone.isEmpty() && IsAllDigits(phone);
}

bool isPhoneList(const QString& phones) {
    const QStringList numbers = phones.split(QLatin1Char(';'));
    for (const QString& n : numbers) {
        if (!isPhone(n)) return false;
    }
    return true;
}

bool isCount(const QString& count) {
    return !count.isEmpty() && IsAllDigits(count);
}

// Runs an operation body; anything thrown inside becomes the page's failure code.
template <typename F>
qint32 guarded(qint32 failCode, F&& body) {
    try {
        return body();
    } catch (...) {
        return failCode;
    }
}

}  // namespace

struct clsAccess::Impl {
    IUrlFetcher* postFetcher = nullptr;
    std::unique_ptr<HttpSync> ownPost;

    IUrlFetcher& post() { return postFetcher ? *postFetcher : *ownPost; }

    // A page's request, sealed and ready for its transport; failed: it cannot be sent.
    struct Request {
        bool failed = false;
        IUrlFetcher* fetcher = nullptr;
        QByteArray method;
        QUrl url;
        QByteArray contentType;
        QByteArray body;
    };

    Request prepare(IUrlFetcher& getter, Transport transport, const char* page, const QString& text) {
        Request r;
        const QByteArray ansi = toAnsi(text);
        // The sealed container is 8 * ceil((n + 12) / 8) bytes; the service takes at most
        // kMaxSealedBytes of it.
        const qsizetype sealedSize = 8 * ((ansi.size() + 12 + 7) / 8);
        const QString base = gServerUrl;
        if (sealedSize > kMaxSealedBytes || base.isEmpty()) {
            r.failed = true;
            return r;
        }
        const QByteArray param = SealRequest(ansi);  // "D=<upper-case hex>"
        const QString pageUrl = base + QStringLiteral("/TavoSMSJM/") + QLatin1String(page) + QStringLiteral(".asp?");
        switch (transport) {
            case Transport::Get:
                r.fetcher = &getter;
                r.method = "GET";
                r.url = QUrl(pageUrl + QString::fromLatin1(param), QUrl::StrictMode);
                break;
            case Transport::PostUrl:
                r.fetcher = &post();
                r.method = "POST";
                r.url = QUrl(pageUrl + QString::fromLatin1(param), QUrl::StrictMode);
                r.contentType = QByteArrayLiteral("text/html;charset=gb2312");
                break;
            case Transport::PostForm:
                r.fetcher = &post();
                r.method = "POST";
                r.url = QUrl(pageUrl, QUrl::StrictMode);
                r.contentType = QByteArrayLiteral("application/x-www-form-urlencoded");
                r.body = param;
                break;
        }
        return r;
    }

    static Exchange received(const HttpReply& reply) {
        Exchange ex;
        if (!reply.ok) {
            ex.failed = true;
            return ex;
        }
        ex.text = fromAnsi(reply.body);
        return ex;
    }

    // Seals the request text and sends it by the page's transport.
    Exchange send(IUrlFetcher& getter, Transport transport, const char* page, const QString& text) {
        const Request r = prepare(getter, transport, page, text);
        if (r.failed) return Exchange{true, {}};
        return received(r.method == "GET" ? r.fetcher->get(r.url) : r.fetcher->post(r.url, r.contentType, r.body));
    }

    // As send, without waiting: read runs from the event loop with what came (never once
    // context is gone).
    void start(IUrlFetcher& getter, Transport transport, const char* page, const QString& text, QObject* context,
               std::function<void(const Exchange&)> read) {
        const Request r = prepare(getter, transport, page, text);
        if (r.failed) {
            QTimer::singleShot(0, context, [read = std::move(read)] { read(Exchange{true, {}}); });
            return;
        }
        r.fetcher->start(context, r.method, r.url, r.contentType, r.body,
                         [read = std::move(read)](const HttpReply& reply) { read(received(reply)); });
    }

    // The short and the long message bulk pages take the same fields and give the same
    // replies; only the page differs. later: "&SendDate=…&SendHour=…" for the later pages,
    // empty for the immediate ones.
    qint32 sendBulk(const char* page, const QString& ActiveID, const QString& SMSs, const QString& Phones,
                    const QString& later, QString& sendCount, QString& errPhones);
    // A page of the account's rows, asked for by the session alone.
    qint32 readRows(IUrlFetcher& getter, const char* page, const QString& ActiveID, std::shared_ptr<Recordset>& target);
};

clsAccess::clsAccess(IUrlFetcher* postFetcher) : d(std::make_unique<Impl>()) {
    d->postFetcher = postFetcher;
    if (!postFetcher) d->ownPost = std::make_unique<HttpSync>();
}

clsAccess::~clsAccess() = default;

void clsAccess::setPostTimeoutMs(int ms) {
    if (d->ownPost) d->ownPost->setTimeoutMs(ms);
}

QString clsAccess::VersionText() {
    return QStringLiteral("%1.%2.%3").arg(TAVO_VERSION_MAJOR).arg(TAVO_VERSION_MINOR).arg(TAVO_VERSION_PATCH);
}

bool clsAccess::IsAccountChars(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
        if (!ok) return false;
    }
    return true;
}

bool clsAccess::IsValidAccountName(const QString& name) {
    if (name.size() < 5 || name.size() > 20 || !IsAccountChars(name)) return false;
    const char16_t first = name.front().unicode();
    return (first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z');
}

// ---------------------------------------------------------------------------------------
// Login, logoff, heartbeat

qint32 clsAccess::Login(IUrlFetcher& InetName, const QString& UserID, const QString& Account, const QString& Psw,
                        const QString& ProductID) {
    return guarded(kFailed, [&]() -> qint32 {
        const QString text = QStringLiteral("ProductID=") + ProductID + QStringLiteral("&UserID=") + UserID +
                             QStringLiteral("&Account=") + Account + QStringLiteral("&Password=") + Psw +
                             QStringLiteral("&Ver=") + VersionText();
        const Exchange ex = d->send(InetName, Transport::Get, "SMSClientLogin", text);
        bool failed = ex.failed;
        if (ex.text.isEmpty()) return failed ? kFailed : kEmptyLoginReply;

        static const QStringList keys = {QStringLiteral("ErrorCode"), QStringLiteral("ActiveID"),
                                         QStringLiteral("isReport")};
        qint32 result = kFailed;
        readKeyedReply(ex.text, keys, [&](const KeyedElement& e) {
            switch (e.key) {
                case 0:
                    result = bareCode(e.element).value_or(kFailed);
                    break;
                case 1:
                    gActiveID = e.value;
                    break;
                case 2: {
                    const QString value = trimAscii(e.value).toString();
                    if (value.isEmpty() || !IsAllDigits(value)) {
                        gIsReport = 0;
                    } else if (const auto flag = readWhole<qint16>(value)) {
                        gIsReport = *flag;
                    } else {
                        failed = true;  // too large for the flag: kept as it was
                    }
                    break;
                }
                default:
                    break;
            }
        });
        return failed ? kFailed : result;
    });
}

qint32 clsAccess::LoginOff(IUrlFetcher& InetName, const QString& ActiveID) {
    return guarded(kFailed, [&]() -> qint32 {
        const Exchange ex =
            d->send(InetName, Transport::Get, "SMSClientLogoff", QStringLiteral("ActiveID=") + ActiveID);
        return codeReply(ex, kFailed);
    });
}

qint32 clsAccess::SMSClientHeartBeat(IUrlFetcher& InetName, const QString& ActiveID) {
    return guarded(kNotLoggedIn, [&]() -> qint32 {
        const Exchange ex =
            d->send(InetName, Transport::Get, "SMSClientHeartBeat", QStringLiteral("ActiveID=") + ActiveID);
        return codeReply(ex, kNotLoggedIn);
    });
}

void clsAccess::SMSClientHeartBeat(IUrlFetcher& InetName, const QString& ActiveID, QObject* context,
                                   std::function<void(qint32)> done) {
    d->start(InetName, Transport::Get, "SMSClientHeartBeat", QStringLiteral("ActiveID=") + ActiveID, context,
             [done = std::move(done)](const Exchange& ex) {
                 done(guarded(kNotLoggedIn, [&] { return codeReply(ex, kNotLoggedIn); }));
             });
}

// ---------------------------------------------------------------------------------------
// Send pages

namespace {

// The bulk send replies: "ErrorCode", "SendCount", "ErrPhones". stopWithoutCode: the
// immediate pages give up when the first element lacks the code.
qint32 readBulkReply(const Exchange& ex, bool stopWithoutCode, QString& sendCount, QString& errPhones) {
    if (ex.text.isEmpty()) return clsAccess::kFailed;
    static const QStringList keys = {QStringLiteral("ErrorCode"), QStringLiteral("SendCount"),
                                     QStringLiteral("ErrPhones")};
    if (stopWithoutCode && !QStringView(ex.text).left(ex.text.indexOf(QLatin1Char('|'))).contains(keys[0]))
        return clsAccess::kFailed;
    qint32 result = clsAccess::kFailed;
    readKeyedReply(ex.text, keys, [&](const KeyedElement& e) {
        switch (e.key) {
            case 0:
                result = bareCode(e.element).value_or(clsAccess::kFailed);
                break;
            case 1:
                sendCount = e.value;
                break;
            case 2:
                errPhones = e.value;
                break;
            default:
                break;
        }
    });
    return result;
}

QString hourText(qint16 hour) {
    return QString::number(hour);
}

// The date and hour fields of the later send pages.
QString laterText(const QString& sendDate, qint16 sendHour) {
    return QStringLiteral("&SendDate=") + sendDate + QStringLiteral("&SendHour=") + hourText(sendHour) +
           QStringLiteral(":00");
}

}  // namespace

qint32 clsAccess::Impl::sendBulk(const char* page, const QString& ActiveID, const QString& SMSs, const QString& Phones,
                                 const QString& later, QString& sendCount, QString& errPhones) {
    return guarded(kFailed, [&]() -> qint32 {
        if (!isPhoneList(Phones)) return kFailed;
        const QString text = QStringLiteral("ActiveID=") + ActiveID + QStringLiteral("&SMSs=") + SMSs +
                             QStringLiteral("&Phones=") + Phones + later;
        const Exchange ex = send(post(), Transport::PostForm, page, text);
        if (later.isEmpty()) {
            if (ex.failed) return kFailed;
            return readBulkReply(ex, true, sendCount, errPhones);
        }
        const qint32 result = readBulkReply(ex, false, sendCount, errPhones);
        return ex.failed ? kFailed : result;
    });
}

namespace {

QString sendSmsText(const QString& ActiveID, const QString& Phone, const QString& SMS) {
    return QStringLiteral("ActiveID=") + ActiveID + QStringLiteral("&Phone=") + Phone + QStringLiteral("&SMS=") + SMS;
}

qint32 readSendSmsReply(const Exchange& ex) {
    if (ex.failed || ex.text.isEmpty()) return clsAccess::kFailed;
    return bareCode(ex.text).value_or(clsAccess::kFailed);
}

}  // namespace

qint32 clsAccess::SendSMS(IUrlFetcher& /*InetName*/, const QString& ActiveID, const QString& Phone,
                          const QString& SMS) {
    return guarded(kFailed, [&]() -> qint32 {
        if (!isPhone(Phone)) return kFailed;
        return readSendSmsReply(d->send(d->post(), Transport::PostUrl, "SendSMS", sendSmsText(ActiveID, Phone, SMS)));
    });
}

void clsAccess::SendSMS(IUrlFetcher& /*InetName*/, const QString& ActiveID, const QString& Phone, const QString& SMS,
                        QObject* context, std::function<void(qint32)> done) {
    // A number that is no number goes nowhere; its answer still comes from the event loop.
    const QString text = isPhone(Phone) ? sendSmsText(ActiveID, Phone, SMS) : QString();
    if (text.isEmpty()) {
        QTimer::singleShot(0, context, [done = std::move(done)] { done(kFailed); });
        return;
    }
    d->start(d->post(), Transport::PostUrl, "SendSMS", text, context, [done = std::move(done)](const Exchange& ex) {
        done(guarded(kFailed, [&] { return readSendSmsReply(ex); }));
    });
}

namespace {

// The two query replies: "ErrorCode", "JobID", "MaxCount"; a MaxCount below the count
// asked about gives 2003 unless a later code overrides it.
qint32 readQueryReply(const Exchange& ex, const QString& count, QString& jobId, QString& maxCount) {
    if (ex.text.isEmpty()) return clsAccess::kFailed;
    static const QStringList keys = {QStringLiteral("ErrorCode"), QStringLiteral("JobID"), QStringLiteral("MaxCount")};
    qint32 result = clsAccess::kFailed;
    readKeyedReply(ex.text, keys, [&](const KeyedElement& e) {
        switch (e.key) {
            case 0:
                result = bareCode(e.element).value_or(clsAccess::kFailed);
                break;
            case 1:
                jobId = e.value;
                break;
            case 2:
                maxCount = e.value;
                if (leadingNumber(maxCount) < leadingNumber(count)) result = clsAccess::kNoQuota;
                break;
            default:
                break;
        }
    });
    return ex.failed ? clsAccess::kFailed : result;
}

}  // namespace

qint32 clsAccess::MessSMSQuery(IUrlFetcher& InetName, const QString& ActiveID, const QString& Count,
                               const QString& SMSs) {
    return guarded(kFailed, [&]() -> qint32 {
        if (!isCount(Count)) return kFailed;
        const QString text = QStringLiteral("ActiveID=") + ActiveID + QStringLiteral("&Count=") + Count +
                             QStringLiteral("&SMSs=") + UrlEncode(SMSs);
        const Exchange ex = d->send(InetName, Transport::Get, "MessSMSQuery", text);
        return readQueryReply(ex, Count, JobID, MaxCount);
    });
}

qint32 clsAccess::MessSMSQueryLater(IUrlFetcher& InetName, const QString& ActiveID, const QString& Count,
                                    const QString& SMSs, const QString& SendDate, qint16 SendHour) {
    return guarded(kFailed, [&]() -> qint32 {
        if (!isCount(Count)) return kFailed;
        const QString text = QStringLiteral("ActiveID=") + ActiveID + QStringLiteral("&Count=") + Count +
                             QStringLiteral("&SMSs=") + UrlEncode(SMSs) + QStringLiteral("&SendDate=") + SendDate +
                             QStringLiteral("&SendHour=") + hourText(SendHour);
        const Exchange ex = d->send(InetName, Transport::Get, "MessSMSQueryLater", text);
        return readQueryReply(ex, Count, JobID, MaxCount);
    });
}

qint32 clsAccess::SendMessSMS(IUrlFetcher& /*InetName*/, const QString& ActiveID, const QString& SMSs,
                              const QString& Phones) {
    return d->sendBulk("SendMessSMS", ActiveID, SMSs, Phones, QString(), SendCount, ErrPhones);
}

qint32 clsAccess::SendLongMessSMS(IUrlFetcher& /*InetName*/, const QString& ActiveID, const QString& SMSs,
                                  const QString& Phones) {
    return d->sendBulk("SendLongMessSMS", ActiveID, SMSs, Phones, QString(), SendCount, ErrPhones);
}

qint32 clsAccess::SendSMSLater(IUrlFetcher& /*InetName*/, const QString& ActiveID, const QString& Phone,
                               const QString& SMS, const QString& SendDate, qint16 SendHour) {
    return guarded(kFailed, [&]() -> qint32 {
        if (!isPhone(Phone)) return kFailed;
        const QString text = QStringLiteral("ActiveID=") + ActiveID + QStringLiteral("&Phone=") + Phone +
                             QStringLiteral("&SMS=") + SMS + laterText(SendDate, SendHour);
        const Exchange ex = d->send(d->post(), Transport::PostForm, "SendSMSLater", text);
        return codeReply(ex, kFailed);
    });
}

qint32 clsAccess::SendMessSMSLater(IUrlFetcher& /*InetName*/, const QString& ActiveID, const QString& SMSs,
                                   const QString& Phones, const QString& SendDate, qint16 SendHour) {
    return d->sendBulk("SendMessSMSLater", ActiveID, SMSs, Phones, laterText(SendDate, SendHour), SendCount, ErrPhones);
}

qint32 clsAccess::SendLongMessSMSLater(IUrlFetcher& /*InetName*/, const QString& ActiveID, const QString& SMSs,
                                       const QString& Phones, const QString& SendDate, qint16 SendHour) {
    return d->sendBulk("SendLongMessSMSLater", ActiveID, SMSs, Phones, laterText(SendDate, SendHour), SendCount,
                       ErrPhones);
}

// ---------------------------------------------------------------------------------------
// Account, quota and information pages

namespace {

// The recordset is replaced on every rowset attempt, by an empty one when the reply does not open.
qint32 takeRows(std::optional<Recordset> rows, std::shared_ptr<Recordset>& target) {
    if (!rows) {
        target = std::make_shared<Recordset>();
        return clsAccess::kFailed;
    }
    target = std::make_shared<Recordset>(std::move(*rows));
    return clsAccess::kOk;
}

// A rowset page's reply taken as it comes, never held whole: its rows are read from each piece,
// and beside them the reply is looked at for what makes it a bare code (form R). A reply holding
// "ErrorCode" anywhere is a bare code, read as such (a rowset page's rows are then not taken);
// anything else must be a rowset.
class RowsetReply {
public:
    IUrlFetcher::BodySink sink() {
        return [this](const char* data, qsizetype size) { return take(data, size); };
    }

    // What the page gives once the whole reply has come.
    qint32 finish(std::shared_ptr<Recordset>& target) {
        if (!m_sawCode) m_sawCode = AnsiReplyContains(m_run, QLatin1StringView("ErrorCode"));
        m_run.clear();
        if (m_sawCode) {
            m_rows.reset();
            return m_codeLike ? bareCode(fromAnsi(m_code)).value_or(clsAccess::kFailed) : clsAccess::kFailed;
        }
        m_rows->finish();
        return takeRows(m_rows->take(), target);
    }

    // One more piece of the reply; false once nothing more can change what it gives.
    bool take(const char* data, qsizetype size) {
        if (m_rowsOpen) m_rowsOpen = m_rows->feed(data, size);
        if (m_codeLike) {
            for (qsizetype i = 0; i < size && m_codeLike; ++i) m_codeLike = codeByte(data[i]);
            if (m_codeLike)
                m_code.append(data, size);
            else
                m_code = QByteArray();
        }
        if (!m_sawCode) lookForCode(data, size);
        if (m_sawCode && m_rows) {
            m_rows.reset();  // a bare code: the rows are not wanted
            m_rowsOpen = false;
        }
        return !m_sawCode || m_codeLike;
    }

private:
    // Only these bytes can be part of a reply that reads as a bare code: blanks, a number's
    // characters and those of the "ErrorCode=" the code's reading drops.
    static bool codeByte(char c) {
        return (c >= '0' && c <= '9') || (c != '\0' && std::strchr(" \t\n\r\v\f+-.ErorCde=", c) != nullptr);
    }

    void lookForCode(const char* data, qsizetype size) {
        // A byte below 0x40 is a character of its own in code page 936 and the word has none:
        // the word is looked for in each run of text ended by one, decoded only where its bytes are.
        qsizetype last = size - 1;
        while (last >= 0 && quint8(data[last]) >= 0x40) --last;
        if (last < 0) {
            m_run.append(data, size);
            return;
        }
        if (m_run.isEmpty()) {
            m_sawCode = AnsiReplyContains(QByteArray::fromRawData(data, last + 1), QLatin1StringView("ErrorCode"));
        } else {
            m_run.append(data, last + 1);
            m_sawCode = AnsiReplyContains(m_run, QLatin1StringView("ErrorCode"));
        }
        m_run = QByteArray(data + last + 1, size - last - 1);
    }

    std::optional<XmlRowsetReader> m_rows{std::in_place};
    bool m_rowsOpen = true;  // the reply may still be a rowset
    bool m_sawCode = false;  // "ErrorCode" has come
    bool m_codeLike = true;  // every byte so far may belong to a bare code
    QByteArray m_code;       // the reply so far while it may be a bare code
    QByteArray m_run;        // the bytes since the last below 0x40
};

}  // namespace

qint32 clsAccess::Impl::readRows(IUrlFetcher& getter, const char* page, const QString& ActiveID,
                                 std::shared_ptr<Recordset>& target) {
    return guarded(kFailed, [&]() -> qint32 {
        const Request r = prepare(getter, Transport::Get, page, QStringLiteral("ActiveID=") + ActiveID);
        if (r.failed) return kFailed;
        RowsetReply rows;
        const HttpReply reply = r.fetcher->fetchInto(r.method, r.url, r.contentType, r.body, rows.sink());
        if (!reply.ok) return kFailed;
        return rows.finish(target);
    });
}

qint32 clsAccess::ReceiveSMS(IUrlFetcher& InetName, const QString& ActiveID) {
    return d->readRows(InetName, "ReceiveSMS", ActiveID, mrecRev);
}

void clsAccess::ReceiveSMS(IUrlFetcher& InetName, const QString& ActiveID, QObject* context,
                           std::function<void(qint32)> done) {
    // Nothing here waits in a turn: the rows are read from each piece as it comes from the
    // event loop, and done follows the reply's end.
    const Impl::Request r = d->prepare(InetName, Transport::Get, "ReceiveSMS", QStringLiteral("ActiveID=") + ActiveID);
    if (r.failed) {
        QTimer::singleShot(0, context, [done = std::move(done)] { done(kFailed); });
        return;
    }
    auto rows = std::make_shared<RowsetReply>();
    r.fetcher->startInto(
        context, r.method, r.url, r.contentType, r.body,
        [rows](const char* data, qsizetype size) { return rows->take(data, size); },
        [this, rows, done = std::move(done)](const HttpReply& reply) {
            if (!reply.ok) return done(kFailed);
            done(guarded(kFailed, [&] { return rows->finish(mrecRev); }));
        });
}

qint32 clsAccess::GetAccounts(IUrlFetcher& InetName, const QString& ActiveID) {
    return d->readRows(InetName, "GetAccounts", ActiveID, mrecRev);
}

namespace {

// "ErrorCode" and "Stock"; stock keeps its value unless the reply gives a whole number.
qint32 readStockReply(const Exchange& ex, qint32& stock) {
    using K = clsAccess;
    if (ex.text.isEmpty()) return K::kFailed;
    static const QStringList keys = {QStringLiteral("ErrorCode"), QStringLiteral("Stock")};
    bool failed = ex.failed;
    qint32 result = K::kFailed;
    readKeyedReply(ex.text, keys, [&](const KeyedElement& e) {
        switch (e.key) {
            case 0:
                result = bareCode(e.element).value_or(K::kFailed);
                break;
            case 1:
                if (const auto value = readWhole<qint32>(e.value))
                    stock = *value;
                else
                    failed = true;  // not a whole number: the stock keeps its value
                break;
            default:
                break;
        }
    });
    return failed ? K::kFailed : result;
}

}  // namespace

qint32 clsAccess::GetSMSStock(IUrlFetcher& InetName, const QString& ActiveID) {
    return guarded(kFailed, [&]() -> qint32 {
        const Exchange ex = d->send(InetName, Transport::Get, "GetSMSStock", QStringLiteral("ActiveID=") + ActiveID);
        return readStockReply(ex, Stock);
    });
}

void clsAccess::GetSMSStock(IUrlFetcher& InetName, const QString& ActiveID, QObject* context,
                            std::function<void(qint32)> done) {
    d->start(InetName, Transport::Get, "GetSMSStock", QStringLiteral("ActiveID=") + ActiveID, context,
             [this, done = std::move(done)](const Exchange& ex) {
                 done(guarded(kFailed, [&] { return readStockReply(ex, Stock); }));
             });
}

qint32 clsAccess::AddAccount(IUrlFetcher& InetName, const QString& ActiveID, const QString& NewAccount,
                             const QString& NewPassword) {
    return guarded(kFailed, [&]() -> qint32 {
        // The name is checked here too, so a name can never carry a field of its own.
        if (!IsValidAccountName(NewAccount)) return 9011;
        const QString text = QStringLiteral("ActiveID=") + ActiveID + QStringLiteral("&NewAccount=") + NewAccount +
                             QStringLiteral("&NewPassword=") + NewPassword;
        const Exchange ex = d->send(InetName, Transport::Get, "AddAccount", text);
        return codeReply(ex, kFailed);
    });
}

qint32 clsAccess::DelAccount(IUrlFetcher& InetName, const QString& ActiveID, const QString& OldAccount) {
    return guarded(kFailed, [&]() -> qint32 {
        const QString text = QStringLiteral("ActiveID=") + ActiveID + QStringLiteral("&OldAccount=") + OldAccount;
        const Exchange ex = d->send(InetName, Transport::Get, "DelAccount", text);
        return codeReply(ex, kFailed);
    });
}

qint32 clsAccess::ModifyAccount(IUrlFetcher& InetName, const QString& ActiveID, const QString& ModifiedAccount,
                                const QString& NewPassword) {
    return guarded(kFailed, [&]() -> qint32 {
        if (!IsAccountChars(ModifiedAccount)) return 9013;
        const QString text = QStringLiteral("ActiveID=") + ActiveID + QStringLiteral("&ModifiedAccount=") +
                             ModifiedAccount + QStringLiteral("&NewPassword=") + NewPassword;
        const Exchange ex = d->send(InetName, Transport::Get, "ModifyAccount1", text);
        return codeReply(ex, kFailed);
    });
}

qint32 clsAccess::GetUserInfo(IUrlFetcher& InetName, const QString& ActiveID) {
    return guarded(kFailed, [&]() -> qint32 {
        const Exchange ex = d->send(InetName, Transport::Get, "GetUserInfo", QStringLiteral("ActiveID=") + ActiveID);
        if (ex.text.isEmpty()) return kFailed;
        // Keys are found case-sensitively ("FAX" in capitals); values are taken by removing
        // "<Key>=" ignoring case, except "Email=".
        struct Key {
            const char* name;
            QString clsAccess::*field;
        };
        static const Key keys[] = {
            {"ErrorCode", nullptr},
            {"UserID", &clsAccess::UserID},
            {"TotalAccounts", &clsAccess::TotalAccounts},
            {"UnusedAccounts", &clsAccess::UnusedAccounts},
            {"UserName", &clsAccess::UserName},
            {"Addr", &clsAccess::Addr},
            {"Code", &clsAccess::Code},
            {"URL", &clsAccess::URL},
            {"Contact", &clsAccess::Contact},
            {"Phone", &clsAccess::Phone},
            {"FAX", &clsAccess::Fax},
            {"Email", &clsAccess::Email},
            {"SignName", &clsAccess::SignName},
        };
        static const QStringList names = [] {
            QStringList n;
            for (const Key& k : keys) n << QString::fromLatin1(k.name);
            return n;
        }();
        qint32 result = kFailed;
        readKeyedReply(ex.text, names, [&](const KeyedElement& e) {
            const int k = e.key;
            if (k < 0) return;
            if (k == 0) {
                result = bareCode(e.element).value_or(kFailed);
                return;
            }
            const Qt::CaseSensitivity cs = names[k] == u"Email" ? Qt::CaseSensitive : Qt::CaseInsensitive;
            this->*(keys[k].field) = textValue(e.element, names[k] + QLatin1Char('='), cs);
        });
        return ex.failed ? kFailed : result;
    });
}

bool clsAccess::CerCheck(IUrlFetcher& InetName) {
    return tavo::CerCheck(InetName);
}

qint32 clsAccess::GetAgentSign(IUrlFetcher& InetName, const QString& ActiveID) {
    return guarded(kFailed, [&]() -> qint32 {
        const Exchange ex = d->send(InetName, Transport::Get, "GetAgentSign", QStringLiteral("ActiveID=") + ActiveID);
        if (ex.failed || ex.text.isEmpty()) return kFailed;
        static const QStringList keys = {QStringLiteral("ErrorCode"), QStringLiteral("Line1"), QStringLiteral("Line2"),
                                         QStringLiteral("Line3"),     QStringLiteral("Line4"), QStringLiteral("Line5")};
        QString* lines[] = {nullptr, &Line1, &Line2, &Line3, &Line4, &Line5};
        qint32 result = kOk;
        readKeyedReply(ex.text, keys, [&](const KeyedElement& e) {
            const int k = e.key;
            if (k == 0) {
                result = bareCode(e.element).value_or(kFailed);
            } else if (k > 0) {
                *lines[k] = e.value;
            } else if (!e.element.contains(QStringLiteral("UserID"))) {
                result = kFailed;  // an element of no known key, an empty one included
            }
        });
        return result;
    });
}

qint32 clsAccess::AssignSMSs(IUrlFetcher& InetName, const QString& ActiveID, const QString& Account,
                             const QString& Count) {
    return guarded(kFailed, [&]() -> qint32 {
        if (!isCount(Count)) return kFailed;
        const QString text = QStringLiteral("ActiveID=") + ActiveID + QStringLiteral("&Account=") + Account +
                             QStringLiteral("&Count=") + Count;
        const Exchange ex = d->send(InetName, Transport::Get, "AssignSMSs", text);
        if (ex.failed || ex.text.isEmpty()) return kFailed;
        return bareCode(ex.text).value_or(kFailed);
    });
}

qint32 clsAccess::GetSegmentMaxCount(IUrlFetcher& InetName, const QString& ActiveID) {
    return guarded(kFailed, [&]() -> qint32 {
        const Exchange ex =
            d->send(InetName, Transport::Get, "GetSegmentMaxCount", QStringLiteral("ActiveID=") + ActiveID);
        if (ex.text.isEmpty()) return kFailed;
        static const QStringList keys = {QStringLiteral("ErrorCode"), QStringLiteral("MaxCount")};
        qint32 result = kFailed;
        readKeyedReply(ex.text, keys, [&](const KeyedElement& e) {
            switch (e.key) {
                case 0:
                    result = bareCode(e.element).value_or(kFailed);
                    break;
                case 1:
                    MaxCount = e.value;
                    break;
                default:
                    break;
            }
        });
        return ex.failed ? kFailed : result;
    });
}

}  // namespace tavo
