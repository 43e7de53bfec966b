// The custom send's pure parts: the number rule, the template's segments, the messages built
// from the table (text, signature, parts, flags, skipped rows), the items of the batch and the
// statistics.
#include "client/common/Session.h"
#include "client/protocol/SplitSM2.h"
#include "client/send/CstMessages.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Column 0 is the number column. The template refers to the other two headers, and to a {备注} that
// has no header, so that one stays literal in the notes.
const QStringList kHeaders{QStringLiteral("手机号码"), QStringLiteral("客户"), QStringLiteral("金额")};
const QString kTemplate = QStringLiteral("尊敬的{客户}，本月账单{金额}元{备注}");

// The mode-0 split with 20 as the part length, used by most builds below; with it, a 25-character
// note becomes three parts.
CstSplit split20() {
    return CstSessionSplit(0, 20);
}

// Renders inserts as #column and literals inside «», so empty literal segments stay visible in the
// expected strings.
QString describe(const QList<CstSegment>& segs) {
    QStringList out;
    for (const CstSegment& s : segs)
        out << (s.isIns ? QStringLiteral("#%1").arg(s.ColIdx) : QStringLiteral("«") + s.Content + QStringLiteral("»"));
    return out.join(QLatin1Char(' '));
}

// Valid numbers are 11 digits starting with 1, or 11 to 12 digits starting with 0; any non-digit,
// including a space, makes a number invalid.
TEST(CstNumber, RecipientRowRule) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"13700000001", true},
        {"1370000000", false},
        {"137000000012", false},
        {"01012345678", true},
        {"010123456789", true},
        {"0101234567", false},
        {"1370000000a", false},
        {"1370000 001", false},
        {" 13700000001", false},
        {"23700000001", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsCstNumber(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(CstTemplate, Segments) {
    // The duplicate A shows that the first match, column 1, wins. The empty header at index 3 is
    // what {} matches, and the number column's header is never matched, so {手机号码} stays literal.
    const QStringList headers{QStringLiteral("手机号码"), QStringLiteral("A"), QStringLiteral("A"), QString()};
    struct Case {
        QString text;
        QString segments;
    } cases[] = {
        {QStringLiteral("Hi {A}!"), QStringLiteral("«Hi » #1 «!»")},
        {QStringLiteral("{B} x"), QStringLiteral("«» «{» «B} x»")},
        {QStringLiteral("{{A}"), QStringLiteral("«» «{» «» #1")},
        {QStringLiteral("{A"), QStringLiteral("«» «{A»")},
        {QStringLiteral("{手机号码}"), QStringLiteral("«» «{» «手机号码}»")},
        {QStringLiteral("{}"), QStringLiteral("«» #3")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(ParseCstTemplate(c.text, headers)), c.segments) << c.text.toStdString();
}

struct Built {
    std::optional<CstBuild> build;
    int flag = 0;
};

// Builds a table from kHeaders and the given rows, parses tmpl against the same headers and
// records the flag, with split20 and an optional barred set.
Built build(const QList<QStringList>& rows, const QString& tmpl, const QString& signature = QStringLiteral("(物业)"),
            const QSet<QString>& barred = {}) {
    CstTableData table{kHeaders, rows};
    Built b;
    b.build = BuildCstMessages(table, ParseCstTemplate(tmpl, kHeaders), b.flag, signature, split20(), barred);
    return b;
}

TEST(CstBuildMessages, BillExampleGivesPartsSkipsBadAndBarredRows) {
    // The 10-digit number is skipped as invalid and 13700000009 as barred. The row with an empty
    // name still counts, because only its number is checked.
    const Built b = build({{QStringLiteral("13700000001"), QStringLiteral("赵一"), QStringLiteral("128.50")},
                           {QStringLiteral("13700000002"), QString(), QStringLiteral("60")},
                           {QStringLiteral("1370000000"), QStringLiteral("钱二"), QStringLiteral("9")},
                           {QStringLiteral("13700000009"), QStringLiteral("孙三"), QStringLiteral("7")}},
                          kTemplate, QStringLiteral("(物业)"), {QStringLiteral("13700000009")});
    ASSERT_TRUE(b.build);
    EXPECT_EQ(b.flag, kCstNoProblem);
    ASSERT_EQ(b.build->rsSend.size(), 2);
    const CstRecipient& first = b.build->rsSend[0];
    EXPECT_EQ(first.phone, QStringLiteral("13700000001"));
    EXPECT_EQ(first.note, QStringLiteral("尊敬的赵一，本月账单128.50元{备注}(物业)"));
    // The note length is 25: 尊敬的赵一 (5) + ， (1) + 本月账单 (4) + 128.50 (6) + 元 (1) + {备注} (4) + (物业)
    // (4).
    EXPECT_EQ(b.build->SmLen[0], 25);
    // Each part is at most 20 characters: a 5-character (k/n) prefix, and for every part but the
    // last a 4-character (待续) suffix. That leaves 11 note characters per middle part, so the note
    // splits 11 + 11 + 3.
    EXPECT_EQ(first.subCt, (QStringList{QStringLiteral("(1/3)尊敬的赵一，本月账单1(待续)"),
                                        QStringLiteral("(2/3)28.50元{备注}((待续)"), QStringLiteral("(3/3)物业)")}));
    const CstRecipient& second = b.build->rsSend[1];
    // This note is 19 characters, fits one part and gets no prefix; 3 + 1 parts make the total of
    // 4.
    EXPECT_EQ(second.subCt, QStringList{QStringLiteral("尊敬的，本月账单60元{备注}(物业)")});
    EXPECT_EQ(b.build->parts(), 4);

    // Each part becomes "phone,part", and the items are joined with character 31.
    EXPECT_EQ(
        JoinCstItems(b.build->rsSend),
        QStringList({QStringLiteral("13700000001,(1/3)尊敬的赵一，本月账单1(待续)"),
                     QStringLiteral("13700000001,(2/3)28.50元{备注}((待续)"), QStringLiteral("13700000001,(3/3)物业)"),
                     QStringLiteral("13700000002,尊敬的，本月账单60元{备注}(物业)")})
            .join(QChar(31)));
}

TEST(CstBuildMessages, PlaceholdersSeparatorsAndFlags) {
    const QStringList row{QStringLiteral("13700000001"), QStringLiteral("赵一"), QStringLiteral("1\t2") + QChar(31)};
    // A doubled brace keeps one brace around the value.
    EXPECT_EQ(build({row}, QStringLiteral("{{客户}}"), QString()).build->rsSend[0].note, QStringLiteral("{赵一}"));
    // TAB and char 31 never reach the batch.
    EXPECT_EQ(build({row}, QStringLiteral("{金额}"), QString()).build->rsSend[0].note, QStringLiteral("12"));

    // The limit is 300 characters including the signature: 296 + 4 characters of (物业) passes,
    // while 297 + 4 is too long.
    const QString a300(300, QLatin1Char('x'));
    const QString a301(301, QLatin1Char('x'));
    EXPECT_EQ(build({row}, a300, QString()).flag, kCstNoProblem);
    EXPECT_EQ(build({row}, a301, QString()).flag, kCstTooLong);
    // Signature included in the length.
    EXPECT_EQ(build({row}, a300.left(296), QStringLiteral("(物业)")).flag, kCstNoProblem);
    EXPECT_EQ(build({row}, a300.left(297), QStringLiteral("(物业)")).flag, kCstTooLong);

    // An empty text raises flag 2 on any row, sent or not; the first problem decides.
    const QStringList emptyBad{QStringLiteral("12"), QString(), QString()};
    EXPECT_EQ(build({emptyBad, row}, QStringLiteral("{客户}")).flag, kCstEmptyText);
    Built both = build({{row[0], a301, {}}, emptyBad}, QStringLiteral("{客户}"));
    EXPECT_EQ(both.flag, kCstTooLong);
    // A too long text on a skipped row raises nothing.
    EXPECT_EQ(build({{QStringLiteral("12"), a301, {}}}, QStringLiteral("{客户}")).flag, kCstNoProblem);
}

TEST(CstBuildMessages, SameNumberTwiceLongModeAndSplitFailure) {
    const QStringList row{QStringLiteral("13700000001"), QStringLiteral("赵一"), QStringLiteral("128.50")};
    // A repeated number is not merged; both rows are sent.
    const Built twice = build({row, row}, kTemplate);
    ASSERT_EQ(twice.build->rsSend.size(), 2);
    EXPECT_EQ(twice.build->rsSend[1].subCt.size(), 3);

    int flag = 0;
    CstTableData table{kHeaders, {row}};
    const auto segs = ParseCstTemplate(kTemplate, kHeaders);
    const auto longMode = BuildCstMessages(table, segs, flag, QString(), CstSessionSplit(1, 20));
    // In mode 1 the whole note is a single part.
    EXPECT_EQ(longMode->rsSend[0].subCt, QStringList{longMode->rsSend[0].note});

    int errors = 0;
    // With a part length of 9 the build fails, returns nothing and calls the error callback once.
    EXPECT_FALSE(BuildCstMessages(table, segs, flag, QString(), CstSessionSplit(0, 9, [&] { ++errors; })));
    EXPECT_EQ(errors, 1);
}

// A build that keeps no more than a given number of parts counts the rest: the same problem
// flag, passed-over rows and part count as the whole build, the kept messages its first ones;
// a problem met only past the kept part is still found.
TEST(CstBuildMessages, PastThePartsKeptTheRestIsCountedOnly) {
    const QString ok = QStringLiteral("赵一");
    const auto row = [](int i, const QString& name) {
        return QStringList{QStringLiteral("137%1").arg(i, 8, 10, QLatin1Char('0')), name, QStringLiteral("1")};
    };
    // 赵一 + 1 + (物业) is 7 characters, one part per row, so keep 50 means 50 messages.
    const QString tmpl = QStringLiteral("{客户}{金额}");  // "(物业)" after: one part each
    const struct Case {
        const char* what;
        int rows;
        std::function<void(QList<QStringList>&)> spoil;
        qint64 keep;
    } cases[] = {
        {"all fit", 50, {}, 50},
        {"one message too many", 51, {}, 50},
        {"an empty text past the kept ones", 80,
         [](QList<QStringList>& r) {
             r[70][1].clear();
             r[70][2].clear();
         },
         50},
        {"a long text past the kept ones", 80, [&](QList<QStringList>& r) { r[75][1] = QString(300, QChar(u'长')); },
         50},
        {"bad and barred numbers past them", 80,
         [](QList<QStringList>& r) {
             r[60][0] = QStringLiteral("123");
             r[61][0] = QStringLiteral("13799999999");
         },
         50},
        {"several parts each, the limit inside a message", 40,
         [](QList<QStringList>& r) {
             // 30 characters + 1 + 4 makes 35, which splits 11 + 11 + 13, three parts per row;
             // keep 7 takes two messages (6 parts), because a third would need 9.
             for (QStringList& x : r) x[1] = QString(30, QChar(u'多'));
         },
         7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QList<QStringList> rows;
        for (int i = 0; i < k.rows; ++i) rows.append(row(i, ok));
        if (k.spoil) k.spoil(rows);
        const CstTableData table{kHeaders, rows};
        const QSet<QString> barred{QStringLiteral("13799999999")};
        const QList<CstSegment> segs = ParseCstTemplate(tmpl, kHeaders);
        int wholeFlag = 0, keptFlag = 0, turns = 0;
        // The same table is built once without a limit and once with the pace, so every count of
        // the kept build can be compared with the whole one.
        const std::optional<CstBuild> whole =
            BuildCstMessages(table, segs, wholeFlag, QStringLiteral("(物业)"), split20(), barred);
        const std::optional<CstBuild> kept = BuildCstMessages(
            table, segs, keptFlag, QStringLiteral("(物业)"), split20(), barred, CstBuildPace{k.keep, [&] { ++turns; }});
        ASSERT_TRUE(whole && kept);
        EXPECT_EQ(keptFlag, wholeFlag);
        EXPECT_EQ(kept->barredRows, whole->barredRows);
        EXPECT_EQ(kept->parts(), whole->parts());
        // Messages not kept are counted in unkeptMessages, not dropped from the totals.
        EXPECT_EQ(kept->rsSend.size() + kept->unkeptMessages, whole->rsSend.size());
        qint64 keptParts = 0;
        for (qsizetype i = 0; i < kept->rsSend.size(); ++i) {
            EXPECT_EQ(kept->rsSend[i].subCt, whole->rsSend[i].subCt);
            EXPECT_EQ(kept->SmLen[i], whole->SmLen[i]);
            keptParts += kept->rsSend[i].subCt.size();
        }
        EXPECT_LE(keptParts, k.keep);
        // Kept up to the first message that would go past the limit, none after it.
        if (kept->unkeptMessages > 0)
            EXPECT_GT(keptParts + whole->rsSend[kept->rsSend.size()].subCt.size(), k.keep);
        else
            EXPECT_EQ(kept->rsSend.size(), whole->rsSend.size());
        EXPECT_EQ(turns, 0);  // fewer rows than a turn's worth
    }

    // A turn after every so many rows.
    QList<QStringList> many;
    // Three full groups plus 5 rows give 3 turns; the extra 5 are too few for a fourth.
    for (int i = 0; i < 3 * kCstYieldEveryRows + 5; ++i) many.append(row(i, ok));
    int flag = 0, turns = 0;
    const std::optional<CstBuild> b =
        BuildCstMessages(CstTableData{kHeaders, many}, ParseCstTemplate(tmpl, kHeaders), flag, QString(), split20(), {},
                         CstBuildPace{10, [&] { ++turns; }});
    EXPECT_EQ(turns, 3);
    // With no signature each row is one part, so all rows are counted as parts while only the
    // first 10 messages are kept.
    EXPECT_EQ(b->parts(), many.size());
    EXPECT_EQ(b->rsSend.size(), 10);
}

TEST(CstStatistics, CountsEveryPartNumberUpToTheLargest) {
    const Built b = build({{QStringLiteral("13700000001"), QStringLiteral("赵一"), QStringLiteral("128.50")},
                           {QStringLiteral("13700000002"), QString(), QStringLiteral("60")}},
                          kTemplate);
    QStringList texts;
    for (const CstStatRow& r : CstStatisticsRows(ComputeCstStatistics(*b.build)))
        texts << QString::number(r.layer) + QLatin1Char(' ') + r.key + QLatin1Char(' ') + r.text;
    // From the bill rows: 2 recipients, 3 + 1 parts and the longest note at 25. The per-part-count
    // rows run from 1 up to the largest count, 3, and list 0 for the missing 2.
    EXPECT_EQ(texts, (QStringList{
                         QStringLiteral("0 K 发送统计"),
                         QStringLiteral("1 1K 本次接收者数量：2"),
                         QStringLiteral("1 2K 本次发送短信总条数：4"),
                         QStringLiteral("1 3K 本次发送短信的最大长度：25"),
                         QStringLiteral("1 4K 分段发送信息"),
                         QStringLiteral("2 01K 分1段发送的短信条数：1"),
                         QStringLiteral("2 02K 分2段发送的短信条数：0"),
                         QStringLiteral("2 03K 分3段发送的短信条数：1"),
                     }));
    const CstStatistics none = ComputeCstStatistics(CstBuild{});
    // With nothing built, only the heading and the four summary rows remain.
    EXPECT_EQ(CstStatisticsRows(none).size(), 5);
}

TEST(CstCheckReply, StatesAndAllOrNothing) {
    struct Case {
        QString reply;
        CstCheckState state;
    } cases[] = {
        {QStringLiteral("OK:0:20:67:4"), CstCheckState::Passed},
        {QStringLiteral("OK:0:70:67"), CstCheckState::OtherForm},
        {QStringLiteral("OK:x:70:67:5"), CstCheckState::OtherForm},
        {QStringLiteral("OK::70:67:5"), CstCheckState::OtherForm},
        {QStringLiteral("NO:坏词:另一个"), CstCheckState::Forbidden},
        {QStringLiteral("ERR:account"), CstCheckState::OtherForm},
        {QStringLiteral(":1"), CstCheckState::EmptyFirst},
        {QString(), CstCheckState::Error},
        {QStringLiteral("OK:1:70:99999:5"), CstCheckState::Error},
        {QStringLiteral("OK:1:70:67:abc"), CstCheckState::Error},
    };
    for (const Case& c : cases) {
        // Each case starts from a reset session with both globals at 5, so a value left unchanged
        // shows that nothing was applied.
        ResetSession();
        gWordNum = 5;
        gStock = 5;
        EXPECT_EQ(ApplyCstCheckReply(c.reply), c.state) << c.reply.toStdString();
        if (c.state == CstCheckState::Passed) {
            EXPECT_EQ(gWordNum, 20);
            EXPECT_EQ(gStock, 4);
        } else {
            // Nothing is taken from a reply that fails.
            EXPECT_EQ(gWordNum, 5) << c.reply.toStdString();
            EXPECT_EQ(gStock, 5);
        }
    }
    // A NO reply puts the forbidden word, in brackets, into gKeyWordMsg.
    ApplyCstCheckReply(QStringLiteral("NO:坏词"));
    EXPECT_EQ(gKeyWordMsg, QStringLiteral("你好，你所发的内容含有非法关键字：[坏词]，请检查后再进行发送。"));
    // The session is reset at the end so the globals this test set do not reach later tests.
    ResetSession();
}

}  // namespace
}  // namespace tavo
