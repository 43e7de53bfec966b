// The replies of the service's HTTP pages, as the service client reads them.
// First byte: the form of the input.
//   even: the rest is a reply (raw bytes, as they arrive) to the page the second byte picks.
//         Two fresh clients reading it agree on the code and on every field, and a page
//         never takes long over it.
//   odd:  the rest describes a well-formed keyed reply (a code and values that carry no
//         separator, key or blank at their ends); the page gives back exactly that code and
//         those values.

#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "client/protocol/clsAccess.h"
#include "platform/store/Recordset.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzInput.h"

#include <QStringList>

#include <cstdint>
#include <cstring>

using namespace tavo;
using tavo::fuzz::FuzzInput;

namespace {

// Gives its reply whole, or (piece > 0) a body read as it comes, piece bytes at a time.
class OneReply final : public IUrlFetcher {
public:
    explicit OneReply(QByteArray body, qsizetype piece = 0) : m_body(std::move(body)), m_piece(piece) {}
    HttpReply get(const QUrl&) override { return reply(); }
    HttpReply post(const QUrl&, const QByteArray&, const QByteArray&) override { return reply(); }
    HttpReply fetchInto(const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                        const QByteArray& body, const BodySink& sink) override {
        if (m_piece <= 0) return IUrlFetcher::fetchInto(method, url, contentType, body, sink);
        for (qsizetype at = 0; at < m_body.size(); at += m_piece)
            if (!sink(m_body.constData() + at, qMin(m_piece, m_body.size() - at))) break;
        HttpReply r = reply();
        r.body.clear();
        return r;
    }

private:
    HttpReply reply() const {
        HttpReply r;
        r.ok = true;
        r.status = 200;
        r.body = m_body;
        return r;
    }
    QByteArray m_body;
    qsizetype m_piece;
};

constexpr int kPages = 20;

// Runs page `page` against the reply (given in pieces of that size, 0: whole); the code and
// every field it can set, as one text.
QString runPage(int page, const QByteArray& body, qsizetype piece = 0) {
    gActiveID.clear();
    gIsReport = 0;
    OneReply f(body, piece);
    clsAccess a(&f);
    const QString id = QStringLiteral("A1");
    qint32 code = 0;
    switch (page) {
        case 0:
            code =
                a.Login(f, QStringLiteral("10001"), QStringLiteral("admin"), QStringLiteral("pw"), QStringLiteral("1"));
            break;
        case 1:
            code = a.LoginOff(f, id);
            break;
        case 2:
            code = a.SMSClientHeartBeat(f, id);
            break;
        case 3:
            code = a.SendSMS(f, id, QStringLiteral("13800000000"), QStringLiteral("hi"));
            break;
        case 4:
            code = a.MessSMSQuery(f, id, QStringLiteral("20"), QStringLiteral("hi"));
            break;
        case 5:
            code = a.SendMessSMS(f, id, QStringLiteral("hi"), QStringLiteral("13800000000;13900000000"));
            break;
        case 6:
            code = a.SendLongMessSMS(f, id, QStringLiteral("hi"), QStringLiteral("13800000000"));
            break;
        case 7:
            code = a.SendSMSLater(f, id, QStringLiteral("13800000000"), QStringLiteral("hi"),
                                  QStringLiteral("05/06/2024"), 9);
            break;
        case 8:
            code =
                a.MessSMSQueryLater(f, id, QStringLiteral("20"), QStringLiteral("hi"), QStringLiteral("05/06/2024"), 9);
            break;
        case 9:
            code = a.SendMessSMSLater(f, id, QStringLiteral("hi"), QStringLiteral("13800000000"),
                                      QStringLiteral("05/06/2024"), 9);
            break;
        case 10:
            code = a.SendLongMessSMSLater(f, id, QStringLiteral("hi"), QStringLiteral("13800000000"),
                                          QStringLiteral("05/06/2024"), 9);
            break;
        case 11:
            code = a.ReceiveSMS(f, id);
            break;
        case 12:
            code = a.GetSMSStock(f, id);
            break;
        case 13:
            code = a.GetAccounts(f, id);
            break;
        case 14:
            code = a.AddAccount(f, id, QStringLiteral("user_1"), QStringLiteral("pw"));
            break;
        case 15:
            code = a.DelAccount(f, id, QStringLiteral("user_1"));
            break;
        case 16:
            code = a.ModifyAccount(f, id, QStringLiteral("user_1"), QStringLiteral("pw"));
            break;
        case 17:
            code = a.GetUserInfo(f, id);
            break;
        case 18:
            code = a.GetAgentSign(f, id);
            break;
        default:
            code = a.GetSegmentMaxCount(f, id);
            break;
    }
    QStringList out = {QString::number(code),
                       gActiveID,
                       QString::number(gIsReport),
                       a.JobID,
                       a.MaxCount,
                       a.SendCount,
                       a.ErrPhones,
                       QString::number(a.Stock),
                       a.UserID,
                       a.TotalAccounts,
                       a.UnusedAccounts,
                       a.UserName,
                       a.Addr,
                       a.Code,
                       a.URL,
                       a.Contact,
                       a.Phone,
                       a.Fax,
                       a.Email,
                       a.SignName,
                       a.Line1,
                       a.Line2,
                       a.Line3,
                       a.Line4,
                       a.Line5};
    if (a.mrecRev) {
        out << QString::number(a.mrecRev->fieldCount()) << QString::number(a.mrecRev->recordCount());
        for (qsizetype r = 0; r < a.mrecRev->recordCount(); ++r)
            for (int c = 0; c < a.mrecRev->fieldCount(); ++c) out << a.mrecRev->textAt(r, c);
    }
    return out.join(QChar(0x1F));
}

void anyReply(FuzzInput& in) {
    const int page = in.takeByte() % kPages;
    const std::string_view rest = in.rest();
    const QByteArray body(rest.data(), qsizetype(rest.size()));
    const QString first = runPage(page, body);
    const QString second = runPage(page, body);
    FUZZ_CHECK_MSG(first == second, "page " + std::to_string(page));
    // A reply read as it comes reads as the whole one, however it is cut.
    const QString inPieces = runPage(page, body, 1 + body.size() % 7);
    FUZZ_CHECK_MSG(first == inPieces, "page " + std::to_string(page) + " in pieces");
}

// A value the keyed forms carry as it is: no upper-case letter (so no key name), no "|" or
// "=", no blank at either end; drawn from a small alphabet that code page 936 holds.
QString valueFrom(FuzzInput& in) {
    static const QString alphabet = QStringLiteral("0123456789abcdefxyz,;.-@ _短信发送你好");
    const int n = in.takeInt(0, 12);
    QString v;
    for (int i = 0; i < n; ++i) v += alphabet.at(in.takeByte() % alphabet.size());
    return v.trimmed();
}

qint32 codeFrom(FuzzInput& in) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u = (u << 8) | in.takeByte();
    qint32 v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

void wellFormed(FuzzInput& in) {
    const int form = in.takeByte() % 5;
    const qint32 code = codeFrom(in);
    const QString codeElement = QStringLiteral("ErrorCode=") + QString::number(code);
    const QString id = QStringLiteral("A1");
    if (form == 0) {  // login
        const QString active = valueFrom(in);
        const qint16 report = qint16(in.takeByte() % 2);
        const QString reply = codeElement + QStringLiteral("|ActiveID=") + active + QStringLiteral("|isReport=") +
                              QString::number(report);
        OneReply f(toAnsi(reply));
        clsAccess a(&f);
        FUZZ_CHECK(a.Login(f, QStringLiteral("10001"), QStringLiteral("admin"), QStringLiteral("pw"),
                           QStringLiteral("1")) == code);
        FUZZ_CHECK(gActiveID == active);
        FUZZ_CHECK(gIsReport == report);
    } else if (form == 1) {  // bulk send
        const QString count = valueFrom(in), phones = valueFrom(in);
        const QString reply =
            codeElement + QStringLiteral("|SendCount=") + count + QStringLiteral("|ErrPhones=") + phones;
        OneReply f(toAnsi(reply));
        clsAccess a(&f);
        FUZZ_CHECK(a.SendMessSMS(f, id, QStringLiteral("hi"), QStringLiteral("13800000000")) == code);
        FUZZ_CHECK(a.SendCount == count);
        FUZZ_CHECK(a.ErrPhones == phones);
    } else if (form == 2) {  // user information
        const QString user = valueFrom(in), addr = valueFrom(in), email = valueFrom(in);
        const QString reply = codeElement + QStringLiteral("|UserName=") + user + QStringLiteral("|Addr=") + addr +
                              QStringLiteral("|Email=") + email;
        OneReply f(toAnsi(reply));
        clsAccess a(&f);
        FUZZ_CHECK(a.GetUserInfo(f, id) == code);
        FUZZ_CHECK(a.UserName == user);
        FUZZ_CHECK(a.Addr == addr);
        FUZZ_CHECK(a.Email == email);
    } else if (form == 3) {  // agent lines
        const QString l1 = valueFrom(in), l5 = valueFrom(in);
        const QString reply = codeElement + QStringLiteral("|Line1=") + l1 + QStringLiteral("|Line5=") + l5;
        OneReply f(toAnsi(reply));
        clsAccess a(&f);
        FUZZ_CHECK(a.GetAgentSign(f, id) == code);
        FUZZ_CHECK(a.Line1 == l1);
        FUZZ_CHECK(a.Line5 == l5);
    } else {  // bare code, with blanks around the number
        const QString pad = QString(in.takeInt(0, 3), QLatin1Char(' '));
        OneReply f(toAnsi(QStringLiteral("ErrorCode=") + pad + QString::number(code) + pad));
        clsAccess a(&f);
        FUZZ_CHECK(a.LoginOff(f, id) == code);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gServerUrl = QStringLiteral("http://127.0.0.1:9");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    if (in.takeByte() % 2 == 0)
        anyReply(in);
    else
        wellFormed(in);
    return 0;
}
