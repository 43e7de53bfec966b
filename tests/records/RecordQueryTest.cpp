// The record query, its viewer text and the export of the result list.
#include "client/common/Session.h"
#include "client/common/WorkScope.h"
#include "client/records/RecordQuery.h"
#include "platform/sheets/Workbook.h"
#include "tests/records/RecordsFixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace tavo {
namespace {

// Builds one RecordQuery per test over the fixture's store and the lvwQef list. Its hooks record
// every progress text, the latest stop callback and every viewer text. They also let a test run an
// action inside the query's read (onYield) or at each export turn (onExportTurn).
class RecordQueryTest : public test::RecordsFixture {
protected:
    // A sheet that keeps what it is given; it finishes with exportResult ("OK": written).
    class KeptSheet final : public ExportSheet {
    public:
        // Resets the whole exported record when a sheet is opened: header and rows empty, placed
        // false, file set to the name the query passes to open. Each export therefore starts from
        // a clean record.
        KeptSheet(RecordQueryTest& t, const QString& file) : m_t(t) { m_t.exported = {{}, {}, file}; }
        bool start(const QStringList& header) override {
            m_t.exported.header = header;
            return true;
        }
        // Turns every cell into a string with toString, so the rows can be compared directly with
        // the texts the list shows.
        bool write(const QVariantList& cells) override {
            QStringList row;
            for (const QVariant& v : cells) row.append(v.toString());
            m_t.exported.rows.append(row);
            return true;
        }
        // Success hangs on exportResult alone. A test sets it to any other text to make the write
        // fail, and errorString hands that same text back for the failure box.
        bool finish() override { return m_t.exportResult == QLatin1String("OK"); }
        // Only this marks the file as put in place. Tests read placed to tell a finished export
        // from a stopped one.
        bool place() override {
            m_t.exported.placed = true;
            return true;
        }
        QString errorString() const override { return m_t.exportResult; }

    private:
        // A reference to the fixture, so each KeptSheet must not outlive the test that made it.
        RecordQueryTest& m_t;
    };

    void SetUp() override {
        RecordsFixture::SetUp();
        // Fixes today at 2026-05-04 15:00. ResetQueryPage then sets both begin and end to that
        // day, which is why the records of 05-04 fall in range without setting any dates.
        clock.set(QDateTime(QDate(2026, 5, 4), QTime(15, 0)));
        SheetExport how;
        // Each export opens a fresh KeptSheet on the fixture instead of writing a file.
        how.open = [this](const QString& file) { return std::make_unique<KeptSheet>(*this, file); };
        how.yield = [this] {
            if (onExportTurn) onExportTurn();
        };
        // Keeps every progress text and only the most recent stop callback; the two counts are
        // ignored here.
        how.progress = [this](const QString& text, qint64, qint64, const std::function<void()>& stop) {
            progressTexts.append(text);
            stopExport = stop;
        };
        // The lambda after the export setup receives the viewer's text for a double-clicked row;
        // the last one is the yield the query calls during its read.
        q = std::make_unique<RecordQuery>(RecordQuery::Deps{prompter, clock, *ds, qef(), how,
                                                            [this](const QString& text) { viewed.append(text); },
                                                            [this] {
                                                                if (onYield) onYield();
                                                            }});
        // Puts the query fields on their defaults before each test runs.
        q->ResetQueryPage(true);
    }
    ListModel& qef() { return list(QStringLiteral("lvwQef")); }
    QStringList numbers() {
        QStringList out;
        // Sub-item 2 is the phone number column; sub-items 0 and 1 are the time and the name, as
        // ResultItemsFieldsAndReset checks.
        for (int r = 0; r < qef().count(); ++r) out.append(qef().item(r).subItems.value(2).text);
        return out;
    }

    // What the last opened sheet was given, and whether it was placed.
    struct Exported {
        QStringList header;
        QVector<QStringList> rows;
        QString file;
        bool placed = false;
    } exported;
    QStringList progressTexts;
    std::function<void()> stopExport;  // the progress window's 取消
    // Starts as "OK" so that finish succeeds unless a test says otherwise.
    QString exportResult = QStringLiteral("OK");
    QStringList viewed;
    // Runs where the query lets the window breathe during its read.
    std::function<void()> onYield;
    // Runs at each turn of the export.
    std::function<void()> onExportTurn;
    std::unique_ptr<RecordQuery> q;
};

// Only 05-04 counts: its 00:00:00 and 23:59:59 are in, 05-03 23:59:59 and 05-05 00:00:00 are out.
// States 0 and 3 are never found. Of the seven records, three match with no filters.
TEST_F(RecordQueryTest, NamesAndNumbersAreLiteralAndTheRangeTakesTheBeginMidnight) {
    addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-04 00:00:00"), QStringLiteral("13900000001"),
              QStringLiteral("m"), QStringLiteral("O'Neil"));
    addRecord(QStringLiteral("A"), 2, QStringLiteral("2026-05-04 23:59:59"), QStringLiteral("13900000002"),
              QStringLiteral("m"), QStringLiteral("50%_*"));
    addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-05 00:00:00"), QStringLiteral("13900000003"));
    addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-03 23:59:59"), QStringLiteral("13900000004"));
    addRecord(QStringLiteral("A"), 0, QStringLiteral("2026-05-04 10:00:00"), QStringLiteral("13900000005"));
    addRecord(QStringLiteral("A"), 3, QStringLiteral("2026-05-04 10:00:00"), QStringLiteral("13900000006"));
    addRecord(QStringLiteral("A"), 2, QStringLiteral("2026-05-04 10:00:00"), QStringLiteral("13800000007"),
              QStringLiteral("m"), QStringLiteral("Bob"));

    struct Case {
        QString name, number;
        int state;
        QStringList found;
    };
    // Name cases: the match is case-insensitive ("o'n" finds O'Neil), and %, _ and * match only
    // themselves. A quote-laden name finds nothing. A number part such as "0000000" sits inside
    // several numbers; state index 1 finds state 1, index 2 finds state 2.
    const QList<Case> cases = {
        {{}, {}, 0, {"13900000001", "13900000002", "13800000007"}},
        {QStringLiteral("O'Neil"), {}, 0, {"13900000001"}},
        {QStringLiteral("o'n"), {}, 0, {"13900000001"}},
        {QStringLiteral("%"), {}, 0, {"13900000002"}},
        {QStringLiteral("_"), {}, 0, {"13900000002"}},
        {QStringLiteral("*"), {}, 0, {"13900000002"}},
        {QStringLiteral("' Or ''='"), {}, 0, {}},
        {{}, QStringLiteral("0000000"), 0, {"13900000001", "13900000002", "13800000007"}},
        {{}, QStringLiteral("138"), 0, {"13800000007"}},
        {{}, {}, 1, {"13900000001"}},
        {{}, {}, 2, {"13900000002", "13800000007"}},
        {QStringLiteral("Bob"), {}, 2, {"13800000007"}},
    };
    // Every case sets all three fields, so nothing carries over from the case before.
    for (const Case& c : cases) {
        q->setName(c.name);
        q->setNumber(c.number);
        q->setStateIndex(c.state);
        q->xpQef_Click();
        EXPECT_EQ(numbers(), c.found) << c.name.toStdString() << " " << c.number.toStdString() << " " << c.state;
        EXPECT_EQ(q->countLabel(), QStringLiteral("查询记录数：") + QString::number(c.found.size()));
    }
    // No case, not even the quote or wildcard names, raises a prompt.
    EXPECT_TRUE(prompter.texts().isEmpty());
}

TEST_F(RecordQueryTest, ResultItemsFieldsAndReset) {
    addRecord(QStringLiteral("A"), 2, QStringLiteral("2026-05-04 09:07:30"), QStringLiteral("13911112222"),
              QStringLiteral("内容"), QStringLiteral("王丽"));
    q->setName(QStringLiteral("王丽"));
    // Worked example: the digits of "1391a1b112222xyz99" are 1391111222299, thirteen of them. The
    // first eleven, 13911112222, are kept.
    q->setNumber(QStringLiteral("1391a1b112222xyz99"));
    EXPECT_EQ(q->number(), QStringLiteral("13911112222")) << "digits only, at most 11, typed or pasted";
    // Moves begin to 05-01; end stays at the clock's day from SetUp.
    q->setBegin(QDate(2026, 5, 1));
    q->xpQef_Click();
    ASSERT_EQ(qef().count(), 1);
    const ListItem& item = qef().item(0);
    // A state-2 record shows its state text as the item text.
    EXPECT_EQ(item.text, QStringLiteral("发送失败"));
    // The time is shown to the minute, so 09:07:30 becomes 09:07.
    EXPECT_EQ(item.subItems.value(0).text, QStringLiteral("2026-05-04 09:07"));
    EXPECT_EQ(item.subItems.value(1).text, QStringLiteral("王丽"));

    // Empties the list and zeroes the count label, but leaves the typed fields alone.
    q->xpClsQef_Click();
    EXPECT_EQ(qef().count(), 0);
    EXPECT_EQ(q->countLabel(), QStringLiteral("查询记录数：0"));
    EXPECT_EQ(q->name(), QStringLiteral("王丽")) << "the fields stay";

    // Unlike the clear above, this also resets the fields: name and number empty, both dates on
    // the clock's day, state index 0, and an empty count label.
    q->ResetQueryPage(true);
    EXPECT_TRUE(q->name().isEmpty());
    EXPECT_TRUE(q->number().isEmpty());
    EXPECT_EQ(q->begin(), QDate(2026, 5, 4));
    EXPECT_EQ(q->end(), QDate(2026, 5, 4));
    EXPECT_EQ(q->stateIndex(), 0);
    EXPECT_TRUE(q->countLabel().isEmpty());
}

// The records include a missing name, an empty date, and an empty number and content, so the item
// building meets null and empty fields.
TEST_F(RecordQueryTest, ResultRowsAreMadeWhenReadAndMatchTheRecordItems) {
    addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-04 09:07:30"), QStringLiteral("13911112222"),
              QStringLiteral("一"), QStringLiteral("王丽"));
    addRecord(QStringLiteral("A"), 2, QStringLiteral("2026-05-04 10:00:00"), QStringLiteral("13911113333"),
              QStringLiteral("二"), QString());
    addRecord(QStringLiteral("B"), 1, QString(), QStringLiteral("13911114444"), QStringLiteral("三"),
              QStringLiteral("张三"));
    addRecord(QStringLiteral("B"), 2, QStringLiteral("2026-05-04 23:59:00"), QString(), QString(),
              QStringLiteral("李四"));
    q->xpQef_Click();
    ASSERT_TRUE(q->results());
    Recordset& rs = *q->results();
    ASSERT_EQ(qef().count(), rs.recordCount());
    // The list reads through an item source rather than holding built items.
    EXPECT_TRUE(qef().hasItemSource());
    for (int r = 0; r < qef().count(); ++r) {
        SCOPED_TRACE(r);
        // Recordset positions count from 1, so list row r is record r + 1.
        rs.setAbsolutePosition(r + 1);
        // The reference item is built straight from the recordset with the UserNames field, to
        // compare against what the list hands out.
        const ListItem want = RecordItem(rs, r + 1, u"UserNames");
        const ListItem got = qef().item(r);
        EXPECT_EQ(got.key, want.key);
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.tag, want.tag);
        EXPECT_EQ(got.icon, want.icon);
        ASSERT_EQ(got.subItems.size(), want.subItems.size());
        for (int k = 0; k < want.subItems.size(); ++k) EXPECT_EQ(got.subItems[k].text, want.subItems[k].text);
        // What the view shows is the item's texts, column by column.
        EXPECT_EQ(qef().data(qef().index(r, 0)).toString(), want.text);
        // View column c shows the logical column logicalAt(c). Logical column L maps to sub-item L
        // - 1, because column 0 is the item text.
        for (int c = 1; c < qef().columnCount(); ++c) {
            const int logical = qef().logicalAt(c);
            EXPECT_EQ(qef().data(qef().index(r, c)).toString(), want.subItems.value(logical - 1).text);
        }
        // The key leads back to the same row.
        EXPECT_EQ(qef().indexOfKey(want.key), r);
    }
    // The export reads the same rows.
    exported = {};
    prompter.pushFile(QStringLiteral("/tmp/x.xlsx"));
    q->xpQefOut_Click();
    ASSERT_EQ(exported.rows.size(), qef().count());
    // Cell 3 of the first exported row is the first record's number.
    EXPECT_EQ(exported.rows.value(0).value(3), QStringLiteral("13911112222"));
}

TEST_F(RecordQueryTest, ARepeatedQueryLetsTheEarlierResultGoBeforeReading) {
    for (int k = 0; k < 5; ++k)
        addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-04 10:00:00"), QStringLiteral("1390000000%1").arg(k));
    q->xpQef_Click();
    ASSERT_EQ(qef().count(), 5);
    // Held weakly, to see whether the second query lets this result go before its read starts.
    std::weak_ptr<Recordset> first = q->results();
    int yields = 0, held = 0;
    // held counts any yield at which the old result is still alive or the list is not yet empty.
    onYield = [&] {
        ++yields;
        if (!first.expired() || qef().count() != 0) ++held;
        // A click meanwhile (the window is disabled, but the loop turns) starts no second read.
        if (yields == 1) q->xpQef_Click();
    };
    q->xpQef_Click();
    onYield = nullptr;
    EXPECT_GT(yields, 0);
    EXPECT_EQ(yields, 2) << "the look at the range, then one chunk: the click meanwhile read nothing";
    EXPECT_EQ(held, 0);
    // Even with the click made mid-read, the second query shows the five rows once, in order.
    EXPECT_EQ(numbers(), (QStringList{"13900000000", "13900000001", "13900000002", "13900000003", "13900000004"}));

    // The lists cleared while the rows are read (the page left): the read's rows go too.
    onYield = [this] { q->clear(); };
    q->xpQef_Click();
    onYield = nullptr;
    EXPECT_EQ(qef().count(), 0);
    // Clearing mid-read leaves neither rows nor a result behind.
    EXPECT_FALSE(q->results());
}

// What the user (or a timer) can do while the rows are read: the read ends at that turn or
// goes on untouched, the list shows only what was last asked for, and nothing is told after
// the program began to quit.
TEST_F(RecordQueryTest, EachActionInsideTheReadEndsItCleanly) {
    addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-04 10:00:00"), QStringLiteral("13900000001"));
    addRecord(QStringLiteral("A"), 2, QStringLiteral("2026-05-04 11:00:00"), QStringLiteral("13900000002"));
    struct Case {
        const char* what;
        std::function<void()> act;
        // Two turns mean the read went on to its chunk; one means it ended right after the look at
        // the range.
        int yields;  // turns of the read: one after the look at the range, one per chunk
        QStringList shown;
    };
    // The two records of 05-04, in time order.
    const QStringList both{QStringLiteral("13900000001"), QStringLiteral("13900000002")};
    const QList<Case> cases = {
        {"查询 again", [this] { q->xpQef_Click(); }, 2, both},
        {"a field typed", [this] { q->setNumber(QStringLiteral("139")); }, 2, both},
        {"导出记录", [this] { q->xpQefOut_Click(); }, 2, both},
        {"a double-click on the list", [this] { q->lvwQef_DblClick(0); }, 2, both},
        {"清空查询", [this] { q->xpClsQef_Click(); }, 1, {}},
        {"the tab entered again", [this] { q->ResetQueryPage(true); }, 1, {}},
        {"the page left", [this] { q->clear(); }, 1, {}},
        {"the program quitting", [] { gExiting = true; }, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh page for each case, so a number typed by an earlier case does not filter this
        // one.
        q->ResetQueryPage(true);
        prompter.clear();
        viewed.clear();
        int yields = 0;
        onYield = [&] {
            // Each action runs once, at the first turn, before any row has been read.
            if (++yields == 1) c.act();
        };
        q->xpQef_Click();
        onYield = nullptr;
        // gExiting is global and must be turned back off before the next query, or every later
        // case would see a quitting program.
        const bool quitting = gExiting;
        gExiting = false;
        EXPECT_EQ(yields, c.yields);
        EXPECT_EQ(numbers(), c.shown);
        // A result is kept exactly when rows are shown.
        EXPECT_EQ(bool(q->results()), !c.shown.isEmpty());
        // The double-click case ran while the list was still empty, so it opened nothing.
        EXPECT_TRUE(viewed.isEmpty()) << "the list was empty while it was read";
        if (quitting) {
            EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(u'|').toStdString();
        }
        // The query runs again as usual afterwards.
        q->xpQef_Click();
        EXPECT_EQ(numbers(), both);
    }
}

TEST_F(RecordQueryTest, NothingFoundAndTheViewerText) {
    // With no records at all, the count label still shows 0 rather than staying empty.
    q->xpQef_Click();
    EXPECT_EQ(q->countLabel(), QStringLiteral("查询记录数：0"));

    addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-04 09:07:00"), QStringLiteral("13911112222"),
              QStringLiteral("<b>你好</b>"), QStringLiteral("王丽"));
    q->xpQef_Click();
    // Row -1 is a double-click outside every item.
    q->lvwQef_DblClick(-1);
    EXPECT_TRUE(viewed.isEmpty()) << "the empty area opens nothing";
    q->lvwQef_DblClick(0);
    ASSERT_EQ(viewed.size(), 1);
    // The viewer joins labelled fields with tabs. State 1 shows as sent, the time is cut to the
    // minute, and the content keeps its markup as raw text.
    EXPECT_EQ(viewed[0], QStringLiteral("发送状态： 已发送\t发送时间： 2026-05-04 09:07\t姓    名： 王丽\t"
                                        "手机号码： 13911112222\t短信内容： <b>你好</b>"));
}

TEST_F(RecordQueryTest, ExportNeedsRowsAFileNameAndReportsTheWriter) {
    // A file name waits in the dialog's queue: an empty list must not take it.
    prompter.pushFile(QStringLiteral("/tmp/out"));
    q->xpQefOut_Click();
    // The only prompt is the no-data message. The queued file is still there, and the next export
    // uses it.
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("当前没有可导出的资料")});

    for (int i = 0; i < 5; ++i)
        addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-04 09:0%1:00").arg(i),
                  QStringLiteral("1390000000%1").arg(i), QStringLiteral("t%1").arg(i));
    q->xpQef_Click();
    prompter.clear();
    q->xpQefOut_Click();
    // The queued "/tmp/out" becomes "/tmp/out.xlsx".
    EXPECT_EQ(exported.file, QStringLiteral("/tmp/out.xlsx"));
    EXPECT_EQ(exported.header, (QStringList{QStringLiteral("状态"), QStringLiteral("时间"), QStringLiteral("姓名"),
                                            QStringLiteral("手机号码"), QStringLiteral("短信内容")}));
    ASSERT_EQ(exported.rows.size(), 5);
    // The last row is the fifth record. Its name was never given, so that cell is empty.
    EXPECT_EQ(exported.rows[4], (QStringList{QStringLiteral("已发送"), QStringLiteral("2026-05-04 09:04"), QString(),
                                             QStringLiteral("13900000004"), QStringLiteral("t4")}));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("EXCEL文件导出成功")});

    exported = {};
    prompter.clear();
    q->xpQefOut_Click();  // the dialog answers "cancelled"
    EXPECT_TRUE(prompter.texts().isEmpty());
    // No sheet was opened, so exported stayed as the line before it left it.
    EXPECT_TRUE(exported.file.isEmpty());

    // From here on, finish fails and errorString returns this text.
    exportResult = QStringLiteral("磁盘已满");
    prompter.clear();
    prompter.pushFile(QStringLiteral("/tmp/out.xlsx"));
    q->xpQefOut_Click();
    // The failure box carries the writer's own error text.
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("EXCEL文件导出发生错误：磁盘已满，导出失败")});
}

// The export reads the list as it writes, row by row, and writes what the list shows, in its
// order: the times as the list shows them.
TEST_F(RecordQueryTest, TheExportWritesTheListedRowsWholeAndInOrder) {
    // Four hundred records alternating states 1 and 2, with times spread over the day. For
    // example, i = 61 gives 01:01:07. Every content holds "_x0041_" and a trailing carriage
    // return, and every third name (i % 3 == 0) is missing.
    for (int i = 0; i < 400; ++i)
        addRecord(
            QStringLiteral("A"), 1 + i % 2,
            QStringLiteral("2026-05-04 %1:%2:07").arg(i / 60 % 24, 2, 10, QChar(u'0')).arg(i % 60, 2, 10, QChar(u'0')),
            QStringLiteral("139%1").arg(i, 8, 10, QChar(u'0')), QStringLiteral("内容_x0041_%1\r").arg(i),
            i % 3 ? QStringLiteral("名%1").arg(i) : QString());
    // The temporary directory and the file written into it go away when the test ends.
    QTemporaryDir dir;
    SheetExport how;
    QStringList said;
    how.progress = [&](const QString& text, qint64, qint64, const std::function<void()>&) { said << text; };
    // A second query on the same list, whose SheetExport sets only progress. Its viewer and yield
    // are empty, and the written file is read back from disk below.
    RecordQuery real({prompter, clock, *ds, qef(), how, {}, {}});
    real.xpQef_Click();
    ASSERT_EQ(qef().count(), 400);
    const QString path = dir.filePath(QStringLiteral("records.xlsx"));
    prompter.clear();
    prompter.pushFile(path);
    real.xpQefOut_Click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("EXCEL文件导出成功")});
    sheets::SheetRows back;
    auto book = sheets::Workbook::open(path, sheets::BookKind::Xlsx);
    ASSERT_TRUE(book);
    ASSERT_TRUE(book->readSheet(0, &back));
    // One header row plus the 400 records.
    ASSERT_EQ(back.rowCount(), 401);
    EXPECT_EQ(back.row(0), (QStringList{QStringLiteral("状态"), QStringLiteral("时间"), QStringLiteral("姓名"),
                                        QStringLiteral("手机号码"), QStringLiteral("短信内容")}));
    for (int r = 0; r < qef().count(); ++r) {
        const ListItem item = qef().item(r);
        QStringList want{item.text};
        for (const ListSubItem& sub : item.subItems) want.append(sub.text);
        // Each row comes back exactly as the list shows it: item text then sub-item texts, in list
        // order.
        ASSERT_EQ(back.row(r + 1), want) << r;
    }
    // The first record's 00:00:07 is written as the list shows it, cut to the minute.
    EXPECT_EQ(back.cell(1, 1), QStringLiteral("2026-05-04 00:00"));
    ASSERT_FALSE(said.isEmpty());
    // The last progress text counts every row.
    EXPECT_EQ(said.last(), QStringLiteral("正在导出数据，请稍候... 已导出 400/400 行"));
}

// What the user (or the quit) can do inside the export's turns: its 取消 and whatever lets go
// of the list stop it, with a box and nothing placed; a query, a second export or a
// double-click meanwhile is dropped and the export goes on whole; the quit stops it quietly.
TEST_F(RecordQueryTest, EachActionInsideTheExportEndsItCleanly) {
    for (int i = 0; i < 5; ++i)
        addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-04 09:0%1:00").arg(i),
                  QStringLiteral("1390000000%1").arg(i), QStringLiteral("t%1").arg(i));
    const QString stopped = QStringLiteral("EXCEL文件导出已取消，没有保存文件");
    const QString rowsGone =
        QStringLiteral("EXCEL文件导出发生错误：要导出的数据在导出时已被清除或重新载入，没有保存文件，导出失败");
    const QString done = QStringLiteral("EXCEL文件导出成功");
    // The owner handed to WorkScope::stopAll by the quitting case; the callback given with it sets
    // quitGoesOn.
    QObject quit;
    bool quitGoesOn = false;
    struct Case {
        const char* what;
        std::function<void()> act;
        bool written;
        QStringList told;
    };
    const QList<Case> cases = {
        {"取消", [this] { stopExport(); }, false, {stopped}},
        {"查询 again", [this] { q->xpQef_Click(); }, true, {done}},
        {"导出记录 again", [this] { q->xpQefOut_Click(); }, true, {done}},
        {"a double-click on the list", [this] { q->lvwQef_DblClick(0); }, true, {done}},
        // The program ending the export says why, never as if the user had pressed 取消.
        {"清空查询", [this] { q->xpClsQef_Click(); }, false, {rowsGone}},
        {"the tab entered again", [this] { q->ResetQueryPage(true); }, false, {rowsGone}},
        {"the page left", [this] { q->clear(); }, false, {rowsGone}},
        {"the program quitting", [&] { WorkScope::stopAll(&quit, [&] { quitGoesOn = true; }); }, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        q->ResetQueryPage(true);
        // A fresh five-row result for each case, since some cases clear the list.
        q->xpQef_Click();
        ASSERT_EQ(qef().count(), 5);
        prompter.clear();
        prompter.pushFile(QStringLiteral("/tmp/first.xlsx"));
        exported = {};
        progressTexts.clear();
        // The dialogs opened so far. Exactly one more must open, so an export click made
        // mid-export never reaches the file dialog.
        const qsizetype dialogs = prompter.fileDialogDirs().size();
        int turns = 0, readTurns = 0;
        // Must stay at 0: a query clicked mid-export may not start a read.
        onYield = [&] { ++readTurns; };
        onExportTurn = [&] {
            // Each action runs once, at the export's first turn, after the first progress text.
            if (++turns == 1) c.act();
        };
        q->xpQefOut_Click();
        onExportTurn = nullptr;
        onYield = nullptr;
        // Lets events queued during the export run before the checks.
        QCoreApplication::processEvents();
        EXPECT_GE(turns, 1);
        EXPECT_EQ(readTurns, 0) << "nothing was read while the export read the list";
        EXPECT_EQ(exported.file, QStringLiteral("/tmp/first.xlsx"));
        EXPECT_EQ(prompter.fileDialogDirs().size(), dialogs + 1) << "one export";
        // Only exports that went on to the end put their file in place.
        EXPECT_EQ(exported.placed, c.written);
        if (c.written) {
            EXPECT_EQ(exported.rows.size(), 5);
        }
        EXPECT_EQ(prompter.texts(), c.told);
        ASSERT_FALSE(progressTexts.isEmpty());
        // The first progress text comes before any row is written.
        EXPECT_EQ(progressTexts.first(), QStringLiteral("正在导出数据，请稍候... 已导出 0/5 行"));
        if (c.written) {
            EXPECT_EQ(progressTexts.last(), QStringLiteral("正在导出数据，请稍候... 已导出 5/5 行"));
        }
    }
    // The quit's continuation has run by the end of the cases.
    EXPECT_TRUE(quitGoesOn);
}

}  // namespace
}  // namespace tavo
