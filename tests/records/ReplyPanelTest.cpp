// The replies panel with a scripted service: the phone rule, the page sizes, the name
// filter over many pages, and the end of the download.
#include "client/common/Session.h"
#include "client/records/ReplyPanel.h"
#include "tests/records/RecordsFixture.h"

#include <QRegularExpression>

namespace tavo {
namespace {

class ReplyPanelTest : public test::RecordsFixture {
protected:
    void SetUp() override {
        RecordsFixture::SetUp();
        ResetSession();
        gUsID = QStringLiteral("3377");
        gAccount = QStringLiteral("wang_li");
        clock.set(QDateTime(QDate(2025, 11, 20), QTime(14, 0)));
        panel = std::make_unique<ReplyPanel>(
            ReplyPanel::Deps{prompter,
                             clock,
                             *ds,
                             grid,
                             [this](const QString& body, int secs) { return answer(body, secs); },
                             {},
                             [this](const QString& t) { viewed = t; },
                             [](const QString& t) { return t; },
                             [this] {
                                 if (onYield) onYield();
                             }});
        QObject::connect(panel.get(), &ReplyPanel::downloadRequested, [this] { panel->DealRevQef(); });
    }
    void TearDown() override {
        ResetSession();
        RecordsFixture::TearDown();
    }
    // The service: `total` replies with IDs 1..total; numbers cycle through four senders.
    RecordsetPtr answer(const QString& body, int secs) {
        sent.append(body);
        limits.append(secs);
        // The request waits for its answer with the event loop turning.
        if (onRequest) onRequest();
        clock.advanceSecs(pageSeconds);
        if (body.contains(QStringLiteral("Count(ID)"))) {
            auto rs = std::make_shared<Recordset>(QList<FieldDef>{{QStringLiteral("RowNum"), FieldType::Integer}});
            rs->appendRow({total});
            return rs;
        }
        const int top = QRegularExpression(QStringLiteral("Top (\\d+) ")).match(body).captured(1).toInt();
        const QRegularExpressionMatch after = QRegularExpression(QStringLiteral("ID>(\\d+)")).match(body);
        const int from = after.hasMatch() ? after.captured(1).toInt() + 1 : 1;
        auto rs = std::make_shared<Recordset>(QList<FieldDef>{{QStringLiteral("ID"), FieldType::Integer},
                                                              {QStringLiteral("rmCode"), FieldType::Text},
                                                              {QStringLiteral("rmCt"), FieldType::Text},
                                                              {QStringLiteral("rmTime"), FieldType::Text}});
        const int last = oversize > 0 ? from + oversize - 1 : from + top - 1;
        for (int id = from; id <= last && id <= total; ++id)
            rs->appendRow({id, QStringLiteral("1390000000%1").arg(id % 4), QStringLiteral("r%1").arg(id),
                           QStringLiteral("2025-11-20 10:00:00")});
        return rs;
    }
    QStringList tops() {
        QStringList out;
        for (const QString& b : sent)
            if (b.contains(QStringLiteral("Top ")))
                out.append(QRegularExpression(QStringLiteral("Top (\\d+)")).match(b).captured(1));
        return out;
    }

    GridModel grid;
    std::unique_ptr<ReplyPanel> panel;
    QStringList sent;
    QList<int> limits;
    QString viewed;
    int total = 0;
    int pageSeconds = 0;
    int oversize = 0;  // > 0: every page holds this many rows, whatever it asked for
    std::function<void()> onRequest;
    std::function<void()> onYield;
};

TEST_F(ReplyPanelTest, APhoneMustBeElevenDigits) {
    panel->setPhone(QStringLiteral("1391111"));
    panel->pbQef_Click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("手机号码必须为11位数字")});
    EXPECT_TRUE(sent.isEmpty());
    panel->setPhone(QStringLiteral("139-1111-2222"));
    EXPECT_EQ(panel->phone(), QStringLiteral("13911112222"));
    EXPECT_TRUE(panel->GetPageSql(100, 0)->endsWith(QStringLiteral("' And rmCode='13911112222' Order by ID")));
    EXPECT_TRUE(
        panel->GetPageSql(100, 42)->endsWith(QStringLiteral(" And rmCode='13911112222' And ID>42 Order by ID")));
}

TEST_F(ReplyPanelTest, PageSizeFollowsTheTimeSinceThePreviousPage) {
    const QList<std::pair<qint64, int>> table = {{-1, 150}, {0, 500},  {2, 500},  {3, 300},    {5, 300}, {6, 200},
                                                 {8, 200},  {9, 100},  {11, 100}, {12, 50},    {22, 50}, {23, 150},
                                                 {40, 150}, {55, 150}, {56, 100}, {50400, 100}};
    for (const auto& [d, n] : table) EXPECT_EQ(ReplyPageSize(d), n) << d;

    total = 1000;
    clock.set(QDateTime(QDate(2025, 11, 20), QTime(0, 0, 40)));
    pageSeconds = 4;
    panel->pbQef_Click();
    ASSERT_GE(tops().size(), 2);
    EXPECT_EQ(tops()[0], QStringLiteral("150")) << "40 s after midnight";
    EXPECT_EQ(tops()[1], QStringLiteral("300")) << "4 s after the previous page";
    EXPECT_EQ(limits.first(), 8);
    EXPECT_EQ(limits.last(), 12);

    sent.clear();
    clock.set(QDateTime(QDate(2025, 11, 20), QTime(14, 0)));
    panel->pbQef_Click();
    EXPECT_EQ(tops().first(), QStringLiteral("100"));
}

TEST_F(ReplyPanelTest, ANameFilterShowsExactlyItsRowsInBothCounts) {
    addCard(QStringLiteral("甲"), QStringLiteral("13900000001"));
    addCard(QStringLiteral("乙"), QStringLiteral("13900000002"));
    panel->loadNames();
    total = 2100;  // pages of 100 (at 14:00), then 500 (asked at once): six pages, the last empty
    pageSeconds = 0;
    clock.set(QDateTime(QDate(2025, 11, 20), QTime(14, 0)));
    panel->setName(QStringLiteral("甲"));
    panel->pbQef_Click();
    EXPECT_EQ(tops(), (QStringList{QStringLiteral("100"), QStringLiteral("500"), QStringLiteral("500"),
                                   QStringLiteral("500"), QStringLiteral("500"), QStringLiteral("500")}));
    int expected = 0;
    for (int id = 1; id <= total; ++id) expected += id % 4 == 1;
    EXPECT_EQ(grid.rows() - 1, expected);
    EXPECT_EQ(panel->countLabel(), QString::number(expected));
    EXPECT_EQ(panel->currentLabel(), QString::number(expected));
    for (int r = 1; r < grid.rows(); ++r) ASSERT_EQ(grid.textMatrix(r, 1), QStringLiteral("甲"));
}

TEST_F(ReplyPanelTest, AShortPageEndsTheDownloadAndNoReplyIsReported) {
    total = 0;
    panel->pbQef_Click();
    EXPECT_EQ(panel->countLabel(), QStringLiteral("0"));
    EXPECT_EQ(panel->currentLabel(), QStringLiteral("0"));
    EXPECT_EQ(tops().size(), 0) << "no name and nothing counted: no download";

    total = 120;
    panel->pbQef_Click();
    EXPECT_EQ(tops().size(), 2) << "100 rows, then a page shorter than asked ends it";
    EXPECT_EQ(grid.rows(), 121);
    EXPECT_EQ(grid.textMatrix(1, 1), QString()) << "a number with no card has no name";
    panel->vfgRev_DblClick(1);
    EXPECT_EQ(viewed,
              QStringLiteral("时    间： 2025-11-20 10:00:00\t姓    名： \t手机号码： 13900000001\t短信内容： r1"));
}

// A page takes no more rows than it asked for, however many the service sends: each page
// shows its first rows, the next asks on from the last one shown, and the counts agree.
TEST_F(ReplyPanelTest, APageTakesNoMoreRowsThanItAskedFor) {
    total = 5000;
    oversize = 5000;
    QList<int> shownAtRequest;
    onRequest = [&] { shownAtRequest.append(grid.rows() - 1); };
    panel->pbQef_Click();
    onRequest = nullptr;

    // The count, then pages of 100 (at 14:00) and 500 (asked at once), the last 400 rows long.
    const QStringList asked = tops();
    ASSERT_EQ(asked.size(), 11);
    EXPECT_EQ(asked.first(), QStringLiteral("100"));
    int sum = 0;
    for (int page = 0; page < asked.size(); ++page) {
        EXPECT_EQ(shownAtRequest.at(page + 1), sum) << "before page " << page + 1;
        sum = std::min(sum + asked.at(page).toInt(), total);
    }
    ASSERT_EQ(grid.rows() - 1, total);
    for (int r = 1; r < grid.rows(); r += 499) ASSERT_EQ(grid.textMatrix(r, 3), QStringLiteral("r%1").arg(r));
    EXPECT_EQ(panel->currentLabel(), QString::number(total));
}

// While a query waits for the service: another click on 开始查询 and a second download are
// dropped, fields changed there leave the pages still to come as asked, and quitting ends the
// download without a box.
TEST_F(ReplyPanelTest, ActionsInsideAQueryLeaveItAsAsked) {
    total = 250;
    panel->setPhone(QStringLiteral("13900000001"));
    int requests = 0;
    onRequest = [&] {
        ++requests;
        panel->pbQef_Click();
        panel->DealRevQef();
        panel->setPhone(QStringLiteral("13800000000"));
        panel->setBegin(QDate(2020, 1, 1));
        panel->setName(QStringLiteral("甲"));
    };
    panel->pbQef_Click();
    onRequest = nullptr;
    EXPECT_EQ(requests, 3) << "the count, then pages of 100 and 500 (150 rows)";
    EXPECT_EQ(sent.size(), 3);
    for (const QString& body : sent) {
        EXPECT_TRUE(body.contains(QStringLiteral("rmCode='13900000001'"))) << body.toStdString();
        EXPECT_TRUE(body.contains(QStringLiteral("'2025-11-20'"))) << body.toStdString();
    }
    EXPECT_EQ(grid.rows() - 1, 250) << "no name was asked for: no row is filtered out";
    EXPECT_TRUE(prompter.texts().isEmpty());

    // The program quits while the second page is awaited.
    sent.clear();
    panel->setName(QString());
    panel->setPhone(QString());
    onRequest = [&] {
        if (sent.size() == 3) gExiting = true;
    };
    panel->pbQef_Click();
    onRequest = nullptr;
    EXPECT_EQ(sent.size(), 3);
    EXPECT_EQ(grid.rows() - 1, 100);
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(u'|').toStdString();
}

// The names are read with the event loop turning: the timer's reload there reads them again
// afterwards, and a query asked there runs once they are all known.
TEST_F(ReplyPanelTest, AQueryAskedWhileTheNamesAreReadWaitsForThem) {
    ASSERT_TRUE(db().exec(QStringLiteral("BEGIN")));
    for (int k = 0; k < 600; ++k)
        addCard(QStringLiteral("名%1").arg(k), QStringLiteral("1380000%1").arg(k, 4, 10, QLatin1Char('0')));
    ASSERT_TRUE(db().exec(QStringLiteral("COMMIT")));
    addCard(QStringLiteral("甲"), QStringLiteral("13900000001"));
    total = 8;
    panel->setName(QStringLiteral("甲"));
    int turns = 0;
    onYield = [&] {
        if (++turns != 1) return;
        panel->pbQef_Click();
        panel->loadNames();
        EXPECT_TRUE(sent.isEmpty()) << "nothing is asked before the names are known";
    };
    panel->loadNames();
    onYield = nullptr;
    EXPECT_EQ(turns, 4) << "two turns in each of the two reads";
    EXPECT_EQ(panel->names().size(), 601);
    EXPECT_EQ(sent.size(), 2) << "the count, then one page";
    EXPECT_EQ(grid.rows() - 1, 2) << "replies 1 and 5 come from 甲's number";
    EXPECT_EQ(grid.textMatrix(1, 1), QStringLiteral("甲"));
}

}  // namespace
}  // namespace tavo
