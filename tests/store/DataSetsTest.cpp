/*
 * Tests the DataSets facade set by set: GetRs(name, param) loads a named recordset and
 * DatSave(name, set, extra) writes its pending rows back. Results are checked straight on the
 * tables through the fixture's db() and helpers. Send records are seeded through addSends with one
 * row per state, so each listing and delete can be traced by state. Other tests cover defaults the
 * store fills in, rollback of a failed save, refused names and extras, and one process-wide store
 * shared by several instances. The rest cover a transaction held elsewhere, a store file replaced
 * on disk, and text holding byte-order marks.
 */
#include "tests/store/StoreFixture.h"

using namespace tavo;
using tavo::test::StoreFixture;

namespace {

using DataSetsTest = StoreFixture;

// One send row; the number has a default, so most rows share it.
struct Send {
    int state;
    const char* smId;
    const char* date;
    const char* number = "13800000000";
};

// Appends send records through the dataset, as the send paths do.
void addSends(DataSets& ds, const QList<Send>& sends) {
    RecordsetPtr rs = ds.GetRs("SendSm");
    ASSERT_TRUE(rs);
    for (const Send& s : sends) {
        rs->addNew();
        rs->setValue(u"State", s.state);
        rs->setValue(u"SmID", s.smId);
        rs->setValue(u"SendDate", s.date);
        rs->setValue(u"RevCode", s.number);
        rs->setValue(u"Content", QStringLiteral("内容%1").arg(s.smId));
        rs->setValue(u"Note", QStringLiteral("批次%1").arg(s.smId));
    }
    // One save for the whole list; an ASSERT failing here ends only this void helper, not the
    // calling test.
    ASSERT_TRUE(ds.DatSave("SendSm", *rs)) << ds.lastError().toStdString();
}

// One row for each state from 0 to 5; the rows in states 1 and 2 share a SmID and form one batch.
const QList<Send> kEveryState = {
    {0, "240101080000", "2024-01-01 08:00:00"}, {1, "240101090000", "2024-01-01 09:00:00"},
    {2, "240101090000", "2024-01-01 09:00:00"}, {3, "240102080000", "2024-01-02 08:00:00"},
    {4, "240102090000", "2024-01-02 09:00:00"}, {5, "240102100000", "2024-01-02 10:00:00"},
};

}  // namespace

TEST_F(DataSetsTest, GetRsGivesEachDatasetOfAFreshStore) {
    struct Case {
        const char* name;
        QString param;
        qsizetype rows;
        QStringList firstFields;
    };
    // Each case gives a set name, its parameter, the row count of a fresh store and the leading
    // field names in order.
    const QList<Case> cases = {
        {"SysOpt", {}, 9, {"ID", "Title", "Content"}},
        {"Login", {}, 0, {"ID", "Name", "Psw", "LB", "Note"}},
        {"vote", {}, 7, {"ID", "VtType", "Title", "Content"}},
        {"CardData",
         {},
         0,
         {"ID", "Name", "CellPhone", "Sex", "Birthday", "City", "Company", "Duty", "IDCard", "State", "Note", "Title"}},
        {"CardData", "1", 0, {"ID", "Name", "CellPhone"}},
        {"CardData", "0", 0, {"ID", "Name", "CellPhone"}},
        {"CataLog", {}, 3, {"ID", "GpID", "Name"}},
        {"CMIdx", {}, 0, {"ID", "GID", "CellPhone"}},
        {"DtML", {}, 0, {"ID", "LBID", "Name"}},
        {"DtData", {}, 0, {"ID", "LBID", "Content", "Note"}},
        {"VwCmCd", "tblCdDat", 12, {"ID", "fldName", "fldType", "vwName", "isHide", "vwWidth", "vwIco", "tblName"}},
        {"VwCmCd", "tblDiction", 4, {"ID", "fldName"}},
        {"VwCmCst", {}, 11, {"ID", "fldType", "fldName", "vwName", "isHide", "vwWidth", "tblName", "Note"}},
        {"TaskPlan", {}, 0, {"ID", "PlanDate", "Content", "State", "UpdateDate"}},
        {"SendSm", {}, 0, {"ID", "SmID", "RevCode", "UserNames", "Content", "SendDate", "Note", "State", "Num"}},
        {"SendSm", "1,2", 0, {"ID", "SmID"}},
        {"SendList", "3,4,5", 0, {"ID", "SmID"}},
        {"SendMRec", {}, 0, {"SmID", "SendDate", "Note"}},
        {"SendSRec", "240101090000", 0, {"ID", "SmID", "State", "SendDate", "Name", "RevCode", "Content"}},
        {"RevSms", {}, 0, {"ID", "SendCode", "Content", "RevDate"}},
    };
    for (const Case& c : cases) {
        RecordsetPtr rs = ds->GetRs(c.name, c.param);
        ASSERT_TRUE(rs) << c.name << " " << c.param.toStdString() << ": " << ds->lastError().toStdString();
        EXPECT_EQ(rs->recordCount(), c.rows) << c.name;
        // Only the first fields are compared, so custom fields after them do not matter.
        EXPECT_EQ(rs->fieldNames().mid(0, c.firstFields.size()), c.firstFields) << c.name;
    }

    // No set: unknown names, save-only names, and parameters that are not what the set takes.
    const QList<QPair<QString, QString>> refused = {
        {"Nope", {}},
        {"CdIn", {}},
        {"SendRec", {}},
        {"RevRec", {}},
        {"SendSm", "1 OR 1=1"},
        {"SendSm", "1,"},
        {"SendSm", "-1"},
        {"CardData", "1; DROP TABLE tblCdDat"},
        {"CardData", "' Or ''='"},
        {"CardData", ""},
    };
    for (const auto& [name, param] : refused)
        EXPECT_FALSE(ds->GetRs(name, param)) << name.toStdString() << param.toStdString();
    EXPECT_EQ(count("tblCdDat"), 0);  // still there

    // Field types come from the schema.
    RecordsetPtr cards = ds->GetRs("CardData");
    // Type and size come from the set's field descriptions; IDCard, for one, is 18 long.
    EXPECT_EQ(cards->field(cards->fieldIndex(u"Birthday")).type, FieldType::DateTime);
    EXPECT_EQ(cards->field(cards->fieldIndex(u"State")).type, FieldType::Integer);
    EXPECT_EQ(cards->field(cards->fieldIndex(u"IDCard")).size, 18);
    RecordsetPtr defs = ds->GetRs("VwCmCd", "tblCdDat");
    EXPECT_EQ(defs->field(defs->fieldIndex(u"isHide")).type, FieldType::Boolean);
}

TEST_F(DataSetsTest, OptionRowsCarryTheirDefaults) {
    RecordsetPtr rs = ds->GetRs("SysOpt");
    QStringList rows;
    // Each row reads as Title=Content, in the set's order.
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) rows.append(rs->text(u"Title") + "=" + rs->text(u"Content"));
    EXPECT_EQ(rows, (QStringList{"BtdAuto=0", "Server=https://sms.example.net/SMSService", "HisBak=0", "HisSave=30",
                                 "RevSpace=60", "BtdSend=09:00:00", "BtdContent=", "SmIsb=", "InTil=0"}));
    ASSERT_TRUE(rs->findFirst(Predicate::equal("Title", "SmIsb")));
    rs->setValue(u"Content", QStringLiteral("【签名】"));
    ASSERT_TRUE(ds->DatSave("SysOpt", rs));
    // The option is written to tblOpt under its title.
    EXPECT_EQ(scalar("SELECT Content FROM tblOpt WHERE Title='SmIsb'").toString(), QStringLiteral("【签名】"));
}

TEST_F(DataSetsTest, SendSmListsStatesAndAppendsWithDefaults) {
    addSends(*ds, kEveryState);
    struct Case {
        QString param;
        QStringList states;
    };
    // A parameter is a comma list of states; spaces around items are accepted, and only rows in
    // the listed states come back.
    const QList<Case> cases = {
        {"0", {"0"}},
        {"3,4,5", {"3", "4", "5"}},
        {"0,3,4,5", {"0", "3", "4", "5"}},
        {"1,2", {"1", "2"}},
        {" 1, 2 ,3,4,5", {"1", "2", "3", "4", "5"}},
    };
    for (const Case& c : cases) {
        RecordsetPtr rs = ds->GetRs("SendSm", c.param);
        ASSERT_TRUE(rs);
        EXPECT_EQ(texts(*rs, u"State"), c.states) << c.param.toStdString();
    }

    // A row saved without State and SendDate is a pending row sent "now" (the store's
    // clock, to the second); a State written as text is stored as a number.
    RecordsetPtr rs = ds->GetRs("SendSm");
    rs->addNew();
    rs->setValue(u"RevCode", "13900000000");
    rs->setValue(u"Content", "默认");
    rs->addNew();
    rs->setValue(u"RevCode", "13900000001");
    // setValue accepts text that converts to the integer field and returns true.
    EXPECT_TRUE(rs->setValue(u"State", QStringLiteral("1")));
    ASSERT_TRUE(ds->DatSave("SendSm", rs));
    EXPECT_EQ(scalar("SELECT State FROM tblSendSM WHERE RevCode='13900000000'").toLongLong(), 0);
    EXPECT_EQ(scalar("SELECT SendDate FROM tblSendSM WHERE RevCode='13900000000'").toString(),
              QStringLiteral("2024-03-05 10:20:30"));
    EXPECT_EQ(scalar("SELECT typeof(State) || State FROM tblSendSM WHERE RevCode='13900000001'").toString(),
              QStringLiteral("integer1"));
    // The set handed back stands on the last row added, with its ID and defaults filled.
    EXPECT_EQ(rs->text(u"RevCode"), QStringLiteral("13900000001"));
    // The last row added has the highest ID in the table.
    EXPECT_EQ(rs->integer(u"ID"), scalar("SELECT max(ID) FROM tblSendSM").toLongLong());
    // movePrevious reaches the first added row, which got State 0 and the clock's time; after the
    // save it reads Unchanged.
    rs->movePrevious();
    EXPECT_EQ(rs->integer(u"State"), 0);
    EXPECT_EQ(rs->dateTime(u"SendDate"), QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));
    EXPECT_EQ(rs->rowState(), RowState::Unchanged);
}

TEST_F(DataSetsTest, SendSmExtrasAndThePurgeDeleteTheirStatesOnly) {
    struct Case {
        const char* what;
        QString loaded;  // the page set handed to the save
        QString extra;   // empty: the named purge instead
        QStringList left;
        qsizetype pageRowsLeft;
    };
    // Df deletes state 0, Ds deletes states 3 and 5, All deletes everything and the purge deletes
    // states 1 and 2; pageRowsLeft counts what the loaded page keeps, such as the one state-4 row
    // after Ds.
    const QList<Case> cases = {
        {"Df clears the pending rows", "0", "Df", {"1", "2", "3", "4", "5"}, 0},
        {"Ds keeps the timed rows the service accepted", "3,4,5", "Ds", {"0", "1", "2", "4"}, 1},
        {"All deletes every record", "1,2", "All", {}, 0},
        {"the purge deletes sent and failed only", "1,2", QString(), {"0", "3", "4", "5"}, 2},
    };
    for (const Case& c : cases) {
        // Each case starts again from the six seeded rows.
        db().exec("DELETE FROM tblSendSM");
        addSends(*ds, kEveryState);
        RecordsetPtr page = ds->GetRs("SendSm", c.loaded);
        if (c.extra.isEmpty()) {
            qint64 removed = -1;
            ASSERT_TRUE(ds->PurgeSentRecords(&removed)) << c.what;
            // Exactly the two rows in states 1 and 2.
            EXPECT_EQ(removed, 2) << c.what;
        } else {
            ASSERT_TRUE(ds->DatSave("SendSm", page, c.extra)) << c.what;
        }
        EXPECT_EQ(column("SELECT State FROM tblSendSM ORDER BY State"), c.left) << c.what;
        EXPECT_EQ(page->recordCount(), c.pageRowsLeft) << c.what;
    }

    // The history purge runs before any list is loaded: no set at all.
    addSends(*ds, kEveryState);
    // All needs no set at all.
    EXPECT_TRUE(ds->DatSave("SendSm", RecordsetPtr(), "All"));
    EXPECT_EQ(count("tblSendSM"), 0);

    // An unknown extra is refused before anything is written.
    RecordsetPtr rs = ds->GetRs("SendSm");
    rs->addNew();
    rs->setValue(u"RevCode", "1");
    // An unknown extra fails the save; nothing is written and the row stays Added.
    EXPECT_FALSE(ds->DatSave("SendSm", rs, "Dx"));
    EXPECT_EQ(count("tblSendSM"), 0);
    EXPECT_EQ(rs->rowState(), RowState::Added);
}

TEST_F(DataSetsTest, SendRecordViewsOrderBatchesNewestFirstWithNames) {
    // A card gives the name of its number.
    RecordsetPtr cards = ds->GetRs("CardData");
    cards->addNew();
    cards->setValue(u"Name", QStringLiteral("张三"));
    cards->setValue(u"CellPhone", "13800000001");
    ASSERT_TRUE(ds->DatSave("CardData", cards));

    addSends(*ds, {{1, "240301080000", "2024-03-01 08:00:00", "13800000001"},
                   {2, "240301080000", "2024-03-01 08:00:01", "13800000002"},
                   {1, "240305090000", "2024-03-05 09:00:00", "13800000001"},
                   {0, "240305090000", "2024-03-05 09:00:00", "13800000003"},  // pending part of a batch
                   {1, "240303070000", "2024-03-03 07:00:00", "13800000002"},
                   {3, "240309000000", "2024-03-09 00:00:00", "13800000002"}});  // timed, not a sent batch

    RecordsetPtr batches = ds->GetRs("SendMRec");
    ASSERT_TRUE(batches);
    // A batch is a SmID with sent rows, newest first; the timed row forms no batch, while the
    // batch with a pending row is still listed.
    EXPECT_EQ(texts(*batches, u"SmID"), (QStringList{"240305090000", "240303070000", "240301080000"}));
    batches->moveFirst();
    EXPECT_EQ(batches->dateTime(u"SendDate"), QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
    // The batch note comes from its rows.
    EXPECT_EQ(batches->text(u"Note"), QStringLiteral("批次240305090000"));

    RecordsetPtr detail = ds->GetRs("SendSRec", "240305090000");
    ASSERT_TRUE(detail);
    // Rows joined with card names still save to tblSendSM.
    EXPECT_EQ(detail->uniqueTable(), QStringLiteral("tblSendSM"));
    EXPECT_EQ(texts(*detail, u"RevCode"), QStringList{"13800000001"});  // the pending part is not listed
    detail->moveFirst();
    // The name is looked up from the card with the same number.
    EXPECT_EQ(detail->text(u"Name"), QStringLiteral("张三"));

    // Deleting the batch's listed rows and adding a resent one through "SendRec".
    detail->markDeleted();
    detail->addNew();
    detail->setValue(u"SmID", "240306000000");
    detail->setValue(u"RevCode", "13800000001");
    detail->setValue(u"Content", "重发");
    // Name is not a column of tblSendSM, and the save still succeeds.
    detail->setValue(u"Name", QStringLiteral("不是表的列"));
    ASSERT_TRUE(ds->DatSave("SendRec", detail)) << ds->lastError().toStdString();
    EXPECT_EQ(count("tblSendSM", "SmID='240305090000'"), 1);  // the pending part stays
    EXPECT_EQ(scalar("SELECT State FROM tblSendSM WHERE SmID='240306000000'").toLongLong(), 0);

    // The timed row is listed, and its number belongs to no card, so Name is null.
    RecordsetPtr listed = ds->GetRs("SendList", "3");
    ASSERT_TRUE(listed);
    listed->moveFirst();
    EXPECT_EQ(listed->text(u"RevCode"), QStringLiteral("13800000002"));
    EXPECT_TRUE(listed->isNull(u"Name"));
}

TEST_F(DataSetsTest, RepliesComeOldestFirstAndTasksGetTheirDefaults) {
    RecordsetPtr rev = ds->GetRs("RevSms");
    for (const char* date : {"2024-03-02 10:00:00", "2024-03-01 10:00:00", "2024-03-03 10:00:00"}) {
        rev->addNew();
        rev->setValue(u"SendCode", "13800000001");
        rev->setValue(u"Content", date);
        rev->setValue(u"RevDate", date);
    }
    EXPECT_FALSE(ds->DatSave("RevSms", rev));  // saved under its own name only
    ASSERT_TRUE(ds->DatSave("RevRec", rev));
    RecordsetPtr again = ds->GetRs("RevSms");
    // Replies come back oldest first, whatever order they were added in.
    EXPECT_EQ(texts(*again, u"Content"),
              (QStringList{"2024-03-01 10:00:00", "2024-03-02 10:00:00", "2024-03-03 10:00:00"}));

    RecordsetPtr plan = ds->GetRs("TaskPlan");
    plan->addNew();
    // A time given without seconds is stored with seconds added.
    plan->setValue(u"PlanDate", "2024-03-06 08:30");
    plan->setValue(u"Content", QStringLiteral("开会"));
    ASSERT_TRUE(ds->DatSave("TaskPlan", plan));
    EXPECT_GT(plan->integer(u"ID"), 0);
    // State and UpdateDate are filled by the store, UpdateDate from its clock.
    EXPECT_EQ(plan->text(u"State"), QStringLiteral("等待提醒"));
    EXPECT_EQ(plan->dateTime(u"UpdateDate"), QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));
    EXPECT_EQ(scalar("SELECT State || '|' || UpdateDate || '|' || PlanDate FROM tblSendPlan").toString(),
              QStringLiteral("等待提醒|2024-03-05 10:20:30|2024-03-06 08:30:00"));
}

TEST_F(DataSetsTest, SaveWritesOnlyChangedRowsKeepsTheFilterAndStandsOnTheNewRow) {
    RecordsetPtr dirs = ds->GetRs("DtML");
    dirs->addNew();
    dirs->setValue(u"LBID", "01");
    dirs->setValue(u"Name", QStringLiteral("问候"));
    ASSERT_TRUE(ds->DatSave("DtML", dirs));
    const qint64 dirId = dirs->integer(u"ID");

    RecordsetPtr phrases = ds->GetRs("DtData");
    for (int i = 0; i < 3; ++i) {
        phrases->addNew();
        // The first phrase goes to LBID 0 and the other two to the new directory.
        phrases->setValue(u"LBID", i == 0 ? 0 : dirId);
        phrases->setValue(u"Content", QStringLiteral("短语%1").arg(i));
    }
    ASSERT_TRUE(ds->DatSave("DtData", phrases));
    phrases->setFilter(Predicate::equal("LBID", dirId));
    ASSERT_EQ(phrases->recordCount(), 2);

    // Another writer changes a row the set holds but does not touch: the save leaves it.
    db().exec("UPDATE tblDiction SET Content='外部修改' WHERE Content='短语0'");
    phrases->addNew();
    phrases->setValue(u"LBID", dirId);
    phrases->setValue(u"Content", QStringLiteral("新短语"));
    phrases->addNew();
    phrases->setValue(u"LBID", dirId);
    phrases->setValue(u"Content", QStringLiteral("最后"));
    ASSERT_TRUE(ds->DatSave("DtData", phrases));
    // The outside change survives, so the save did not write back its stale copy of the untouched
    // row.
    EXPECT_EQ(scalar("SELECT count(*) FROM tblDiction WHERE Content='外部修改'").toLongLong(), 1);
    EXPECT_TRUE(phrases->hasFilter());
    // The filter still applies after the save: two old rows and two new ones, standing on the last
    // added.
    EXPECT_EQ(phrases->recordCount(), 4);
    EXPECT_EQ(phrases->text(u"Content"), QStringLiteral("最后"));
    EXPECT_EQ(phrases->integer(u"ID"), scalar("SELECT ID FROM tblDiction WHERE Content='最后'").toLongLong());
    // A phrase deleted by row state goes; a phrase whose note reads "Del" stays.
    ASSERT_TRUE(phrases->findFirst(Predicate::equal("Content", QStringLiteral("新短语"))));
    phrases->markDeleted();
    ASSERT_TRUE(phrases->findFirst(Predicate::equal("Content", QStringLiteral("最后"))));
    phrases->setValue(u"Note", "Del");
    ASSERT_TRUE(ds->DatSave("DtData", phrases));
    EXPECT_EQ(column("SELECT Content || '/' || COALESCE(Note,'') FROM tblDiction WHERE LBID=?1 ORDER BY ID", {dirId}),
              (QStringList{QStringLiteral("短语1/"), QStringLiteral("短语2/"), QStringLiteral("最后/Del")}));
}

TEST_F(DataSetsTest, AFailedSaveWritesNothingAndKeepsThePendingRows) {
    RecordsetPtr dirs = ds->GetRs("CataLog");
    ASSERT_TRUE(dirs->findFirst(Predicate::equal("GpID", "02")));
    dirs->setValue(u"Name", QStringLiteral("改名"));
    dirs->addNew();
    dirs->setValue(u"GpID", "04");
    dirs->setValue(u"Name", QStringLiteral("新目录"));
    dirs->addNew();
    dirs->setValue(u"GpID", "01");  // taken: directory codes are unique
    dirs->setValue(u"Name", QStringLiteral("重复"));
    // The autoincrement counter before the attempt; a failed save must not move it.
    const qint64 before = scalar("SELECT seq FROM sqlite_sequence WHERE name='tblCdGroup'").toLongLong();

    EXPECT_FALSE(ds->DatSave("CataLog", dirs));
    EXPECT_FALSE(ds->lastError().isEmpty());
    EXPECT_EQ(column("SELECT GpID || Name FROM tblCdGroup ORDER BY GpID"),
              (QStringList{QStringLiteral("01客户"), QStringLiteral("02同事"), QStringLiteral("03朋友")}));
    EXPECT_EQ(scalar("SELECT seq FROM sqlite_sequence WHERE name='tblCdGroup'").toLongLong(), before);
    // The set still holds its changes, without IDs from the failed attempt.
    EXPECT_EQ(dirs->pendingRows().size(), 3);
    // A position past the three stored rows lands on the first added row, which got no ID.
    dirs->setAbsolutePosition(4);
    EXPECT_EQ(dirs->rowState(), RowState::Added);
    EXPECT_TRUE(dirs->isNull(u"ID"));

    // Mended, the same set saves.
    dirs->moveLast();
    // With an unused code on the last row, the rename and both additions are saved together: 3 + 2
    // = 5 directories.
    dirs->setValue(u"GpID", "05");
    EXPECT_TRUE(ds->DatSave("CataLog", dirs)) << ds->lastError().toStdString();
    EXPECT_EQ(count("tblCdGroup"), 5);
}

TEST_F(DataSetsTest, SaveNamesThatTakeNoSavesOrNoSuchExtraAreRefused) {
    RecordsetPtr defs = ds->GetRs("VwCmCd", "tblCdDat");
    defs->setValue(u"vwName", "x");
    // VwCmCd is read-only; SysOpt takes no extra; an unknown name fails, and so does a null set.
    EXPECT_FALSE(ds->DatSave("VwCmCd", defs));
    RecordsetPtr opt = ds->GetRs("SysOpt");
    EXPECT_FALSE(ds->DatSave("SysOpt", opt, "All"));
    EXPECT_FALSE(ds->DatSave("Nope", opt));
    EXPECT_FALSE(ds->DatSave("SysOpt", RecordsetPtr()));
}

TEST_F(DataSetsTest, TwoInstancesShareTheStoreOpenedByOnePair) {
    // Default-constructed, it uses the store already opened by the fixture's instance.
    DataSets other;  // never initialised
    ASSERT_TRUE(other.isOpen());
    RecordsetPtr opt = other.GetRs("SysOpt");
    ASSERT_TRUE(opt);
    ASSERT_TRUE(opt->findFirst(Predicate::equal("Title", "HisSave")));
    opt->setValue(u"Content", "45");
    ASSERT_TRUE(other.DatSave("SysOpt", opt));

    RecordsetPtr seen = ds->GetRs("SysOpt");
    ASSERT_TRUE(seen->findFirst(Predicate::equal("Title", "HisSave")));
    EXPECT_EQ(seen->text(u"Content"), QStringLiteral("45"));

    // Releasing the instance that opened the store leaves the others working.
    ds->DestroyCom();
    EXPECT_TRUE(other.GetRs("SysOpt"));
    EXPECT_TRUE(ds->GetRs("SysOpt"));  // and itself again, on the process store

    // With no store open, nothing can be read.
    DataSets::closeProcessStore();
    DataSets third;
    EXPECT_FALSE(third.isOpen());
    EXPECT_FALSE(third.GetRs("SysOpt"));
    EXPECT_FALSE(third.lastError().isEmpty());
    ASSERT_TRUE(third.DatInit(path));  // a bare path serves as well
    ASSERT_TRUE(third.DatQefInit(path));
    // Reopening through a third instance serves the earlier ones too.
    EXPECT_TRUE(other.GetRs("SysOpt"));
}

TEST_F(DataSetsTest, SavesNeverJoinAnOpenMaintenanceTransaction) {
    RecordsetPtr rs = ds->GetRs("SendSm");
    rs->addNew();
    rs->setValue(u"RevCode", "13800000001");
    {
        // An open transaction on the same connection; the saves below must fail rather than run
        // inside it.
        SqliteTransaction maintenance(db());
        ASSERT_TRUE(maintenance.isActive());
        db().exec("DELETE FROM tblOpt");
        EXPECT_FALSE(ds->DatSave("SendSm", rs));
        EXPECT_FALSE(ds->PurgeSentRecords());
        EXPECT_FALSE(ds->lastError().isEmpty());
        // rolled back: the maintenance work is undone and the refused save left nothing
    }
    // The rollback brought back the nine options, and the refused save left no row.
    EXPECT_EQ(count("tblOpt"), 9);
    EXPECT_EQ(count("tblSendSM"), 0);
    EXPECT_EQ(rs->rowState(), RowState::Added);
    // With the transaction gone, the same pending row saves.
    EXPECT_TRUE(ds->DatSave("SendSm", rs));
    EXPECT_EQ(count("tblSendSM"), 1);
}

TEST_F(DataSetsTest, AStoreReplacedUnderItsNameIsOpenedAfresh) {
    const QString other = dir.filePath("other.mdb");
    // A second store with one option changed, so it can be told apart.
    ASSERT_TRUE(CreateStore(other));
    {
        SqliteDb raw;
        ASSERT_TRUE(raw.open(other));
        ASSERT_TRUE(raw.exec("UPDATE tblOpt SET Content='99' WHERE Title='HisSave'"));
    }
    ASSERT_TRUE(QFile::rename(other, path + ".tmp"));
    // A raw rename moves the file over the open store's path, replacing it on disk.
    ASSERT_TRUE(::rename(QFile::encodeName(path + ".tmp").constData(), QFile::encodeName(path).constData()) == 0);
    DataSets login;
    // The new instance must read the replacement file, where the option holds 99.
    ASSERT_TRUE(login.DatInit(path));
    ASSERT_TRUE(login.DatQefInit(path));
    RecordsetPtr opt = login.GetRs("SysOpt");
    ASSERT_TRUE(opt->findFirst(Predicate::equal("Title", "HisSave")));
    EXPECT_EQ(opt->text(u"Content"), QStringLiteral("99"));
}

// A byte-order mark in a stored text is a character: read back, and saved back, where it stood.
TEST_F(DataSetsTest, TextsWithAByteOrderMarkReadBackAsStored) {
    // U+FEFF, the byte-order mark, placed at the start, middle and end and repeated.
    const QChar bom(0xFEFF);
    const QStringList texts = {QStringLiteral("ab") + bom + QStringLiteral("cd"),
                               bom + QStringLiteral("ab"),
                               QStringLiteral("短") + bom + QStringLiteral("语"),
                               QString(bom),
                               QString(bom) + bom,
                               QStringLiteral("ab") + bom + bom + QStringLiteral("中"),
                               bom + QString(5000, QChar(0x4E2D))};  // past the longest text kept in place
    RecordsetPtr phrases = ds->GetRs("DtData");
    for (const QString& t : texts) {
        phrases->addNew();
        phrases->setValue(u"LBID", 0);
        phrases->setValue(u"Content", t);
    }
    ASSERT_TRUE(ds->DatSave("DtData", phrases));
    // Each text matches exactly one stored row, mark included.
    for (const QString& t : texts)
        EXPECT_EQ(scalar("SELECT count(*) FROM tblDiction WHERE Content=?1", {t}).toLongLong(), 1) << t.toStdString();

    RecordsetPtr read = ds->GetRs("DtData");
    QStringList got;
    // Only the seeded texts contain the mark, so the read list must equal them in order.
    for (read->moveFirst(); !read->eof(); read->moveNext())
        if (read->text(u"Content").contains(bom)) got.append(read->text(u"Content"));
    EXPECT_EQ(got, texts);

    // A row saved back writes the text whole.
    ASSERT_TRUE(read->findFirst(Predicate::equal("Content", texts.first())));
    read->setValue(u"Note", "x");
    ASSERT_TRUE(ds->DatSave("DtData", read));
    EXPECT_EQ(scalar("SELECT Content FROM tblDiction WHERE Note='x'").toString(), texts.first());

    // So is a column's name.
    SqliteStatement named(db(), QStringLiteral("SELECT Content AS \"") + bom + QStringLiteral("名\" FROM tblDiction"));
    EXPECT_EQ(named.columnName(0), bom + QStringLiteral("名"));
}
