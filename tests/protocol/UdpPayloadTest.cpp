/*
 * Tests the pieces the UDP batch sender is built from, with no sockets: the flag chosen from send
 * mode and timed flag, the tab-separated payloads and their RC4 sealing, separator stripping and
 * tab refusal, the sent-message records a normal or custom batch appends, their send dates, and
 * the ports and host read from the environment and the server base. The last test writes a large
 * normal batch's records a chunk at a time into a temporary store and checks the rows match one
 * save of the whole set, and that a store held by another transaction keeps none. The tests share
 * only the US separator and the sendSmRows column layout.
 */
#include "client/common/Ansi.h"
#include "client/protocol/SmsUdpEngine.h"
#include "client/protocol/UdpConfig.h"
#include "platform/store/DataSets.h"
#include "platform/store/Recordset.h"
#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"
#include "tests/support/FixedClock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tavo {
namespace {

// Character 31, the separator that joins message parts in Ct and number,text entries in sCt;
// StripSeparators removes it along with tabs.
const QString US = QString(QChar(31));

// An empty recordset with the sent-message columns, so the Append*Records functions can be checked
// in memory without opening a store.
Recordset sendSmRows() {
    return Recordset({{QStringLiteral("ID"), FieldType::Integer},
                      {QStringLiteral("SmID"), FieldType::Text},
                      {QStringLiteral("RevCode"), FieldType::Text},
                      {QStringLiteral("UserNames"), FieldType::Text},
                      {QStringLiteral("Content"), FieldType::Text},
                      {QStringLiteral("SendDate"), FieldType::DateTime},
                      {QStringLiteral("Note"), FieldType::Text},
                      {QStringLiteral("State"), FieldType::Integer},
                      {QStringLiteral("Num"), FieldType::Integer}});
}

TEST(UdpPayloadTest, FlagFromSendModeAndTimedFlag) {
    struct Case {
        qint16 mode, sendT;
        int flag;
    } cases[] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 3}, {1, 1, 2}, {2, 0, 0}, {2, 1, 0}, {-1, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(PayloadFlag(c.mode, c.sendT), c.flag) << c.mode << "," << c.sendT;
}

TEST(UdpPayloadTest, PayloadLayoutAndSealing) {
    const QString parts = QStringLiteral("(1/2)你好(待续)") + US + QStringLiteral("(2/2)世界");
    // Fields are user id, account, comma-joined numbers, parts and flag, joined by tabs; an empty
    // send time drops the sixth field with no trailing tab, while a given one adds it, as the next
    // expectation shows.
    EXPECT_EQ(BuildNormalPayload("10001", "admin", "13800000001,13800000002", parts, 1, QString()),
              QStringLiteral("10001\tadmin\t13800000001,13800000002\t") + parts + QStringLiteral("\t1"));
    EXPECT_EQ(BuildNormalPayload("10001", "admin", "13800000001", "x", 2, "2024-05-06 14:00"),
              QStringLiteral("10001\tadmin\t13800000001\tx\t2\t2024-05-06 14:00"));
    const QString sCt = QStringLiteral("13800000001,甲") + US + QStringLiteral("13800000002,乙");
    // A custom payload has no separate numbers field: sCt already carries each number with its own
    // text.
    EXPECT_EQ(BuildCstPayload("10001", "admin", sCt, 0, "2024-05-06 14:00"),
              QStringLiteral("10001\tadmin\t") + sCt + QStringLiteral("\t0\t2024-05-06 14:00"));

    // One RC4 stream from a fresh key over the GBK bytes: deciphering gives the text back,
    // and the same payload always seals the same way.
    const QString payload = BuildNormalPayload("10001", "admin", "13800000001", parts, 1, QString());
    const QByteArray sealed = SealUdpPayload(payload);
    // RC4 is a stream cipher, so the sealed bytes are exactly as many as the GBK bytes; running
    // rc4Bytes over them deciphers, and resealing matching the first result shows the key state
    // restarts on each call.
    EXPECT_EQ(sealed.size(), toAnsi(payload).size());
    EXPECT_NE(sealed, toAnsi(payload));
    EXPECT_EQ(fromAnsi(rc4Bytes(sealed)), payload);
    EXPECT_EQ(SealUdpPayload(payload), sealed);
}

TEST(UdpPayloadTest, SeparatorsAreStrippedAndTabsRefused) {
    // Tabs and the unit separator go, but CR LF inside a part is kept.
    EXPECT_EQ(StripSeparators(QStringLiteral("a\tb") + US + QStringLiteral("c\r\nd")), QStringLiteral("abc\r\nd"));
    EXPECT_EQ(JoinParts({"a", "b"}), QStringLiteral("a") + US + QStringLiteral("b"));

    NormalBatch ok;
    ok.Phones = "13800000001";
    ok.Ct = "x";
    // An empty result means no field holds a tab; each case below puts a tab in one field
    // (account, parts, numbers, custom sCt) and gets a non-empty result.
    EXPECT_TRUE(FieldWithTab(ok, "10001", "admin").isEmpty());
    EXPECT_FALSE(FieldWithTab(ok, "10001", "ad\tmin").isEmpty());
    NormalBatch tabbed = ok;
    tabbed.Ct = "a\tb";
    EXPECT_FALSE(FieldWithTab(tabbed, "10001", "admin").isEmpty());
    tabbed = ok;
    tabbed.Phones = "13800000001\t";
    EXPECT_FALSE(FieldWithTab(tabbed, "10001", "admin").isEmpty());
    CstBatch cst;
    cst.sCt = "13800000001,a\tb";
    EXPECT_FALSE(FieldWithTab(cst, "10001", "admin").isEmpty());
    cst.sCt = "13800000001,ab";
    EXPECT_TRUE(FieldWithTab(cst, "10001", "admin").isEmpty());
}

TEST(UdpPayloadTest, NormalRecordsOnePerPartAndRecipient) {
    NormalBatch batch;
    batch.txtCt = QStringLiteral("typed text");
    batch.Ct = QStringLiteral("part one") + US + QStringLiteral("part two");
    batch.items = {
        {"13800000001K", "13800000001"}, {"13800000002K", QStringLiteral("张三")}, {"13800000003K", "13800000003"}};
    Recordset rs = sendSmRows();
    AppendNormalRecords(rs, batch, "240506141500", "2024-05-06 14:15:00");

    // Two parts times three recipients gives 6 rows, ordered parts outer and recipients inner.
    ASSERT_EQ(rs.recordCount(), 6);
    rs.moveFirst();
    const char* numbers[] = {"13800000001", "13800000002", "13800000003"};
    for (int i = 0; i < 6; ++i, rs.moveNext()) {
        EXPECT_EQ(rs.rowState(), RowState::Added);
        EXPECT_EQ(rs.text(u"SmID"), "240506141500");
        EXPECT_EQ(rs.text(u"RevCode"), numbers[i % 3]);
        EXPECT_EQ(rs.text(u"Content"), i < 3 ? "part one" : "part two");  // parts outer, recipients inner
        EXPECT_EQ(rs.text(u"Note"), "typed text");
        EXPECT_EQ(rs.integer(u"State"), 1);
        EXPECT_EQ(rs.dateTime(u"SendDate"), QDateTime(QDate(2024, 5, 6), QTime(14, 15)));
        // In these cases UserNames is filled only for the item whose second value is a name rather
        // than its number (row 1 and row 4); the rest stay null.
        EXPECT_EQ(rs.isNull(u"UserNames"), i % 3 != 1);
        if (i % 3 == 1) {
            EXPECT_EQ(rs.text(u"UserNames"), QStringLiteral("张三"));
        }
        // The append leaves ID and Num null.
        EXPECT_TRUE(rs.isNull(u"Num"));
        EXPECT_TRUE(rs.isNull(u"ID"));
    }
}

TEST(UdpPayloadTest, CustomRecordsOnePerMessage) {
    CstBatch batch;
    batch.rsSend = {{"13800000001", QStringLiteral("备注一"), {QStringLiteral("甲1"), QStringLiteral("甲2")}},
                    {"13800000002", QString(), {QStringLiteral("乙")}}};
    Recordset rs = sendSmRows();
    AppendCstRecords(rs, batch, "240506141500", "2024-05-06 14:00:00");
    // One row per message text: two for the first entry and one for the second; Note carries the
    // entry's note, and UserNames is never set for custom rows.
    ASSERT_EQ(rs.recordCount(), 3);
    const QStringList numbers{"13800000001", "13800000001", "13800000002"};
    const QStringList contents{QStringLiteral("甲1"), QStringLiteral("甲2"), QStringLiteral("乙")};
    rs.moveFirst();
    for (int i = 0; i < 3; ++i, rs.moveNext()) {
        EXPECT_EQ(rs.text(u"RevCode"), numbers[i]);
        EXPECT_EQ(rs.text(u"Content"), contents[i]);
        EXPECT_EQ(rs.text(u"Note"), i < 2 ? QStringLiteral("备注一") : QString());
        EXPECT_TRUE(rs.isNull(u"UserNames"));
        EXPECT_EQ(rs.integer(u"State"), 1);
    }
}

TEST(UdpPayloadTest, SendDatesOfTheRecords) {
    const QDateTime now(QDate(2024, 5, 6), QTime(9, 8, 7));
    // A normal batch in mode 0 uses now; mode 1 uses the timed string, adding :00 when it stops at
    // minutes, and falls back to now when it is empty; mode 2 gives an empty date.
    EXPECT_EQ(NormalSendDate(0, "2024-06-01 10:00", now), "2024-05-06 09:08:07");
    EXPECT_EQ(NormalSendDate(1, "2024-06-01 10:00", now), "2024-06-01 10:00:00");
    EXPECT_EQ(NormalSendDate(1, "2024-06-01 10:00:30", now), "2024-06-01 10:00:30");
    EXPECT_EQ(NormalSendDate(1, "", now), "2024-05-06 09:08:07");
    EXPECT_TRUE(NormalSendDate(2, "", now).isEmpty());  // neither now nor timed: nothing is written
    EXPECT_EQ(CstSendDate(0, "2024-06-01 10:00", now), "2024-05-06 09:08:07");
    // Unlike the normal case, a custom timed string is kept as given, with no seconds added.
    EXPECT_EQ(CstSendDate(1, "2024-06-01 10:00", now), "2024-06-01 10:00");
    EXPECT_EQ(CstSendDate(1, "", now), "2024-05-06 09:08:07");
}

TEST(UdpPayloadTest, PortsFromTheEnvironmentAndHostFromTheBase) {
    struct Ports {
        const char* env;
        quint16 batch, poll, sql;
    } ports[] = {
        {"", 6008, 6006, 6007},          {"7008,7006,7007", 7008, 7006, 7007}, {" 1, 2 ,3", 1, 2, 3},
        {"7008,7006", 6008, 6006, 6007}, {"7008,x,7007", 6008, 6006, 6007},    {"70000,1,2", 6008, 6006, 6007}};
    // Saved and restored after the loop so tests that run later see the variable as it was.
    const QByteArray saved = qgetenv("TAVOSMS_UDP_PORTS");
    for (const Ports& p : ports) {
        qputenv("TAVOSMS_UDP_PORTS", p.env);
        const UdpConfig c = UdpConfig::fromEnvironment();
        EXPECT_EQ(c.batchPort, p.batch) << p.env;
        EXPECT_EQ(c.pollPort, p.poll) << p.env;
        EXPECT_EQ(c.sqlPort, p.sql) << p.env;
    }
    qputenv("TAVOSMS_UDP_PORTS", saved);
    const UdpConfig d;
    EXPECT_EQ(d.announceIntervalMs, 3000);
    EXPECT_EQ(d.announceCount, 4);
    EXPECT_EQ(d.pollIntervalMs, 5000);
    // With 5 s between polls, 41 polls wait about 205 s for a final state.
    EXPECT_EQ(d.pollCount, 41);
    EXPECT_EQ(d.packetGapMs, 20);

    struct Host {
        const char* base;
        const char* host;
    } hosts[] = {
        {"http://sms.example.net", "sms.example.net"}, {"https://sms.example.net:8443/SMSService", "sms.example.net"},
        {"http://127.0.0.1:8080", "127.0.0.1"},        {"HTTP://Sms.Example.Net/", "sms.example.net"},
        {"sms.example.net:81", "sms.example.net"},     {"", ""}};
    // Scheme, port and path are dropped and the host is lowercased; a base without a scheme still
    // yields its host, and an empty base yields an empty host.
    for (const Host& h : hosts) EXPECT_EQ(UdpHostOf(h.base), h.host) << h.base;
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// The records of a batch larger than a chunk, written a chunk at a time, are the rows one
// save of the whole set writes; a store that refuses them gets none.
TEST(UdpRecordsTest, ChunkedWritingKeepsTheRecordsOfOneSave) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("StanDard.mdb"));
    QString error;
    ASSERT_TRUE(CreateStore(path, &error)) << error.toStdString();
    FixedClock clock(QDateTime(QDate(2024, 5, 6), QTime(14, 15, 16)));
    DataSets ds(&clock);
    // Both the data and the query initialisation must succeed before GetRs and DatSave can use the
    // store.
    ASSERT_TRUE(ds.DatInit(path) && ds.DatQefInit(path)) << ds.lastError().toStdString();

    NormalBatch batch;
    batch.txtCt = QStringLiteral("原文 typed");
    batch.Ct = QStringLiteral("(1/3)甲") + US + QStringLiteral("(2/3)乙") + US + QStringLiteral("(3/3)丙");
    // Three parts times more than a chunk of recipients gives over three chunks of rows; every
    // fifth recipient (i % 5 == 0) carries a name, so null and filled UserNames both appear.
    const int recipients = int(kRecordChunkRows) + 1500;  // three parts: several chunks
    for (int i = 0; i < recipients; ++i) {
        const QString number = QString::number(13800000000LL + i);
        batch.items.append({number + QLatin1Char('K'), i % 5 ? number : QStringLiteral("张三")});
    }
    // Renders each row as one string ordered by ID, with '-' for a null name, so the comparison
    // covers the IDs as well as the values.
    const auto table = [&] {
        QStringList rows;
        SqliteStatement st(*DataSets::processStore(),
                           QStringLiteral("SELECT ID||'|'||SmID||'|'||RevCode||'|'||ifnull(UserNames,'-')||'|'||"
                                          "Content||'|'||SendDate||'|'||Note||'|'||State FROM tblSendSM ORDER BY ID"));
        while (st.step()) rows << st.text(0);
        return rows;
    };

    RecordsetPtr all = ds.GetRs(QStringLiteral("SendSm"));
    ASSERT_TRUE(AppendNormalRecords(*all, batch, "240506141516", "2024-05-06 14:15:16"));
    ASSERT_TRUE(ds.DatSave(QStringLiteral("SendSm"), all));
    const QStringList saved = table();
    ASSERT_EQ(saved.size(), 3 * recipients);
    // Clearing the sqlite_sequence entry restarts the autoincrement IDs, so the chunked write can
    // produce the same IDs as the whole save.
    ASSERT_TRUE(
        DataSets::processStore()->exec("DELETE FROM tblSendSM; DELETE FROM sqlite_sequence WHERE name='tblSendSM'"));

    int yields = 0;
    // The callback runs between chunks; a count above zero shows the write was really split.
    ASSERT_TRUE(WriteNormalRecords(ds, batch, "240506141516", "2024-05-06 14:15:16", [&] { ++yields; }));
    EXPECT_EQ(table(), saved);
    EXPECT_GT(yields, 0);

    // A store busy with another transaction takes nothing.
    ASSERT_TRUE(DataSets::processStore()->exec("DELETE FROM tblSendSM"));
    {
        // While this transaction is open the write fails, and the empty table afterwards shows
        // that no earlier chunk was kept.
        SqliteTransaction maintenance(*DataSets::processStore());
        EXPECT_FALSE(WriteNormalRecords(ds, batch, "240506141516", "2024-05-06 14:15:16"));
    }
    EXPECT_TRUE(table().isEmpty());

    CstBatch cst;
    // A chunk's worth of entries with two texts each gives twice a chunk of rows.
    for (int i = 0; i < int(kRecordChunkRows); ++i)
        cst.rsSend.append({QString::number(13900000000LL + i), QStringLiteral("备注"), {"a", "b"}});
    ASSERT_TRUE(WriteCstRecords(ds, cst, "240506141516", "2024-05-06 14:00:00"));
    EXPECT_EQ(table().size(), 2 * kRecordChunkRows);
    // The DataSets and the process store are closed before QTemporaryDir removes the directory at
    // the end of the scope.
    ds.DestroyCom();
    DataSets::closeProcessStore();
}

}  // namespace
}  // namespace tavo
