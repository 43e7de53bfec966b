// The record query of the store: a narrow date range is found on the date index, a wide one by
// a pass over the table; both must give exactly the rows of the plain query, in ID order. The
// read comes in bounded chunks with a progress call after each, and no statement open then.

#include "tests/store/StoreFixture.h"
#include "tests/support/SqliteTestAccess.h"

#include <sqlite3.h>

#include <random>

using namespace tavo;
using tavo::test::StoreFixture;

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

class SentRecordQueryTest : public StoreFixture {
protected:
    // Each record's fields as texts, in the order read.
    static QStringList rowsOf(Recordset& rs) {
        QStringList out;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            QStringList fields;
            for (int f = 0; f < rs.fieldCount(); ++f) {
                const QVariant v = rs.value(f);
                fields.append(rs.isNull(f)                         ? QStringLiteral("<null>")
                              : v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(kDateFormat)
                                                                   : v.toString());
            }
            out.append(fields.join(QLatin1Char('|')));
        }
        return out;
    }

    // The plain query the store's answer must equal (its IDs only, or every field).
    QStringList expected(const DataSets::SentRecordQuery& q, bool idsOnly = false) {
        QString sql =
            QStringLiteral("SELECT %1 FROM tblSendSM WHERE")
                .arg(idsOnly ? QStringLiteral("ID")
                             : QStringLiteral("ID, SmID, RevCode, UserNames, Content, SendDate, Note, State, Num")) +
            QStringLiteral(" SendDate >= ?1 AND SendDate < ?2 AND State IN (1, 2)");
        if (q.state == 1 || q.state == 2) sql += QStringLiteral(" AND State = ?3");
        if (!q.name.isEmpty()) sql += QStringLiteral(" AND instr(lower(UserNames), lower(?4)) > 0");
        if (!q.number.isEmpty()) sql += QStringLiteral(" AND instr(RevCode, ?5) > 0");
        sql += QStringLiteral(" ORDER BY ID");
        SqliteStatement st(db(), sql);
        st.bindAll({q.begin.toString(Qt::ISODate) + QStringLiteral(" 00:00:00"),
                    q.end.addDays(1).toString(Qt::ISODate) + QStringLiteral(" 00:00:00"), q.state, q.name, q.number});
        QStringList out;
        while (st.step()) {
            QStringList fields;
            for (int c = 0; c < st.columnCount(); ++c)
                fields.append(st.isNull(c) ? QStringLiteral("<null>") : st.value(c).toString());
            out.append(fields.join(QLatin1Char('|')));
        }
        EXPECT_TRUE(st.ok()) << st.error().toStdString();
        return out;
    }

    // Equal lists, or where they part.
    static void expectSame(const QStringList& got, const QStringList& want) {
        EXPECT_EQ(got.size(), want.size());
        for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
            if (got[i] != want[i]) {
                ADD_FAILURE() << "row " << i << ": " << got[i].toStdString() << " instead of " << want[i].toStdString();
                return;
            }
    }

    void insertMany(int count, const std::function<QVariantList(int)>& row) {
        ASSERT_TRUE(db().begin());
        SqliteStatement st(db(),
                           "INSERT INTO tblSendSM (SmID, RevCode, UserNames, SendDate, State, Note, Num) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        for (int i = 0; i < count; ++i) {
            st.reset();
            st.bindAll(row(i));
            st.step();
            ASSERT_TRUE(st.ok()) << st.error().toStdString();
        }
        ASSERT_TRUE(db().commit());
    }

    // No statement of the store's connection is in the middle of its steps.
    bool noStatementRunning() {
        sqlite3* h = SqliteTestAccess::connection(db());
        for (sqlite3_stmt* st = sqlite3_next_stmt(h, nullptr); st; st = sqlite3_next_stmt(h, st))
            if (sqlite3_stmt_busy(st)) return false;
        return true;
    }
};

TEST_F(SentRecordQueryTest, EveryRangeAndFilterGivesTheRowsOfThePlainQuery) {
    // Thirty days of records, not written in date order: ties on the date, records without a
    // date or a batch, every state, names in both cases, a few numbers (0 beside none), notes
    // empty beside none.
    std::mt19937 random(7);
    insertMany(900, [&random](int i) {
        const int day = int(random() % 30);
        const bool undated = random() % 40 == 0;
        const QString date = QStringLiteral("2024-04-%1 %2:%3:00")
                                 .arg(1 + day, 2, 10, QLatin1Char('0'))
                                 .arg(int(random() % 3) * 11, 2, 10, QLatin1Char('0'))
                                 .arg(int(random() % 2) * 59, 2, 10, QLatin1Char('0'));
        const int state = random() % 8 == 0 ? int(random() % 6) : 1 + int(random() % 2);
        return QVariantList{random() % 20 == 0 ? QVariant() : QVariant(QStringLiteral("B%1").arg(day)),
                            QStringLiteral("1390000%1").arg(int(random() % 40), 4, 10, QLatin1Char('0')),
                            QStringList{QStringLiteral("Abby"), QStringLiteral("aBel"), QStringLiteral("Carl"),
                                        QString()}[int(random() % 4)],
                            undated ? QVariant() : QVariant(date),
                            state,
                            i % 9 == 0   ? QVariant()
                            : i % 9 == 1 ? QVariant(QStringLiteral(""))  // empty, not null
                                         : QVariant(QStringLiteral("note %1").arg(i)),
                            random() % 3 == 0 ? QVariant() : QVariant(int(random() % 5))};
    });
    const qint64 span = scalar("SELECT max(ID) - min(ID) + 1 FROM tblSendSM").toLongLong();

    struct Range {
        QDate begin, end;
        bool wide;  // more than a fifth of the records: the pass over the table
    };
    const QList<Range> ranges = {
        {QDate(2024, 4, 7), QDate(2024, 4, 7), false},   // one day
        {QDate(2024, 4, 1), QDate(2024, 4, 3), false},   // the first days, from the begin midnight
        {QDate(2024, 4, 28), QDate(2024, 5, 9), false},  // past the last record
        {QDate(2024, 4, 1), QDate(2024, 4, 30), true},   // everything dated
        {QDate(2024, 3, 1), QDate(2024, 4, 20), true},  {QDate(2023, 1, 1), QDate(2023, 12, 31), false},  // nothing
    };
    for (const Range& range : ranges) {
        for (const int state : {0, 1, 2}) {
            for (const QString& name : {QString(), QStringLiteral("ab")}) {
                for (const QString& number : {QString(), QStringLiteral("00001")}) {
                    DataSets::SentRecordQuery q;
                    q.begin = range.begin;
                    q.end = range.end;
                    q.state = state;
                    q.name = name;
                    q.number = number;
                    qint64 total = -1;
                    q.progress = [&total](qint64, qint64 all) { total = all; };
                    SCOPED_TRACE(QStringLiteral("%1..%2 state %3 name %4 number %5")
                                     .arg(range.begin.toString(Qt::ISODate), range.end.toString(Qt::ISODate))
                                     .arg(state)
                                     .arg(name, number)
                                     .toStdString());
                    RecordsetPtr rs = ds->QuerySentRecords(q);
                    ASSERT_TRUE(rs) << ds->lastError().toStdString();
                    expectSame(rowsOf(*rs), expected(q));
                    // The pass over the table visits the whole span of IDs; the index plan only
                    // the records of the range.
                    if (range.wide)
                        EXPECT_EQ(total, span);
                    else
                        EXPECT_LT(total, span / DataSets::kQueryIndexShare + 1);
                }
            }
        }
    }
}

TEST_F(SentRecordQueryTest, ProgressComesAfterEveryChunkWithNoStatementRunning) {
    constexpr qint64 chunk = DataSets::kQueryChunkRows;
    // Enough records that a range below the index's share still takes more than a chunk: one
    // day of 1,000 records after another.
    const int records = 110000;
    insertMany(records, [](int i) {
        return QVariantList{QStringLiteral("B%1").arg(i / 500),
                            QStringLiteral("13900000001"),
                            QStringLiteral("Abby"),
                            QDateTime(QDate(2024, 1, 1).addDays(i / 1000), QTime(9, 0))
                                .toString(Qt::ISODate)
                                .replace(QLatin1Char('T'), QLatin1Char(' ')),
                            1 + i % 2,
                            QStringLiteral("n"),
                            1};
    });
    const int days = (records + 999) / 1000;
    struct Case {
        const char* what;
        QDate begin, end;
        QString name;
    };
    const QList<Case> cases = {
        {"every record", QDate(2024, 1, 1), QDate(2024, 1, 1).addDays(days), {}},
        {"no record matches the name: work without rows", QDate(2024, 1, 1), QDate(2024, 1, 1).addDays(days),
         QStringLiteral("nobody")},
        {"twenty days of 110, on the index", QDate(2024, 1, 4), QDate(2024, 1, 23), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataSets::SentRecordQuery q;
        q.begin = c.begin;
        q.end = c.end;
        q.name = c.name;
        QList<qint64> done;
        qint64 total = 0;
        bool quiet = true;
        q.progress = [&](qint64 d, qint64 all) {
            done.append(d);
            total = all;
            quiet = quiet && noStatementRunning();
            // The store is free for others meanwhile.
            EXPECT_TRUE(db().exec("UPDATE tblOpt SET Content = Content WHERE ID = 1"));
        };
        RecordsetPtr rs = ds->QuerySentRecords(q);
        ASSERT_TRUE(rs) << ds->lastError().toStdString();
        expectSame(texts(*rs, u"ID"), expected(q, true));
        EXPECT_TRUE(quiet);
        ASSERT_FALSE(done.isEmpty());
        EXPECT_GT(total, chunk);
        EXPECT_EQ(done.last(), total);
        // The calls of the look come before any record is read; after them no stretch of the
        // read visits more than a chunk of records between two calls.
        const qsizetype looked = done.lastIndexOf(0);
        ASSERT_GE(looked, 0);
        for (qsizetype k = looked + 1; k < done.size(); ++k) {
            EXPECT_GT(done[k], done[k - 1]);
            EXPECT_LE(done[k] - done[k - 1], chunk);
        }
    }
}

// With no time to spare between two calls, the look at the range calls after each piece and the
// read after each few rows, whether the range is read on the index or by a pass over the table,
// and every stretch still gives the rows of the plain query: the calls are counted, not timed.
TEST_F(SentRecordQueryTest, AStretchWhoseTimeIsUpEndsAtTheNextFewRows) {
    // Sixty days of 1,000 records each, written in turn: a day's records lie apart, so a narrow
    // range is looked up by ID.
    const int records = 60000;
    insertMany(records, [](int i) {
        return QVariantList{QStringLiteral("B%1").arg(i / 500),
                            QStringLiteral("13900000001"),
                            QStringLiteral("Abby"),
                            QDateTime(QDate(2024, 1, 1).addDays(i % 60), QTime(9, 0))
                                .toString(Qt::ISODate)
                                .replace(QLatin1Char('T'), QLatin1Char(' ')),
                            1 + i % 2,
                            QStringLiteral("n"),
                            1};
    });
    struct Case {
        const char* what;
        QDate begin, end;
        qint64 rows;
    };
    // Eight days on the index, looked at in pieces of 1, 2, 4 and 1 days (a piece that gave few
    // IDs is followed by a longer one), then looked up; and the whole table, whose look stops
    // at a fifth of it (pieces of 1, 2, 4 and 8 days), then the pass over the table.
    const QList<Case> cases = {
        {"eight days, on the index", QDate(2024, 1, 3), QDate(2024, 1, 10), 8000},
        {"every record, a pass over the table", QDate(2024, 1, 1), QDate(2024, 3, 31), records},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataSets::SentRecordQuery q;
        q.begin = c.begin;
        q.end = c.end;
        q.stretchMs = 0;
        qint64 looks = 0, reads = 0;
        bool quiet = true;
        q.progress = [&](qint64 d, qint64) {
            ++(d == 0 ? looks : reads);
            quiet = quiet && noStatementRunning();
        };
        RecordsetPtr rs = ds->QuerySentRecords(q);
        ASSERT_TRUE(rs) << ds->lastError().toStdString();
        EXPECT_EQ(rs->recordCount(), c.rows);
        expectSame(texts(*rs, u"ID"), expected(q, true));
        EXPECT_TRUE(quiet);
        // A call after every piece of the look but the last, and the one once it is over.
        EXPECT_EQ(looks, 4);
        // Far more calls than the chunks alone would make.
        EXPECT_GT(reads, 8 * (c.rows / DataSets::kQueryChunkRows + 1));
    }
}

// Records written as they are sent: a narrow range's IDs lie side by side, with a few records
// of other days among them, and the range is read by one pass over the span of its IDs, each
// row checked against the filter; its rows are still the plain query's.
TEST_F(SentRecordQueryTest, ARangeWhoseRecordsLieTogetherIsReadOverTheirSpan) {
    // Thirty days of 400 records in date order; every ninth record is dated a year before.
    const int records = 12000;
    insertMany(records, [](int i) {
        const QDate day = i % 9 == 4 ? QDate(2023, 3, 1) : QDate(2024, 4, 1).addDays(i / 400);
        return QVariantList{
            QStringLiteral("B%1").arg(i / 100),
            QStringLiteral("1390000%1").arg(i % 50, 4, 10, QLatin1Char('0')),
            i % 3 ? QStringLiteral("Abby") : QStringLiteral("Carl"),
            QDateTime(day, QTime(8 + i % 10, 0)).toString(Qt::ISODate).replace(QLatin1Char('T'), QLatin1Char(' ')),
            1 + i % 2,
            QStringLiteral("n%1").arg(i),
            1};
    });
    const qint64 tableSpan = scalar("SELECT max(ID) - min(ID) + 1 FROM tblSendSM").toLongLong();
    struct Case {
        const char* what;
        QDate begin, end;
        QString name;
    };
    const QList<Case> cases = {
        {"one day", QDate(2024, 4, 10), QDate(2024, 4, 10), {}},
        {"three days, the ones named Carl", QDate(2024, 4, 3), QDate(2024, 4, 5), QStringLiteral("carl")},
        {"the last day and past it", QDate(2024, 4, 30), QDate(2024, 5, 9), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataSets::SentRecordQuery q;
        q.begin = c.begin;
        q.end = c.end;
        q.name = c.name;
        qint64 total = -1;
        q.progress = [&total](qint64, qint64 all) { total = all; };
        RecordsetPtr rs = ds->QuerySentRecords(q);
        ASSERT_TRUE(rs) << ds->lastError().toStdString();
        expectSame(rowsOf(*rs), expected(q));
        // The read went over the span of the range's IDs: the day's 400 records and the others
        // written among them, far less than the table.
        const qint64 span = scalar(QStringLiteral("SELECT max(ID) - min(ID) + 1 FROM tblSendSM WHERE SendDate >= '%1' "
                                                  "AND SendDate < '%2' AND State IN (1, 2)")
                                       .arg(c.begin.toString(Qt::ISODate), c.end.addDays(1).toString(Qt::ISODate)))
                                .toLongLong();
        EXPECT_EQ(total, span);
        EXPECT_LT(total, tableSpan / DataSets::kQueryIndexShare);
    }
}

// A record's texts are kept as the store's bytes and decoded when asked for: every way of
// asking (the cursor, the list's random access, a value, a filter, a find, a save of the row)
// gives the text a decoding as the row is read gives, for texts that are not UTF-8 too (GBK
// bytes, cut or ill-formed sequences become U+FFFD).
TEST_F(SentRecordQueryTest, TextsReadAsBytesGiveTheDecodedTextEveryWay) {
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const QByteArray chinese =
        QByteArray("\xE5\xB0\x8A\xE6\x95\xAC\xE7\x9A\x84\xE5\xAE\xA2\xE6\x88\xB7");  // 尊敬的客户
    const QList<Case> cases = {
        {"ascii", "13900001111"},
        {"utf-8", chinese},
        {"gbk", "\xD6\xD0\xCE\xC4\xB6\xCC\xD0\xC5"},  // 中文短信 in GBK
        {"gbk after ascii", QByteArray("abc\xD6\xD0")},
        {"cut at the end", QByteArray("ab\xE4\xB8")},
        {"lone continuation", QByteArray("\x80x\xBF")},
        {"overlong", QByteArray("\xC0\xAF\xE0\x80\xAF")},
        {"encoded surrogate", QByteArray("\xED\xA0\x80z")},
        {"four bytes", QByteArray("\xF0\x9F\x98\x80!")},
        {"zero byte", QByteArray("a\0b", 3)},
        {"empty", QByteArray("")},
        {"long", chinese.repeated(300) + "\xFF"},  // past the arena's slot for short texts
        {"long ascii then gbk", QByteArray(4095, 'x') + "\xD6"},
    };
    sqlite3* h = SqliteTestAccess::connection(db());
    ASSERT_TRUE(h);
    sqlite3_stmt* ins = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h,
                                 "INSERT INTO tblSendSM (SmID, RevCode, UserNames, Content, SendDate, State) "
                                 "VALUES ('B1', ?1, ?2, ?2, '2024-04-02 10:00:00', 1)",
                                 -1, &ins, nullptr),
              SQLITE_OK);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QByteArray number = QByteArray::number(13900000000LL + i);
        sqlite3_bind_text(ins, 1, number.constData(), int(number.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, cases[i].bytes.constData(), int(cases[i].bytes.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE) << sqlite3_errmsg(h);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);

    DataSets::SentRecordQuery q;
    q.begin = q.end = QDate(2024, 4, 2);
    RecordsetPtr rs = ds->QuerySentRecords(q);
    ASSERT_TRUE(rs) << ds->lastError().toStdString();
    ASSERT_EQ(rs->recordCount(), cases.size());
    const int content = rs->fieldIndex(u"Content");
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QString want = QString::fromUtf8(cases[i].bytes);
        if (cases[i].bytes.contains('\xD6')) {
            EXPECT_TRUE(want.contains(QChar(0xFFFD)));
        }
        rs->setAbsolutePosition(i + 1);
        EXPECT_FALSE(rs->isNull(content));
        EXPECT_EQ(rs->text(content), want);
        EXPECT_EQ(rs->value(u"UserNames").toString(), want);
        EXPECT_EQ(rs->textAt(i, content), want);
        EXPECT_EQ(rs->valueAt(i, content).toString(), want);
        // A filter compares the decoded text; a find by equality goes through the hash index.
        rs->setFilter(Predicate::equal(QStringLiteral("Content"), want));
        EXPECT_EQ(rs->recordCount(), 1);
        if (!want.isEmpty()) {
            rs->setFilter(Predicate::contains(QStringLiteral("UserNames"), want));
            EXPECT_GE(rs->recordCount(), 1);
            EXPECT_EQ(rs->text(u"RevCode"), QString::number(13900000000LL + i));
        }
        rs->clearFilter();
        ASSERT_TRUE(rs->findFirst(Predicate::equal(QStringLiteral("UserNames"), want)));
        EXPECT_EQ(rs->absolutePosition(), i + 1);
    }

    // A row saved after an edit of another field writes its texts as they read.
    RecordsetPtr sent = ds->GetRs(QStringLiteral("SendSm"), QStringLiteral("1"));
    ASSERT_TRUE(sent);
    for (sent->moveFirst(); !sent->eof(); sent->moveNext()) ASSERT_TRUE(sent->setValue(u"State", 2));
    ASSERT_TRUE(ds->DatSave(QStringLiteral("SendSm"), sent)) << ds->lastError().toStdString();
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(scalar("SELECT Content FROM tblSendSM WHERE RevCode = ?1 AND State = 2",
                         {QString::number(13900000000LL + i)})
                      .toString(),
                  QString::fromUtf8(cases[i].bytes));
    }
}

}  // namespace
