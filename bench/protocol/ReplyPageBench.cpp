// A service page's reply as large as a page may be (just under the bound), read by the client,
// beside the floor: the same bytes converted to UTF-8 by one iconv call and read by a plain XML
// stream reader into a vector of strings (the rowset), or converted to UTF-16 by one iconv call
// (the keyed reply). Every measurement runs in a child process of its own, so its peak memory
// (above the bytes of the reply, which are there before it starts) is its own.
//
//   tavo_reply_page_bench [--repeat 3]

#include "bench/support/Args.h"
#include "bench/support/ChildMeasure.h"
#include "client/common/Ansi.h"
#include "client/protocol/HttpReplyParser.h"
#include "client/protocol/XmlRowset.h"

#include <iconv.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QXmlStreamReader>

#include <cstdio>
#include <string>
#include <vector>

using namespace tavo;
using namespace tavo::bench;

namespace {

// A rowset of received messages in the service's form, GBK without a declaration.
QByteArray rowsetReply(qint64 bound) {
    QByteArray out = toAnsi(QStringLiteral(
        "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
        "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\r\n<s:Schema id='RowsetSchema'>"
        "<s:ElementType name='row' content='eltOnly'>"
        "<s:AttributeType name='Type'><s:datatype dt:type='int'/></s:AttributeType>"
        "<s:AttributeType name='From'><s:datatype dt:type='string'/></s:AttributeType>"
        "<s:AttributeType name='SMS'><s:datatype dt:type='string'/></s:AttributeType>"
        "<s:AttributeType name='ReceivedDate'><s:datatype dt:type='string'/></s:AttributeType>"
        "<s:AttributeType name='ReceivedTime'><s:datatype dt:type='string'/></s:AttributeType>"
        "</s:ElementType></s:Schema>\r\n<rs:data>\r\n"));
    // The tail is measured apart from the rows so that the loop below can always leave room for
    // it.
    const QByteArray tail = "</rs:data>\r\n</xml>";
    // The text is 60 copies of one character plus a short phrase, so each row's SMS attribute is
    // long and mostly non-ASCII in the converted bytes.
    const QString text = QString(60, QChar(u'回')) + QStringLiteral("，谢谢，收到了，明天见");
    // Each pass builds row i, with i modulo 100000000 padded to 8 digits after "139", so the
    // numbers stay 11 digits for any i.
    for (int i = 0;; ++i) {
        const QByteArray row = toAnsi(QStringLiteral("<z:row Type='0' From='139%1' SMS='%2' ReceivedDate='2024-05-06' "
                                                     "ReceivedTime='14:15:16'/>\r\n")
                                          .arg(i % 100000000, 8, 10, QLatin1Char('0'))
                                          .arg(text));
        // A row is added only if the reply plus that row plus the 18-byte tail still fits. For
        // example, at bound − 300 bytes, a 280-byte row gives bound − 2, so it is added; the next
        // row would not fit, and the loop ends.
        if (out.size() + row.size() + tail.size() > bound) break;
        out += row;
    }
    // The result is at most the bound whenever the header and tail fit. If even the first row does
    // not fit, the reply holds the header and tail alone.
    return out + tail;
}

// The conversion is one iconv call from CP936. The buffer is twice the input plus 16 bytes: a
// one-byte character becomes two bytes in UTF-16LE, and a two-byte character becomes at most three
// bytes in UTF-8.
std::string iconvAll(const QByteArray& in, const char* to) {
    iconv_t cd = iconv_open(to, "CP936");
    std::string out(size_t(in.size()) * 2 + 16, '\0');
    // POSIX iconv takes its input as char** even though it only reads it.
    char* src = const_cast<char*>(in.constData());
    size_t left = size_t(in.size());
    char* dst = out.data();
    size_t room = out.size();
    iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    // iconv lowers room by each byte it writes, so this keeps just the converted bytes.
    out.resize(out.size() - room);
    return out;
}

void print(const char* what, const Figures& ours, const Figures& floor) {
    // The memory ratio divides by at least 1 KiB, so a floor peak of 0 does not divide by zero.
    std::printf("%-44s ours %8.1f ms %7ld KiB   floor %8.1f ms %7ld KiB   ratio %5.2f   memory ratio %5.2f\n", what,
                ours.secs * 1e3, ours.peakKiB, floor.secs * 1e3, floor.peakKiB, ours.secs / floor.secs,
                double(ours.peakKiB) / double(std::max(1L, floor.peakKiB)));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A --repeat below 1 is raised to 1.
    const int repeat = int(std::max(1L, tavo::bench::namedArg(argc, argv, "--repeat", 3)));

    // The reply is built up to the parser's largest accepted page body.
    const qint64 bound = HttpReplyParser::kMaxPageBody;
    const QByteArray rowset = rowsetReply(bound);
    std::printf("rowset reply: %lld bytes (bound %lld)\n", qlonglong(rowset.size()), qlonglong(bound));

    // The three works' Figures come back in the order listed: ours, the floor, and the
    // whole-text-first read.
    const auto rows =
        bestAlternated(repeat, {[&] {
                                    beginMeasure();
                                    const auto rs = ReadXmlRowset(rowset);
                                    // A failed read reports −1 rows.
                                    return endMeasure(rs ? rs->recordCount() : -1);
                                },
                                [&] {
                                    beginMeasure();
                                    const std::string utf8 = iconvAll(rowset, "UTF-8");
                                    QBuffer in;
                                    // fromRawData wraps the UTF-8 bytes without copying them, so
                                    // utf8 must outlive the buffer, which it does within this
                                    // lambda.
                                    in.setData(QByteArray::fromRawData(utf8.data(), qsizetype(utf8.size())));
                                    in.open(QIODevice::ReadOnly);
                                    QXmlStreamReader x(&in);
                                    std::vector<QString> values;
                                    long long n = 0;
                                    while (!x.atEnd()) {
                                        x.readNext();
                                        // Each row start element counts once, and its attribute
                                        // values are kept as QStrings, so the floor holds the same
                                        // strings a rowset would.
                                        if (x.isStartElement() && x.name() == u"row") {
                                            for (const QXmlStreamAttribute& a : x.attributes())
                                                values.push_back(a.value().toString());
                                            ++n;
                                        }
                                    }
                                    // A parse error reports −1 instead of a partial count.
                                    return endMeasure(x.hasError() ? -1 : n);
                                },
                                [&] {
                                    // The reply made one text first and read from that (how it was read before).
                                    beginMeasure();
                                    // The whole reply is converted to one QString before
                                    // ReadXmlRowset reads it.
                                    const auto rs = ReadXmlRowset(fromAnsi(rowset));
                                    return endMeasure(rs ? rs->recordCount() : -1);
                                }});
    std::printf("rows read: ours %lld, floor %lld, whole text first %lld\n", rows[0].rows, rows[1].rows, rows[2].rows);
    print("rowset reply (GBK, undeclared)", rows[0], rows[1]);
    print("  the same made one text first", rows[2], rows[1]);

    QByteArray keyed = toAnsi(QStringLiteral("OK:0:70:67:10000|"));
    // The keyed reply is padded with spaces to exactly the bound. Its prefix is ASCII, so its byte
    // size equals its length.
    keyed += QByteArray(bound - keyed.size(), ' ');
    const auto text = bestAlternated(repeat, {[&] {
                                                  beginMeasure();
                                                  const QString t = fromAnsi(keyed);
                                                  return endMeasure(t.size());
                                              },
                                              [&] {
                                                  beginMeasure();
                                                  const std::string t = iconvAll(keyed, "UTF-16LE");
                                                  // Dividing the UTF-16LE byte count by 2 gives code
                                                  // units, which for this all-ASCII reply match the
                                                  // QString size on the other side.
                                                  return endMeasure(qint64(t.size() / 2));
                                              }});
    print("keyed reply as text", text[0], text[1]);
    return 0;
}
