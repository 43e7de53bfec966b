// The asynchronous HTTP helpers against the service emulator.

#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "client/protocol/xHttp.h"
#include "client/protocol/xHttpDState.h"
#include "client/protocol/xHttpKeyWord.h"
#include "platform/store/Recordset.h"
#include "tests/protocol/UdpTestSupport.h"
#include "tests/support/Emulator.h"
#include "tests/support/EmulatorSuite.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace tavo {
namespace {

// Exercises the three asynchronous helpers (keyword check, report query, and data and file
// download) against the service emulator, with the test waiting in a loop for their signals. Each
// helper first rejects empty arguments without sending anything. Otherwise it sends its request
// and later emits one finish signal carrying text, a recordset or a file name together with a
// success flag. Failures that emit nothing show up as lines in a dated log file in the temporary
// home. sealed() seals a plain field string the way the client would before it is sent. page()
// joins the global server base with the service folder and a page name.
class HttpHelpersTest : public test::EmulatorSuite {
protected:
    // Callers add ".asp" and any "?" themselves.
    QString page(const char* name) const { return gServerUrl + QStringLiteral("/TavoSMSJM/") + name; }
    // The log file name is today's date as yyyy-MM-dd plus ".log". It is read again on each call,
    // so the result reflects lines written since the last read.
    QString helperLog() const {
        return test::readText(home.file(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + ".log"));
    }
    // fromLatin1 maps each sealed byte to exactly one character, so the byte values are kept in
    // the QString.
    static QString sealed(const QString& text) { return QString::fromLatin1(SealRequest(text)); }

    test::TempHome home;
};

TEST_F(HttpHelpersTest, KeywordReplyArrivesAsItsTextOncePerRequest) {
    xHttpKeyWord kw;
    QStringList replies;
    // Records every emission, so that a duplicate delivery would show up as a second entry.
    QObject::connect(&kw, &xHttpKeyWord::RevStateFinish, [&](const QString& t) { replies << t; });

    const QString body = sealed(QStringLiteral("guseSvi=10001&guseName=admin&Content=这里有坏词也有禁字"));
    ASSERT_TRUE(kw.chkHttpKeyWord(page("CheckKeyWord.asp?"), body));
    ASSERT_TRUE(test::waitUntil([&] { return !replies.isEmpty(); }));
    // Extra waiting after the first reply gives any second emission time to arrive before the
    // exact comparison.
    test::spin(100);
    EXPECT_EQ(replies, QStringList{QStringLiteral("NO:坏词:禁")});

    // A second request while the first is still unanswered drops the first: one event.
    replies.clear();
    // The first request is still unanswered when the second one is issued below.
    ASSERT_TRUE(kw.chkHttpKeyWord(page("CheckKeyWord.asp?"), body));
    ASSERT_TRUE(kw.chkHttpKeyWord(page("CheckKeyWord.asp?"),
                                  sealed(QStringLiteral("guseSvi=10001&guseName=admin&Content=你好"))));
    ASSERT_TRUE(test::waitUntil([&] { return !replies.isEmpty(); }));
    test::spin(150);
    // Only the reply to the second text arrives; the first request produced no event.
    EXPECT_EQ(replies, QStringList{QStringLiteral("OK:0:70:67:10000")});
    EXPECT_EQ(s_emu->requests("CheckKeyWord").last().toObject()["headers"].toObject()["Content-Type"].toString(),
              QStringLiteral("application/x-www-form-urlencoded"));
}

TEST_F(HttpHelpersTest, EmptyArgumentsSendNothing) {
    xHttpKeyWord kw;
    xHttpDState ds;
    xHttp http;
    // A helper returns false at once when either argument is empty.
    EXPECT_FALSE(kw.chkHttpKeyWord(QString(), QStringLiteral("D=00")));
    EXPECT_FALSE(kw.chkHttpKeyWord(page("CheckKeyWord.asp?"), QString()));
    EXPECT_FALSE(ds.DownHttpState(QString(), QStringLiteral("D=00")));
    EXPECT_FALSE(ds.DownHttpState(page("GetReport.asp?"), QString()));
    EXPECT_FALSE(http.DownXMl(QString(), QStringLiteral("?D=00")));
    EXPECT_FALSE(http.DownXMl(page("GetData.asp"), QString()));
    EXPECT_FALSE(http.DownHttpFile(QString(), QStringLiteral("x"), home.program()));
    // Gives any stray request time to reach the emulator before the log checks.
    test::spin(100);
    EXPECT_TRUE(s_emu->log().isEmpty());
    // A rejected call also writes nothing to the helper log.
    EXPECT_TRUE(helperLog().isEmpty());
}

TEST_F(HttpHelpersTest, ReportQueryDeliversRowsEmptyOrNothing) {
    xHttpDState ds;
    QList<std::pair<std::shared_ptr<Recordset>, bool>> events;
    QObject::connect(&ds, &xHttpDState::RevStateFinish, [&](std::shared_ptr<Recordset> rs, bool ok) {
        events.append({rs, ok});
    });
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString tomorrow = QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    // Builds a report query for records above maxId, within the window from today to tomorrow.
    const auto query = [&](int maxId) {
        return sealed(QStringLiteral("maxID=%1&usID=10001&Account=admin&Begintimes=%2 00:00:00&EngTimes=%3 00:00:00")
                          .arg(maxId)
                          .arg(today, tomorrow));
    };

    ASSERT_TRUE(ds.DownHttpState(page("GetReport.asp?"), query(0)));
    ASSERT_TRUE(test::waitUntil([&] { return events.size() == 1; }));
    // The first query succeeds with the model's three rows.
    ASSERT_TRUE(events[0].second);
    EXPECT_EQ(events[0].first->recordCount(), 3);

    ASSERT_TRUE(ds.DownHttpState(page("GetReport.asp?"), query(1000000)));  // nothing newer: empty body
    ASSERT_TRUE(test::waitUntil([&] { return events.size() == 2; }));
    // An empty body gives ok = false but still passes a non-null recordset, with no fields.
    EXPECT_FALSE(events[1].second);
    ASSERT_TRUE(events[1].first);
    EXPECT_EQ(events[1].first->fieldCount(), 0);

    // addRule adds this rule to the script, so the next GetReport is answered with an HTML page.
    ASSERT_TRUE(s_emu->addRule(QJsonObject{{"on", "GetReport"}, {"action", "html"}}));
    ASSERT_TRUE(ds.DownHttpState(page("GetReport.asp?"), query(0)));
    // An HTML reply emits no signal, so the test waits for the log line instead.
    ASSERT_TRUE(
        test::waitUntil([&] { return helperLog().contains(QStringLiteral("XmlHttp-xHttpDState-DealRevData:")); }));
    test::spin(100);
    EXPECT_EQ(events.size(), 2);
    // Exactly one line was logged, ending in CR LF.
    EXPECT_EQ(helperLog().count(QStringLiteral("\r\n")), 1);
    // The line is the prefix, then non-space text, then a time as hh:mm:ss.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^XmlHttp-xHttpDState-DealRevData:\\S.* \\d\\d:\\d\\d:\\d\\d\r\n$"))
                    .match(helperLog())
                    .hasMatch())
        << helperLog().toStdString();
}

TEST_F(HttpHelpersTest, DataQueryGivesTextOrFailure) {
    xHttp http;
    QList<std::pair<QString, bool>> events;
    QObject::connect(&http, &xHttp::RevFinish, [&](const QString& f, bool ok) { events.append({f, ok}); });

    // DownXMl takes the query including its leading '?'.
    const QString good =
        QStringLiteral("?") +
        sealed(QStringLiteral("sData=Select F.*,U.tlVer,U.tlName from tblLU U,tblLF F where U.tlID=F.tlID"));
    ASSERT_TRUE(http.DownXMl(page("GetData.asp"), good));
    ASSERT_TRUE(test::waitUntil([&] { return events.size() == 1; }));
    EXPECT_TRUE(events[0].second);
    EXPECT_TRUE(events[0].first.contains(QStringLiteral("tlName")));
    const QJsonObject req = s_emu->requests("GetData").last().toObject();
    EXPECT_EQ(req["method"].toString(), QStringLiteral("POST"));
    // The request is a POST with its sealed fields in the query.
    EXPECT_EQ(req["d_source"].toString(), QStringLiteral("query"));

    // An error page (status 500) is no data.
    const QString bad = QStringLiteral("?") + sealed(QStringLiteral("sData=Select nonsense"));
    ASSERT_TRUE(http.DownXMl(page("GetData.asp"), bad));
    ASSERT_TRUE(test::waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1], (std::pair<QString, bool>{QString(), false}));
    // A failed data query logs the HTTP status first, followed by a tab.
    EXPECT_TRUE(helperLog().startsWith(QStringLiteral("KWT-xHttp-DealRevData:500\t")));

    // An empty body is no data either.
    ASSERT_TRUE(s_emu->addRule(QJsonObject{{"on", "GetData"}, {"action", "body"}, {"body", ""}}));
    ASSERT_TRUE(http.DownXMl(page("GetData.asp"), good));
    ASSERT_TRUE(test::waitUntil([&] { return events.size() == 3; }));
    // An empty body reports the same empty text and false as the error page.
    EXPECT_EQ(events[2], (std::pair<QString, bool>{QString(), false}));
}

TEST_F(HttpHelpersTest, FileDownloadReplacesTheTargetAtomically) {
    xHttp http;
    QList<std::pair<QString, bool>> events;
    QObject::connect(&http, &xHttp::RevFinish, [&](const QString& f, bool ok) { events.append({f, ok}); });
    const QString folder = home.file(QStringLiteral("down"));
    const QString target = folder + QStringLiteral("/sample.bin");
    // The values repeat every 251 bytes: byte 250 is 250, and byte 251 is 0 again.
    QByteArray expected(51200, '\0');
    for (int i = 0; i < expected.size(); ++i) expected[i] = char(i % 251);

    // An earlier file of that name, executable, is replaced and keeps its mode.
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("stale");
    }
    // Sets the owner execute bit on the stale file, so that the check after the download shows the
    // mode survives the replacement.
    QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner);

    ASSERT_TRUE(http.DownHttpFile(gServerUrl + QStringLiteral("/Live/"), QStringLiteral("sample.bin"), folder));
    ASSERT_TRUE(test::waitUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0], (std::pair<QString, bool>{QStringLiteral("sample.bin"), true}));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), expected);
    EXPECT_TRUE(QFile::permissions(target) & QFile::ExeOwner);
    // The folder holds only the target, so no temporary file is left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"sample.bin"});  // no temporary left

    // Three empty arguments repeat the download with a new "?Num=".
    ASSERT_TRUE(http.DownHttpFile(QString(), QString(), QString()));
    ASSERT_TRUE(test::waitUntil([&] { return events.size() == 2; }));
    EXPECT_TRUE(events[1].second);
    const QJsonArray live = s_emu->requests("Live");
    ASSERT_EQ(live.size(), 2);
    for (const auto& v : live) {
        const QString q = v.toObject()["query"].toString();
        ASSERT_TRUE(q.startsWith(QStringLiteral("Num="))) << q.toStdString();
        const int num = q.mid(4).toInt();
        // Both logged requests carry a Num between 1 and 9999.
        EXPECT_TRUE(num >= 1 && num <= 9999) << q.toStdString();
    }
}

TEST_F(HttpHelpersTest, FailedDownloadsSaveNothing) {
    xHttp http;
    QList<std::pair<QString, bool>> events;
    QObject::connect(&http, &xHttp::RevFinish, [&](const QString& f, bool ok) { events.append({f, ok}); });
    const QString folder = home.file(QStringLiteral("down"));

    // A missing file: the service's HTML page, reported with its content type.
    ASSERT_TRUE(http.DownHttpFile(gServerUrl + QStringLiteral("/Live/"), QStringLiteral("nothere.bin"), folder));
    ASSERT_TRUE(test::waitUntil([&] { return events.size() == 1; }));
    EXPECT_FALSE(events[0].second);
    // For an HTML reply, the event text starts with the content type followed by a colon.
    EXPECT_TRUE(events[0].first.startsWith(QStringLiteral("text/html:"))) << events[0].first.toStdString();

    // Any other status of 400 or more.
    ASSERT_TRUE(s_emu->addRule(QJsonObject{{"on", "GetData"},
                                           {"action", "body"},
                                           {"body", "busy"},
                                           {"status", 503},
                                           {"content_type", "application/octet-stream"}}));
    ASSERT_TRUE(http.DownHttpFile(gServerUrl + QStringLiteral("/TavoSMSJM/"), QStringLiteral("GetData.asp"), folder));
    ASSERT_TRUE(test::waitUntil([&] { return events.size() == 2; }));
    // A 503 with a binary content type reports an empty name and false.
    EXPECT_EQ(events[1], (std::pair<QString, bool>{QString(), false}));

    // Names that reach outside the folder are not requested at all.
    for (const char* name : {"../evil.bin", "sub/evil.bin", "..", "a\\b"}) {
        // Names with a path separator or a parent reference are refused at once, with no request
        // sent.
        EXPECT_FALSE(http.DownHttpFile(gServerUrl + QStringLiteral("/Live/"), QString::fromLatin1(name), folder))
            << name;
        // The remembered file name is cleared between attempts, so each one starts from an empty
        // name.
        http.DownFileName.clear();
    }
    test::spin(100);
    // The only Live request is the earlier one for the missing file.
    EXPECT_EQ(s_emu->requests("Live").size(), 1);
    EXPECT_TRUE(!QDir(folder).exists() || QDir(folder).entryList(QDir::Files).isEmpty());
    // Nothing was written into the home folder above the download folder.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("evil.bin"))));
}

}  // namespace
}  // namespace tavo
