// Send records written in chunks through one transaction.
#include "tests/store/StoreFixture.h"

using namespace tavo;
using tavo::test::StoreFixture;

namespace {

class RecordAppenderTest : public StoreFixture {
protected:
    // Adds record i (every third without a State or a SendDate, so the defaults apply).
    static void add(Recordset& rs, int i) {
        rs.addNew();
        rs.setValue(u"SmID", QStringLiteral("240305102030"));
        rs.setValue(u"RevCode", QString::number(13800000000LL + i));
        rs.setValue(u"UserNames", i % 2 ? QStringLiteral("张三") : QString());
        rs.setValue(u"Content", QStringLiteral("(1/2)第%1条").arg(i));
        rs.setValue(u"Note", QStringLiteral("原文"));
        if (i % 3) {
            rs.setValue(u"State", 1);
            rs.setValue(u"SendDate", QStringLiteral("2024-03-05 09:00:00"));
        }
    }
    QStringList table() {
        return column(
            "SELECT ID||'|'||SmID||'|'||RevCode||'|'||UserNames||'|'||Content||'|'||SendDate||'|'||"
            "Note||'|'||State||'|'||ifnull(Num,'-') FROM tblSendSM ORDER BY ID");
    }
};

}  // namespace

TEST_F(RecordAppenderTest, ChunksWriteWhatOneSaveWrites) {
    RecordsetPtr all = ds->GetRs("SendSm");
    for (int i = 0; i < 25; ++i) add(*all, i);
    ASSERT_TRUE(ds->DatSave("SendSm", all)) << ds->lastError().toStdString();
    const QStringList saved = table();
    ASSERT_TRUE(db().exec("DELETE FROM tblSendSM; DELETE FROM sqlite_sequence WHERE name='tblSendSM'"));

    auto app = ds->BeginAppend("SendSm");
    ASSERT_TRUE(app) << ds->lastError().toStdString();
    for (int i = 0; i < 25; ++i) {
        add(app->rows(), i);
        if (i % 10 == 9) {
            ASSERT_TRUE(app->append()) << app->error().toStdString();
            EXPECT_EQ(app->rows().recordCount(), 0);  // the chunk is let go once written
        }
    }
    ASSERT_TRUE(app->commit()) << app->error().toStdString();
    EXPECT_EQ(app->written(), 25);
    EXPECT_EQ(table(), saved);
}

TEST_F(RecordAppenderTest, NothingIsWrittenWithoutCommitOrAfterAFailure) {
    {
        auto app = ds->BeginAppend("SendSm");
        ASSERT_TRUE(app);
        add(app->rows(), 1);
        ASSERT_TRUE(app->append());
        // Other saves wait for the appender, as they do for a backup.
        RecordsetPtr other = ds->GetRs("SendSm");
        add(*other, 2);
        EXPECT_FALSE(ds->DatSave("SendSm", other));
        EXPECT_FALSE(ds->BeginAppend("SendSm"));
    }  // dropped without commit
    EXPECT_EQ(count("tblSendSM"), 0);

    auto app = ds->BeginAppend("SendSm");
    ASSERT_TRUE(app);
    add(app->rows(), 1);
    ASSERT_TRUE(app->append());
    // The table goes away inside the transaction: the next chunk cannot be written.
    ASSERT_TRUE(db().exec("ALTER TABLE tblSendSM RENAME TO tblGone"));
    add(app->rows(), 2);
    EXPECT_FALSE(app->append());
    EXPECT_FALSE(app->error().isEmpty());
    EXPECT_FALSE(app->commit());
    app.reset();
    EXPECT_EQ(count("tblSendSM"), 0);  // the rename and the first chunk were rolled back

    EXPECT_FALSE(ds->BeginAppend("CardData"));
    RecordsetPtr after = ds->GetRs("SendSm");
    add(*after, 3);
    EXPECT_TRUE(ds->DatSave("SendSm", after));
}
