// The record page's batch list: the newest n batches found by walking the date index must be
// exactly the first n rows of the full grouping, and a store made by an earlier version gains
// the index when it is opened and lists the same batches as before.

#include "tests/store/StoreFixture.h"

#include <algorithm>
#include <random>
#include <vector>

using namespace tavo;
using tavo::test::StoreFixture;

namespace {

using BatchListTest = StoreFixture;

struct Row {
    QVariant smId;  // null: a record without a batch
    QVariant date;  // null: no date
    int state;
    const char* note;
};

// Batches with ties on the date (between batches and inside one), records in states 1 and 2
// side by side, newer pending and timed records that must not count, a record without a
// batch, and batches whose dates are partly or wholly missing.
const QList<Row> kRows = {
    {"B1", "2024-03-01 10:00:00", 1, "b1-first"},
    {"B1", "2024-03-01 10:00:00", 2, "b1-second"},
    {"B1", "2024-03-01 09:00:00", 1, "b1-older"},
    {"B2", "2024-03-01 10:00:00", 2, "b2"},
    {"B3", "2024-03-02 08:00:00", 1, "b3"},
    {"B3", "2024-03-09 08:00:00", 0, "b3-pending"},
    {"B4", "2024-03-10 08:00:00", 3, "b4-timed"},
    {"B5", "2024-03-03 11:00:00", 1, "b5-old"},
    {"B5", "2024-03-03 12:00:00", 2, "b5-new"},
    {"B6", "2024-02-28 08:00:00", 2, "b6"},
    {QVariant(), "2024-03-01 10:00:00", 1, "no-batch"},
    {"B7", QVariant(), 1, "b7-first"},
    {"B7", QVariant(), 1, "b7-last"},
    {"B8", QVariant(), 1, "b8-undated"},
    {"B8", "2024-02-01 08:00:00", 2, "b8-dated"},
    {"B9", "2024-03-02 08:00:00", 2, "b9"},
    {"B9", "2024-03-02 08:00:00", 4, "b9-timed"},
};

struct Batch {
    QString smId;  // "<null>" for the record without a batch
    QString date;  // "yyyy-MM-dd hh:mm:ss", empty when none
    QString note;
    bool operator==(const Batch&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Batch& b) {
    return os << b.smId.toStdString() << " " << b.date.toStdString() << " " << b.note.toStdString();
}

QList<Batch> batches(Recordset& rs) {
    QList<Batch> out;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        const QDateTime d = rs.dateTime(u"SendDate");
        out.append({rs.isNull(u"SmID") ? QStringLiteral("<null>") : rs.text(u"SmID"),
                    d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString(), rs.text(u"Note")});
    }
    return out;
}

void insertRows(SqliteDb& db, const QList<Row>& rows) {
    for (const Row& r : rows)
        ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO tblSendSM (SmID, SendDate, State, Note, RevCode) "
                                           "VALUES (?1, ?2, ?3, ?4, '13800000000')"),
                            {r.smId, r.date, r.state, QString::fromUtf8(r.note)}))
            << db.lastError().toStdString();
}

TEST_F(BatchListTest, TheNewestBatchesAreTheFirstRowsOfTheFullGrouping) {
    insertRows(db(), kRows);
    RecordsetPtr all = ds->GetRs("SendMRec");
    ASSERT_TRUE(all) << ds->lastError().toStdString();
    // Newest first; a tie on the latest date goes to the greater batch, the record without a
    // batch last; the Note is that of the batch's first record of its latest date (of its
    // last record when none has a date).
    const QList<Batch> expected = {
        {"B5", "2024-03-03 12:00:00", "b5-new"},
        {"B9", "2024-03-02 08:00:00", "b9"},
        {"B3", "2024-03-02 08:00:00", "b3"},
        {"B2", "2024-03-01 10:00:00", "b2"},
        {"B1", "2024-03-01 10:00:00", "b1-first"},
        {"<null>", "2024-03-01 10:00:00", "no-batch"},
        {"B6", "2024-02-28 08:00:00", "b6"},
        {"B8", "2024-02-01 08:00:00", "b8-dated"},
        {"B7", "", "b7-last"},
    };
    ASSERT_EQ(batches(*all), expected);

    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 1000}) {
        SCOPED_TRACE(n);
        RecordsetPtr newest = ds->GetRs("SendMRec", QString::number(n));
        ASSERT_TRUE(newest) << ds->lastError().toStdString();
        EXPECT_EQ(batches(*newest), expected.mid(0, n));
        EXPECT_EQ(newest->fieldNames(), all->fieldNames());
        for (int f = 0; f < newest->fieldCount(); ++f) EXPECT_EQ(newest->field(f).type, all->field(f).type);
    }
}

TEST_F(BatchListTest, TheNewestBatchesMatchTheGroupingOnMixedStores) {
    // Stores of many shapes: big and small batches, a batch's records over several dates,
    // dates shared by many batches, records without a batch or a date, and pending and timed
    // records as the newest of a date or of a whole batch.
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        ASSERT_TRUE(db().exec("DELETE FROM tblSendSM"));
        std::mt19937 random(seed);
        const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        QList<Row> rows;
        std::vector<QByteArray> notes;
        notes.reserve(2000);  // the rows point into these
        const int batchCount = 2 + pick(30);
        for (int b = 0; b < batchCount; ++b) {
            const int size = 1 + pick(seed % 2 ? 4 : 60);
            const int firstDay = pick(6);
            for (int r = 0; r < size; ++r) {
                notes.push_back(QByteArray("n") + QByteArray::number(b) + '-' + QByteArray::number(r));
                const bool noBatch = pick(12) == 0;
                const bool undated = pick(10) == 0;
                const int day = firstDay + pick(3);
                const QVariant date = undated ? QVariant()
                                              : QVariant(QStringLiteral("2024-03-%1 %2:00:00")
                                                             .arg(1 + day, 2, 10, QLatin1Char('0'))
                                                             .arg(8 + pick(2), 2, 10, QLatin1Char('0')));
                const int state = pick(5) == 0 ? (pick(2) ? 0 : 3 + pick(3)) : 1 + pick(2);
                rows.append({noBatch ? QVariant() : QVariant(QStringLiteral("S%1").arg(b, 3, 10, QLatin1Char('0'))),
                             date, state, notes.back().constData()});
            }
        }
        // Written in an order that is not the order of the batches.
        std::shuffle(rows.begin(), rows.end(), random);
        ASSERT_TRUE(db().begin());
        insertRows(db(), rows);
        ASSERT_TRUE(db().commit());
        RecordsetPtr all = ds->GetRs("SendMRec");
        ASSERT_TRUE(all) << ds->lastError().toStdString();
        const QList<Batch> expected = batches(*all);
        for (int n : {1, 2, 3, 7, 15, int(expected.size()), int(expected.size()) + 1}) {
            SCOPED_TRACE(n);
            RecordsetPtr newest = ds->GetRs("SendMRec", QString::number(n));
            ASSERT_TRUE(newest) << ds->lastError().toStdString();
            EXPECT_EQ(batches(*newest), expected.mid(0, n));
        }
    }
}

TEST_F(BatchListTest, ACountThatIsNotAWholeNumberIsRefused) {
    insertRows(db(), kRows);
    for (const char* bad : {"", "-1", "15; DROP TABLE tblSendSM", "1.5", "abc"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ds->GetRs("SendMRec", QString::fromLatin1(bad)));
    }
    EXPECT_EQ(count("tblSendSM"), kRows.size());
}

TEST_F(BatchListTest, AStoreMadeBeforeTheDateIndexGainsItAndListsTheSameBatches) {
    // A store of the earlier layout: no date index, layout version 1, filled with batches.
    const QString old = dir.filePath(QStringLiteral("old.mdb"));
    ASSERT_TRUE(CreateStore(old));
    QList<QStringList> before;
    {
        SqliteDb raw;
        ASSERT_TRUE(raw.open(old));
        ASSERT_TRUE(raw.exec("DROP INDEX ixSendSMSendDate; PRAGMA user_version = 1;"));
        QList<Row> rows;
        for (int b = 0; b < 40; ++b) {
            const QString smId = QStringLiteral("2403%1").arg(b % 23, 8, 10, QLatin1Char('0'));
            const QString date = QStringLiteral("2024-03-%1 10:00:00").arg(1 + b % 17, 2, 10, QLatin1Char('0'));
            for (int part = 0; part < 3; ++part) rows.append({smId, date, 1 + (b + part) % 2, "批次"});
        }
        insertRows(raw, rows);
        // The lists as the earlier version made them: the whole table grouped.
        for (const char* limit : {"", " LIMIT 15"}) {
            QStringList list;
            SqliteStatement st(raw, QStringLiteral("SELECT SmID, MAX(SendDate), Note FROM tblSendSM WHERE State IN "
                                                   "(1, 2) GROUP BY SmID ORDER BY MAX(SendDate) DESC, SmID DESC") +
                                        QLatin1String(limit));
            while (st.step()) list.append(st.text(0) + QLatin1Char(' ') + st.text(1) + QLatin1Char(' ') + st.text(2));
            before.append(list);
        }
        ASSERT_EQ(before[1].size(), 15);
    }

    DataSets opened;
    ASSERT_TRUE(opened.DatInit(DataSets::ConnectionString(old)));
    ASSERT_TRUE(opened.DatQefInit(DataSets::ConnectionString(old))) << opened.lastError().toStdString();
    SqliteDb& store = *DataSets::processStore();
    EXPECT_EQ(store.scalar("SELECT count(*) FROM sqlite_schema WHERE type='index' AND name='ixSendSMSendDate'").toInt(),
              1);
    EXPECT_EQ(store.scalar("PRAGMA user_version").toInt(), kStoreSchemaVersion);
    int k = 0;
    for (const QString& param : {QString(), QStringLiteral("15")}) {
        RecordsetPtr rs = opened.GetRs("SendMRec", param);
        ASSERT_TRUE(rs) << opened.lastError().toStdString();
        QStringList list;
        for (const Batch& b : batches(*rs)) list.append(b.smId + QLatin1Char(' ') + b.date + QLatin1Char(' ') + b.note);
        EXPECT_EQ(list, before[k++]);
    }
}

TEST_F(BatchListTest, AFreshStoreHasTheCurrentLayoutAndOpensUnchanged) {
    EXPECT_EQ(scalar("PRAGMA user_version").toInt(), kStoreSchemaVersion);
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_schema WHERE name='ixSendSMSendDate'").toInt(), 1);
}

}  // namespace
