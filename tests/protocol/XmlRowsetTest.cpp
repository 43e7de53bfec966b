#include "client/protocol/XmlRowset.h"

#include "client/common/Ansi.h"
#include "client/protocol/ReplyText.h"
#include "shared/crypto/AnsiCodec.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <string_view>

namespace tavo {
namespace {

const QString kHead = QStringLiteral(
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
    "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\r\n");

QString receivedSchema() {
    return QStringLiteral(
        "<s:Schema id='RowsetSchema'>\r\n <s:ElementType name='row' content='eltOnly' rs:updatable='true'>\r\n"
        "  <s:AttributeType name='Type' rs:number='1'><s:datatype dt:type='int' "
        "dt:maxLength='4'/></s:AttributeType>\r\n"
        "  <s:AttributeType name='c1' rs:name='From' rs:number='2'><s:datatype dt:type='string' dt:maxLength='20'/>"
        "</s:AttributeType>\r\n"
        "  <s:AttributeType name='SMS' rs:number='3' rs:nullable='true'><s:datatype "
        "dt:type='string'/></s:AttributeType>\r\n"
        "  <s:AttributeType name='ReceivedDate' rs:number='4'><s:datatype dt:type='dateTime'/></s:AttributeType>\r\n"
        "  <s:AttributeType name='ReceivedTime' rs:number='5' dt:type='string'/>\r\n"
        "  <s:AttributeType name='Paid' rs:number='6'><s:datatype dt:type='boolean'/></s:AttributeType>\r\n"
        "  <s:AttributeType name='Fee' rs:number='7'><s:datatype dt:type='number' "
        "rs:dbtype='currency'/></s:AttributeType>\r\n"
        "  <s:extends type='rs:rowbase'/>\r\n </s:ElementType>\r\n</s:Schema>\r\n");
}

TEST(XmlRowsetTest, ReadsColumnsTypesNullsAndEscapedText) {
    const QString xml = kHead + receivedSchema() +
                        QStringLiteral(
                            "<rs:data>\r\n"
                            "<z:row Type='0' c1='13900139000' SMS='&#x6536;&#x5230;&amp;&apos;ok&apos;' "
                            "ReceivedDate='2012-02-01T00:00:00' ReceivedTime='10:02:00' Paid='True' "
                            "Fee='1.5'/>\r\n"
                            "<z:row Type='1' c1='13800138000' ReceivedDate='2012-02-02T10:00:30'/>\r\n"
                            "</rs:data>\r\n</xml>");
    QString error;
    auto rs = ReadXmlRowset(xml, &error);
    ASSERT_TRUE(rs) << error.toStdString();
    EXPECT_EQ(rs->fieldNames(), (QStringList{"Type", "From", "SMS", "ReceivedDate", "ReceivedTime", "Paid", "Fee"}));
    EXPECT_EQ(rs->field(1).size, 20);
    ASSERT_EQ(rs->recordCount(), 2);
    rs->moveFirst();
    EXPECT_EQ(rs->integer(u"Type"), 0);
    EXPECT_EQ(rs->text(u"From"), u"13900139000");
    EXPECT_EQ(rs->text(u"SMS"), u"收到&'ok'");
    EXPECT_EQ(rs->dateTime(u"ReceivedDate"), QDateTime(QDate(2012, 2, 1), QTime(0, 0)));
    EXPECT_EQ(rs->text(u"ReceivedTime"), u"10:02:00");
    EXPECT_TRUE(rs->boolean(5));
    EXPECT_DOUBLE_EQ(rs->real(6), 1.5);
    rs->moveNext();
    EXPECT_EQ(rs->integer(u"Type"), 1);
    EXPECT_TRUE(rs->isNull(u"SMS"));
    EXPECT_TRUE(rs->isNull(u"ReceivedTime"));
    EXPECT_EQ(rs->dateTime(u"ReceivedDate"), QDateTime(QDate(2012, 2, 2), QTime(10, 0, 30)));
}

TEST(XmlRowsetTest, PendingChangeBlocksGiveTheirCurrentRows) {
    const QString xml = kHead + receivedSchema() +
                        QStringLiteral(
                            "<rs:data><z:row Type='1'/>"
                            "<rs:insert><z:row Type='2'/></rs:insert>"
                            "<rs:update><rs:original><z:row Type='8'/></rs:original><z:row Type='3'/>"
                            "</rs:update>"
                            "<rs:delete><z:row Type='9'/></rs:delete></rs:data></xml>");
    auto rs = ReadXmlRowset(xml);
    ASSERT_TRUE(rs);
    QList<qint64> types;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) types << rs->integer(0);
    EXPECT_EQ(types, (QList<qint64>{1, 2, 3}));
}

TEST(XmlRowsetTest, AnEmptyRowsetOpensButNonRowsetsDoNot) {
    auto empty = ReadXmlRowset(kHead + receivedSchema() + QStringLiteral("<rs:data/></xml>"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->recordCount(), 0);
    EXPECT_EQ(empty->fieldCount(), 7);

    const QString bad[] = {
        QString(),
        QStringLiteral("   \r\n"),
        QStringLiteral("<html><head><title>500</title></head><body>Internal Server Error</body></html>"),
        QStringLiteral("ErrorCode=0"),
        kHead + receivedSchema() + QStringLiteral("<rs:data><z:row Type='1'/>"),                   // cut short
        kHead + receivedSchema() + QStringLiteral("<rs:data><z:row Type='x'/></rs:data></xml>"),   // not an int
        kHead + receivedSchema() + QStringLiteral("<rs:data><z:row Other='1'/></rs:data></xml>"),  // no column
        kHead + QStringLiteral("<rs:data><z:row Type='1'/></rs:data></xml>"),                      // no schema
        // The right element names without the rowset namespaces are not the format.
        QStringLiteral("<xml><s:Schema/><rs:data/></xml>"),
    };
    for (const QString& xml : bad) {
        SCOPED_TRACE(xml.left(80).toStdString());
        QString error;
        EXPECT_FALSE(ReadXmlRowset(xml, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// A null cell takes no characters of the reply, so a wide schema followed by empty rows would
// make cells without end out of a short reply: the cells held are bounded, read whole, given
// a piece at a time or as text.
TEST(XmlRowsetTest, EmptyRowsUnderAWideSchemaAreBounded) {
    constexpr int kColumns = 4096;
    QString schema = QStringLiteral("<s:Schema><s:ElementType>");
    for (int c = 0; c < kColumns; ++c) schema += QStringLiteral("<s:AttributeType name='c%1'/>").arg(c);
    schema += QStringLiteral("</s:ElementType></s:Schema>");
    const auto doc = [&](qint64 rows) {
        return kHead + schema + QStringLiteral("<rs:data>") + QStringLiteral("<z:row/>").repeated(rows) +
               QStringLiteral("<z:row c7='x'/></rs:data></xml>");
    };
    const qint64 fits = kMaxRowsetCells / kColumns - 1;

    const QString under = doc(fits);
    const auto read = ReadXmlRowset(under);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->recordCount(), fits + 1);

    const QByteArray over = doc(fits + 1).toUtf8();
    QString error;
    EXPECT_FALSE(ReadXmlRowset(QString::fromUtf8(over), &error));
    EXPECT_EQ(error, QStringLiteral("rowset too large"));
    EXPECT_FALSE(ReadXmlRowset(over, &error));
    EXPECT_EQ(error, QStringLiteral("rowset too large"));
    XmlRowsetReader given;
    for (qsizetype at = 0; at < over.size(); at += 65536)
        given.feed(over.constData() + at, std::min<qsizetype>(65536, over.size() - at));
    given.finish();
    EXPECT_FALSE(given.take(&error));
    EXPECT_EQ(error, QStringLiteral("rowset too large"));
}

TEST(XmlRowsetTest, ReplyBytesAreReadByDeclarationElseUtf8ElseGbk) {
    const QString doc =
        kHead + receivedSchema() + QStringLiteral("<rs:data><z:row Type='0' SMS='收到'/></rs:data></xml>");
    const QByteArray forms[] = {
        doc.toUtf8(),
        toAnsi(doc),
        "<?xml version='1.0' encoding='GBK'?>" + toAnsi(doc),
        "\xEF\xBB\xBF" + doc.toUtf8(),
    };
    for (const QByteArray& bytes : forms) {
        QString error;
        auto rs = ReadXmlRowset(bytes, &error);
        ASSERT_TRUE(rs) << error.toStdString();
        rs->moveFirst();
        EXPECT_EQ(rs->text(u"SMS"), u"收到");
    }
}

// A reply far longer than the pieces it is read in gives the rows the whole text gives, in every
// form: the pieces end only where no character can be cut, also after a run of Chinese text
// longer than a piece, and bytes that are not GBK read as they do in the whole.
TEST(XmlRowsetTest, ALongReplyReadsAsItsWholeTextInEveryForm) {
    QString rows;
    QStringList sms;
    for (int i = 0; i < 3000; ++i) {
        sms << QStringLiteral("第%1条回复").arg(i) + QString(i % 37, QChar(u'好'));
        rows += QStringLiteral("<z:row Type='%1' SMS='%2'/>\r\n").arg(i).arg(sms.last());
    }
    sms << QString(50000, QChar(u'长'));  // 100,000 bytes without a byte below 0x40
    rows += QStringLiteral("<z:row Type='3000' SMS='%1'/>").arg(sms.last());
    const QString doc =
        kHead + receivedSchema() + QStringLiteral("<rs:data>") + rows + QStringLiteral("</rs:data></xml>");
    QByteArray broken = toAnsi(doc);
    broken.replace("第2999条", QByteArray("\x81\x20\xFF") + toAnsi(QStringLiteral("第2999条")));  // not GBK

    struct Form {
        const char* name;
        QByteArray bytes;
        QString text;  // what the reply says
    };
    const Form forms[] = {
        {"UTF-8", doc.toUtf8(), doc},
        {"GBK", toAnsi(doc), doc},
        {"GBK under a declaration without encoding", "<?xml version='1.0'?>" + toAnsi(doc), doc},
        {"GBK with bytes that are not", broken, fromAnsi(broken)},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        ASSERT_GT(f.bytes.size(), 4 * 64 * 1024);
        QString error;
        auto rs = ReadXmlRowset(f.bytes, &error);
        ASSERT_TRUE(rs) << error.toStdString();
        auto whole = ReadXmlRowset(f.text);
        ASSERT_TRUE(whole);
        ASSERT_EQ(rs->recordCount(), sms.size());
        ASSERT_EQ(whole->recordCount(), sms.size());
        rs->moveFirst();
        whole->moveFirst();
        for (qsizetype i = 0; i < sms.size(); ++i, rs->moveNext(), whole->moveNext())
            ASSERT_EQ(rs->text(u"SMS"), whole->text(u"SMS")) << i;
    }
    // Read a piece at a time, the text is what decoding the bytes whole gives.
    EXPECT_EQ(fromAnsi(broken),
              QString::fromStdU16String(AnsiToUtf16(std::string_view(broken.constData(), size_t(broken.size())))));
    EXPECT_TRUE(AnsiReplyContains(toAnsi(doc), QLatin1StringView("ReceivedTime")));
    EXPECT_FALSE(AnsiReplyContains(toAnsi(doc), QLatin1StringView("ErrorCode")));
}

// A reply's text decoded as its pieces come is the text of the bytes decoded whole, however the
// pieces fall: through a two-byte character, inside a long run of such characters with no byte
// that ends a run, between a lead byte and the byte that makes it wrong, at a lead byte that
// ends the reply.
TEST(XmlRowsetTest, AReplyTextDecodedAsItsPiecesComeIsTheWholeText) {
    QByteArray bytes = "NO:";
    bytes += toAnsi(QString(70000, QChar(u'禁')));  // 140,000 bytes without one below 0x40
    for (int i = 0; i < 3000; ++i) bytes += ':' + toAnsi(QStringLiteral("坏词%1").arg(i));
    bytes += QByteArray("\x81:\x80\xFF\xD6", 5);              // a lead byte before ':', bytes of no character
    bytes += toAnsi(QString(40000, QChar(u'字'))) + "x\xB0";  // and a lead byte at the end
    const QString whole = fromAnsi(bytes);
    ASSERT_TRUE(whole.startsWith(QStringLiteral("NO:禁禁")));
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(100), qsizetype(65535), qsizetype(65536),
                                  qsizetype(65537), qsizetype(131072), bytes.size()}) {
        SCOPED_TRACE(piece);
        AnsiReplyText text(bytes.size());
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            text.feed(bytes.constData() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(text.fed(), bytes.size());
        const QString got = text.take();
        EXPECT_EQ(got.size(), whole.size());
        EXPECT_TRUE(got == whole);
    }
    AnsiReplyText none;
    EXPECT_TRUE(none.take().isEmpty());
}

// A long reply read a slice at a time (here: slices that end at once, so every slice is as
// short as the reader makes it) gives the rows it gives read whole, and so does a reply that
// breaks the rules late; the slices read from the event loop give them too, and none is read
// once their context is gone.
TEST(XmlRowsetTest, ALongReplyReadASliceAtATimeGivesWhatItGivesWhole) {
    QString rows;
    for (int i = 0; i < 2000; ++i) rows += QStringLiteral("<z:row Type='%1' SMS='回复%1'/>\r\n").arg(i);
    const QString doc =
        kHead + receivedSchema() + QStringLiteral("<rs:data>") + rows + QStringLiteral("</rs:data></xml>");
    const QByteArray good = toAnsi(doc);
    const QByteArray late = toAnsi(QString(doc).replace(QStringLiteral("Type='1999'"), QStringLiteral("Type='x'")));
    const QByteArray cut = good.left(good.size() - 40);
    for (const QByteArray& bytes : {good, late, cut, QByteArray(" \r\n")}) {
        QString wholeError;
        const auto whole = ReadXmlRowset(bytes, &wholeError);
        XmlRowsetReader reader(bytes);
        int slices = 1;
        while (!reader.read(0)) ++slices;
        QString error;
        const auto sliced = reader.take(&error);
        ASSERT_EQ(bool(sliced), bool(whole));
        EXPECT_EQ(error, wholeError);
        if (bytes.size() > 1000) {
            EXPECT_GT(slices, 10);
        }
        if (!whole) continue;
        ASSERT_EQ(sliced->recordCount(), whole->recordCount());
        EXPECT_EQ(sliced->recordCount(), 2000);
    }

    QObject context;
    std::optional<Recordset> later;
    bool answered = false;
    ReadXmlRowsetLater(&context, good, [&](std::optional<Recordset> rs, const QString&) {
        answered = true;
        later = std::move(rs);
    });
    EXPECT_FALSE(answered) << "read on the caller's stack";
    for (int i = 0; i < 10000 && !answered; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->recordCount(), 2000);

    auto gone = std::make_unique<QObject>();
    answered = false;
    ReadXmlRowsetLater(gone.get(), good, [&](std::optional<Recordset>, const QString&) { answered = true; });
    gone.reset();
    for (int i = 0; i < 100; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

// Given as they come, the bytes of a reply read as they do at once, in every form and however
// they are cut: the encoding is decided as it is over the whole reply.
TEST(XmlRowsetTest, BytesGivenAsTheyComeReadAsTheyDoAtOnce) {
    QString rows;
    for (int i = 0; i < 300; ++i) rows += QStringLiteral("<z:row Type='%1' SMS='第%1条回复，好'/>\r\n").arg(i);
    const QString doc =
        kHead + receivedSchema() + QStringLiteral("<rs:data>") + rows + QStringLiteral("</rs:data></xml>");
    const QString ascii =
        kHead + receivedSchema() + QStringLiteral("<rs:data><z:row Type='1' SMS='ok'/></rs:data></xml>");
    QByteArray broken = toAnsi(doc);
    broken.replace(toAnsi(QStringLiteral("第299条")), QByteArray("\x81\x20\xFF") + toAnsi(QStringLiteral("第299条")));
    // UTF-8 far into the reply, then a byte that is not: all of it is GBK.
    QByteArray lateGbk = doc.toUtf8();
    lateGbk.replace("</rs:data>", "<z:row Type='7' SMS='\xC4\xE3'/></rs:data>");
    const QByteArray forms[] = {
        doc.toUtf8(),
        toAnsi(doc),
        "<?xml version='1.0' encoding='GBK'?>" + toAnsi(doc),
        "\xEF\xBB\xBF" + doc.toUtf8(),
        ascii.toLatin1(),
        broken,
        lateGbk,
        toAnsi(doc).left(toAnsi(doc).size() / 2),
        QByteArray(" \r\n"),
        QByteArray(),
        "ErrorCode=9099",
    };
    for (const QByteArray& bytes : forms) {
        SCOPED_TRACE(bytes.left(60).toStdString());
        QString wholeError;
        auto whole = ReadXmlRowset(bytes, &wholeError);
        for (const qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(199), qsizetype(4096), bytes.size() + 1}) {
            XmlRowsetReader reader;
            for (qsizetype at = 0; at < bytes.size(); at += piece)
                reader.feed(bytes.constData() + at, std::min(piece, bytes.size() - at));
            reader.finish();
            QString error;
            auto given = reader.take(&error);
            ASSERT_EQ(bool(given), bool(whole))
                << piece << " " << error.toStdString() << " / " << wholeError.toStdString();
            EXPECT_EQ(error, wholeError) << piece;
            if (!whole) continue;
            ASSERT_EQ(given->recordCount(), whole->recordCount()) << piece;
            given->moveFirst();
            whole->moveFirst();
            for (; !whole->eof(); given->moveNext(), whole->moveNext())
                ASSERT_EQ(given->text(u"SMS"), whole->text(u"SMS")) << piece;
        }
    }
}

}  // namespace
}  // namespace tavo
