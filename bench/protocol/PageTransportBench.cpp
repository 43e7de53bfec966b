// A service page at the page bound, from the wire to the rowset: the client's own path (the
// request on a connection of its own, waited for with the event loop turning, the rowset read
// from each piece of the body as it comes, the page never held whole) beside the floor (a blocking read of the
// whole reply into one buffer, the chunks taken out in place, one iconv call to UTF-8, a plain
// XML stream reader into a vector of strings). The page is served over loopback by a thread of
// the measuring process from bytes made before the measure begins, sent with a Content-Length
// or in chunks of two sizes, and holds Chinese texts (code page 936) or only ASCII. Each
// measurement runs in a child process of its own: its peak memory is its own, shown above
// the level at its start and against the bound; the longest stretch between two turns of the
// event loop (wall and the thread's CPU time) is shown for our side, the floor never turns.
//
// The same page is also taken by a page of the service client that reads rows (GetAccounts,
// waiting in a turn), by the reply poll's (ReceiveSMS, started and answered from the event
// loop), by the delivery-report query (xHttpDState) and by the keyword check (xHttpKeyWord, its
// reply handed on as text): their peaks against the bound are shown beside ours. The keyword
// check also takes a page of its own form at the bound, a refusal naming words ("NO:w1:w2…"),
// whose text it hands on whole.
//
//   tavo_page_transport_bench [--repeat 3]

#include "bench/support/Args.h"
#include "bench/support/ChildMeasure.h"
#include "bench/support/Stretches.h"
#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "client/common/WorkScope.h"
#include "client/protocol/HttpReplyParser.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/XmlRowset.h"
#include "client/protocol/clsAccess.h"
#include "client/protocol/xHttpDState.h"
#include "client/protocol/xHttpKeyWord.h"

#include <arpa/inet.h>
#include <iconv.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace tavo;
using namespace tavo::bench;

namespace {

const QByteArray kRowsetHead =
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
    "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\r\n<s:Schema id='RowsetSchema'>"
    "<s:ElementType name='row' content='eltOnly'>"
    "<s:AttributeType name='SmID'><s:datatype dt:type='string'/></s:AttributeType>"
    "<s:AttributeType name='RevCode'><s:datatype dt:type='string'/></s:AttributeType>"
    "<s:AttributeType name='Content'><s:datatype dt:type='string'/></s:AttributeType>"
    "<s:AttributeType name='SendDate'><s:datatype dt:type='string'/></s:AttributeType>"
    "<s:AttributeType name='State'><s:datatype dt:type='int'/></s:AttributeType>"
    "</s:ElementType></s:Schema>\r\n<rs:data>\r\n";

// A rowset of delivery reports just under bound bytes, in code page 936.
QByteArray rowsetBody(qint64 bound, bool chinese) {
    QByteArray out = kRowsetHead;
    const QByteArray tail = "</rs:data>\r\n</xml>";
    const QString text = chinese ? QString(60, QChar(u'回')) + QStringLiteral("，谢谢，收到了，明天见")
                                 : QStringLiteral("Your order 4711 has shipped and will arrive on Friday, thank you.");
    const QByteArray content = toAnsi(text);
    for (int i = 0;; ++i) {
        QByteArray row = "<z:row SmID='24" + QByteArray::number(100000000 + i) + "' RevCode='139" +
                         QByteArray::number(10000000 + i % 90000000) + "' Content='" + content +
                         "' SendDate='2024-05-06 14:15:16' State='" + QByteArray::number(i % 3) + "'/>\r\n";
        if (out.size() + row.size() + tail.size() > bound) break;
        out += row;
    }
    return out + tail;
}

// A keyword check's refusal naming words, just under bound bytes, in code page 936.
QByteArray refusalBody(qint64 bound, bool chinese) {
    QByteArray out = "NO";
    const QByteArray word = toAnsi(chinese ? QStringLiteral("违禁词语") : QStringLiteral("forbidden"));
    while (out.size() + 1 + word.size() + 8 <= bound) out += ':' + word + QByteArray::number(out.size() % 1000);
    return out;
}

// The reply as it goes on the wire: a Content-Length (chunk 0) or chunks of that size.
QByteArray wire(const QByteArray& body, qsizetype chunk) {
    QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n";
    if (chunk == 0) return out + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    out += "Transfer-Encoding: chunked\r\n\r\n";
    out.reserve(out.size() + body.size() + (body.size() / chunk + 1) * 12 + 8);
    for (qsizetype at = 0; at < body.size(); at += chunk) {
        const qsizetype n = std::min(chunk, body.size() - at);
        out += QByteArray::number(n, 16) + "\r\n";
        out.append(body.constData() + at, n);
        out += "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Serves bytes to the one connection it takes, from a thread of its own.
class OneReplyServer {
public:
    explicit OneReplyServer(const QByteArray& bytes) : m_bytes(bytes) {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listen, 1);
        socklen_t len = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~OneReplyServer() {
        m_thread.join();
        close(m_listen);
    }
    int port() const { return m_port; }

private:
    void serve() {
        const int c = accept(m_listen, nullptr, nullptr);
        if (c < 0) return;
        // The request: a head, and no body.
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = read(c, buf, sizeof buf);
            if (n <= 0) break;
            request.append(buf, size_t(n));
        }
        for (qsizetype at = 0; at < m_bytes.size();) {
            const ssize_t n = write(c, m_bytes.constData() + at, size_t(m_bytes.size() - at));
            if (n <= 0) break;
            at += n;
        }
        close(c);
    }

    QByteArray m_bytes;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

Figures ours(const QByteArray& onWire) {
    OneReplyServer server(onWire);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/TavoSMSJM/GetData.asp?").arg(server.port()));
    Stretches stretches;
    // A timer due at every turn of the loop: the gaps between its calls are the stretches.
    QTimer beat;
    beat.setInterval(1);
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] { stretches.turn(); });
    malloc_trim(0);  // what the making of the reply freed is not counted as free room
    beginMeasure();
    beat.start();
    stretches.restart();
    HttpSync fetcher;
    XmlRowsetReader reader;
    const HttpReply reply = fetcher.postRows(url, "application/x-www-form-urlencoded", QByteArray(), reader);
    std::optional<Recordset> rows = reader.take();
    stretches.note();
    Figures f = endMeasure(rows ? rows->recordCount() : -1);
    beat.stop();
    f.stageMs[0] = stretches.longestMs;
    f.stageMs[1] = stretches.longestCpuMs;
    f.stageMs[2] = stretches.turns;
    return f;
}

// The page as a rowset page of the service client takes it: waiting in a turn (GetAccounts) or
// started and answered from the event loop (ReceiveSMS, as the reply poll does).
enum class Page { Accounts, Poll, Reports, Keyword };

Figures servicePage(const QByteArray& onWire, Page page) {
    OneReplyServer server(onWire);
    gServerUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    Stretches stretches;
    QTimer beat;
    beat.setInterval(1);
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] { stretches.turn(); });
    malloc_trim(0);
    beginMeasure();
    beat.start();
    stretches.restart();
    HttpSync fetcher;
    clsAccess access(&fetcher);
    qint32 code = -1;
    qint64 reportRows = -1;
    if (page == Page::Keyword) {
        QEventLoop loop;
        xHttpKeyWord keyword;
        QObject::connect(&keyword, &xHttpKeyWord::RevStateFinish, [&](const QString& text) {
            reportRows = text.size();
            loop.quit();
        });
        if (keyword.chkHttpKeyWord(gServerUrl + QStringLiteral("/TavoSMSJM/ChkKeyWord.asp?"), QStringLiteral("D=00")))
            loop.exec();
    } else if (page == Page::Reports) {
        QEventLoop loop;
        xHttpDState reports;
        QObject::connect(&reports, &xHttpDState::RevStateFinish, [&](std::shared_ptr<Recordset> rows, bool ok) {
            if (ok) reportRows = rows->recordCount();
            loop.quit();
        });
        if (reports.DownHttpState(gServerUrl + QStringLiteral("/TavoSMSJM/GetReport.asp?"), QStringLiteral("D=00")))
            loop.exec();
    } else if (page == Page::Poll) {
        QEventLoop loop;
        QObject context;
        access.ReceiveSMS(fetcher, QStringLiteral("S1"), &context, [&](qint32 got) {
            code = got;
            loop.quit();
        });
        loop.exec();
    } else {
        code = access.GetAccounts(fetcher, QStringLiteral("S1"));
    }
    stretches.note();
    Figures f = endMeasure(page == Page::Reports || page == Page::Keyword ? reportRows
                           : code == 0 && access.mrecRev                  ? access.mrecRev->recordCount()
                                                                          : -1);
    beat.stop();
    f.stageMs[0] = stretches.longestMs;
    f.stageMs[1] = stretches.longestCpuMs;
    f.stageMs[2] = stretches.turns;
    return f;
}

// The chunks of a chunked body taken out in place; the body's size.
size_t dechunk(char* body, size_t size) {
    size_t in = 0, out = 0;
    for (;;) {
        const char* line = body + in;
        const size_t chunk = std::strtoul(line, nullptr, 16);
        in = size_t(static_cast<const char*>(std::memchr(line, '\n', size - in)) - body) + 1;
        if (chunk == 0) return out;
        std::memmove(body + out, body + in, chunk);
        out += chunk;
        in += chunk + 2;
    }
}

Figures floor(const QByteArray& onWire) {
    OneReplyServer server(onWire);
    malloc_trim(0);
    beginMeasure();
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(server.port()));
    connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const char request[] = "POST /TavoSMSJM/GetData.asp? HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
    if (write(s, request, sizeof request - 1) < 0) return {};
    std::string in;
    in.reserve(size_t(HttpReplyParser::kMaxPageBody) + (2 << 20));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = read(s, buf, sizeof buf);
        if (n <= 0) break;
        in.append(buf, size_t(n));
    }
    close(s);
    const size_t headEnd = in.find("\r\n\r\n") + 4;
    const bool chunked = in.find("chunked") < headEnd;
    char* body = in.data() + headEnd;
    size_t size = in.size() - headEnd;
    if (chunked) size = dechunk(body, size);
    // Code page 936 to UTF-8 in one call.
    iconv_t cd = iconv_open("UTF-8", "CP936");
    std::string utf8(size * 3 / 2 + 16, '\0');
    char* src = body;
    size_t left = size;
    char* dst = utf8.data();
    size_t room = utf8.size();
    iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    utf8.resize(utf8.size() - room);
    std::string().swap(in);
    QXmlStreamReader x(QByteArray::fromRawData(utf8.data(), qsizetype(utf8.size())));
    std::vector<QString> values;
    long long n = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"row") {
            for (const QXmlStreamAttribute& attr : x.attributes()) values.push_back(attr.value().toString());
            ++n;
        }
    }
    return endMeasure(x.hasError() ? -1 : n);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int repeat = int(std::max(1L, tavo::bench::namedArg(argc, argv, "--repeat", 3)));
    const qint64 bound = HttpReplyParser::kMaxPageBody;
    const double boundKiB = double(bound) / 1024;
    std::printf(
        "a page of the bound (%lld bytes) from the wire to the rowset; peak memory above the start, and "
        "against the bound; best of %d, load %s\n",
        qlonglong(bound), repeat, machineLoad().c_str());
    for (const bool chinese : {true, false}) {
        const QByteArray body = rowsetBody(bound, chinese);
        for (const qsizetype chunk : {qsizetype(0), qsizetype(65536), qsizetype(100)}) {
            const QByteArray onWire = wire(body, chunk);
            const auto runs = bestAlternated(repeat, {[&] { return ours(onWire); }, [&] { return floor(onWire); },
                                                      [&] { return servicePage(onWire, Page::Accounts); },
                                                      [&] { return servicePage(onWire, Page::Poll); },
                                                      [&] { return servicePage(onWire, Page::Reports); },
                                                      [&] { return servicePage(onWire, Page::Keyword); }});
            const Figures& a = runs[0];
            const Figures& b = runs[1];
            char framing[32];
            if (chunk == 0)
                std::snprintf(framing, sizeof framing, "Content-Length");
            else
                std::snprintf(framing, sizeof framing, "chunks of %lld B", qlonglong(chunk));
            std::printf(
                "%-8s %-16s rows %lld/%lld  ours %7.1f ms peak %6ld KiB (%.2fx bound)  longest stretch %6.1f ms "
                "(CPU %6.1f ms, %d turns)  floor %7.1f ms peak %6ld KiB (%.2fx bound)  ratio %5.2f\n",
                chinese ? "Chinese" : "ASCII", framing, a.rows, b.rows, a.secs * 1e3, a.peakKiB,
                double(a.peakKiB) / boundKiB, a.stageMs[0], a.stageMs[1], int(a.stageMs[2]), b.secs * 1e3, b.peakKiB,
                double(b.peakKiB) / boundKiB, a.secs / b.secs);
            for (const int k : {2, 3, 4, 5}) {
                const Figures& c = runs[size_t(k)];
                std::printf(
                    "         %-16s rows %lld     %-12s %7.1f ms peak %6ld KiB (%.2fx bound)  longest stretch %6.1f ms "
                    "(CPU %6.1f ms, %d turns)%s\n",
                    "", c.rows,
                    k == 2   ? "GetAccounts"
                    : k == 3 ? "ReceiveSMS"
                    : k == 4 ? "xHttpDState"
                             : "xHttpKeyWord",
                    c.secs * 1e3, c.peakKiB, double(c.peakKiB) / boundKiB, c.stageMs[0], c.stageMs[1],
                    int(c.stageMs[2]), k == 5 ? " (rows: characters of the text)" : "");
            }
        }
    }
    // The keyword check's own form at the bound: every run printed, then the best.
    std::printf("the keyword check's refusal naming words at the bound; peak memory above the start, every run\n");
    for (const bool chinese : {true, false}) {
        const QByteArray body = refusalBody(bound, chinese);
        for (const qsizetype chunk : {qsizetype(0), qsizetype(65536), qsizetype(100)}) {
            const QByteArray onWire = wire(body, chunk);
            const auto rounds = runsAlternated(repeat, {[&] { return servicePage(onWire, Page::Keyword); }});
            char framing[32];
            if (chunk == 0)
                std::snprintf(framing, sizeof framing, "Content-Length");
            else
                std::snprintf(framing, sizeof framing, "chunks of %lld B", qlonglong(chunk));
            long worst = 0;
            for (size_t r = 0; r < rounds.size(); ++r) {
                const Figures& c = rounds[r][0];
                worst = std::max(worst, c.peakKiB);
                std::printf(
                    "%-8s %-16s run %zu: bytes %lld characters %lld  %7.1f ms peak %6ld KiB (%.2fx bound)  longest "
                    "stretch %6.1f ms (CPU %6.1f ms, %d turns)\n",
                    chinese ? "Chinese" : "ASCII", framing, r + 1, qlonglong(body.size()), c.rows, c.secs * 1e3,
                    c.peakKiB, double(c.peakKiB) / boundKiB, c.stageMs[0], c.stageMs[1], int(c.stageMs[2]));
            }
            std::printf("%-8s %-16s highest peak %6ld KiB (%.2fx bound)\n", chinese ? "Chinese" : "ASCII", framing,
                        worst, double(worst) / boundKiB);
        }
    }
    return 0;
}
