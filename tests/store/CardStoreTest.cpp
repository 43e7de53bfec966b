/*
 * Exercises the card store through DataSets: cards are saved through the CardData set, and
 * directory membership lives in link rows of tblCMIdx keyed by directory GID and phone number.
 * Each test builds state through GetRs and DatSave the way the application does. Some tests also
 * seed rows with raw SQL to reach states a set cannot produce. Results are checked on the tables
 * themselves with the fixture's column, scalar and count helpers. The cases cover listing by
 * directory, links that follow number edits and deletes, never-reused IDs and column numbers,
 * import with links, literal matching of quote-laden text, unique directory codes and error
 * messages.
 */
#include "tests/store/StoreFixture.h"

using namespace tavo;
using tavo::test::StoreFixture;

namespace {

// Adds card helpers on top of StoreFixture; each helper goes through the current ds, so after a
// test replaces ds the helpers use the new instance.
class CardStoreTest : public StoreFixture {
protected:
    // Adds a card in a directory (GID 0: none) through the card dataset, as the card dialog does.
    qint64 addCard(const QString& name, const QString& phone, qint64 dir, const QString& note = QString()) {
        // The directory travels as the set's text parameter and is repeated to the save, which
        // links the new card to it: a card saved under 0 gets a 0 link.
        RecordsetPtr cards = ds->GetRs("CardData", QString::number(dir));
        cards->addNew();
        cards->setValue(u"Name", name);
        cards->setValue(u"CellPhone", phone);
        if (!note.isNull()) cards->setValue(u"Note", note);
        // EXPECT rather than ASSERT, because ASSERT needs a void function and this helper returns
        // the new ID; a failed save is reported with the store's message.
        EXPECT_TRUE(ds->DatSave("CardData", cards, QString::number(dir))) << ds->lastError().toStdString();
        // After a successful save the set stands on the row just added, with its assigned ID.
        return cards->integer(u"ID");
    }
    // A null QString lists every card, "0" the root and other numbers one directory; an empty but
    // non-null string is refused by GetRs, hence the null check before reading.
    QStringList namesIn(const QString& param) {
        RecordsetPtr rs = ds->GetRs("CardData", param);
        EXPECT_TRUE(rs) << param.toStdString();
        if (!rs) return {};
        return texts(*rs, u"Name");
    }
    // Each link reads GID:CellPhone, sorted so that expected lists do not depend on insertion
    // order; a root card with 13800000003 shows as 0:13800000003.
    QStringList links() { return column("SELECT GID || ':' || CellPhone FROM tblCMIdx ORDER BY GID, CellPhone"); }
};

}  // namespace

TEST_F(CardStoreTest, CardsOfADirectoryAndOfTheRoot) {
    addCard(QStringLiteral("甲"), "13800000001", 1);
    addCard(QStringLiteral("乙"), "13800000002", 1);
    // GID 0 is the root, so this card gets a 0 link.
    addCard(QStringLiteral("丙"), "13800000003", 0);
    // A second directory for 甲, added through the links.
    RecordsetPtr idx = ds->GetRs("CMIdx");
    idx->addNew();
    idx->setValue(u"GID", 2);
    idx->setValue(u"CellPhone", "13800000001");
    ASSERT_TRUE(ds->DatSave("CMIdx", idx));
    // A card without any link row, and one linked only to a directory that no longer exists.
    db().exec("INSERT INTO tblCdDat (Name, CellPhone) VALUES ('丁', '13800000004')");
    db().exec("INSERT INTO tblCdDat (Name, CellPhone) VALUES ('戊', '13800000005')");
    // Directory 99 does not exist, so this card has links but none to a directory that can be
    // opened.
    db().exec("INSERT INTO tblCMIdx (GID, CellPhone) VALUES (99, '13800000005')");

    // With no parameter every card is listed, whatever its links.
    EXPECT_EQ(namesIn(QString()), (QStringList{"甲", "乙", "丙", "丁", "戊"}));
    EXPECT_EQ(namesIn("1"), (QStringList{"甲", "乙"}));
    EXPECT_EQ(namesIn("2"), (QStringList{"甲"}));
    // A directory without links yields an empty set, not a refusal.
    EXPECT_EQ(namesIn("3"), QStringList());
    // No card can become unreachable from the root of the tree.
    EXPECT_EQ(namesIn("0"), (QStringList{"丙", "丁", "戊"}));
    // Listing the root adds no links: the unlinked card and the one under 99 still have no 0 link,
    // so the root view finds them without writing anything.
    EXPECT_EQ(links(),
              (QStringList{"0:13800000003", "1:13800000001", "1:13800000002", "2:13800000001", "99:13800000005"}));
}

TEST_F(CardStoreTest, LinksFollowTheNumberAndGoWithTheCard) {
    // The ID is kept to find the card again in directory 1's set.
    const qint64 id = addCard(QStringLiteral("甲"), "13800000001", 1);
    addCard(QStringLiteral("乙"), "13800000002", 2);
    // A third directory is linked straight through CMIdx; no card row changes.
    RecordsetPtr idx = ds->GetRs("CMIdx");
    idx->addNew();
    idx->setValue(u"GID", 3);
    idx->setValue(u"CellPhone", "13800000001");
    ASSERT_TRUE(ds->DatSave("CMIdx", idx));

    // Edited in directory 1 with a new number: both links follow.
    RecordsetPtr shown = ds->GetRs("CardData", "1");
    ASSERT_TRUE(shown->findFirst(Predicate::equal("ID", id)));
    shown->setValue(u"CellPhone", "13900000001");
    // The number change rewrites every link holding the old number, not only the link of directory
    // 1 the set was loaded for, so 1 and 3 both move.
    ASSERT_TRUE(ds->DatSave("CardData", shown, "1"));
    EXPECT_EQ(links(), (QStringList{"1:13900000001", "2:13800000002", "3:13900000001"}));
    EXPECT_EQ(namesIn("3"), QStringList{"甲"});

    // Two cards exchanging their numbers in one save.
    RecordsetPtr all = ds->GetRs("CardData");
    // The unfiltered set holds both cards; each findFirst moves the cursor, and both edits stay
    // pending until the single save.
    all->findFirst(Predicate::equal("Name", QStringLiteral("甲")));
    all->setValue(u"CellPhone", "13800000002");
    all->findFirst(Predicate::equal("Name", QStringLiteral("乙")));
    all->setValue(u"CellPhone", "13900000001");
    // The numbers are unique yet swapped in one save, and the save still succeeds; links follow:
    // directories 1 and 3 now point at 13800000002, directory 2 at 13900000001.
    ASSERT_TRUE(ds->DatSave("CardData", all)) << ds->lastError().toStdString();
    EXPECT_EQ(links(), (QStringList{"1:13800000002", "2:13900000001", "3:13800000002"}));

    // A card whose note reads "Del" is an ordinary card; a deleted card takes all its links.
    all->findFirst(Predicate::equal("Name", QStringLiteral("乙")));
    all->setValue(u"Note", "Del");
    all->findFirst(Predicate::equal("Name", QStringLiteral("甲")));
    all->markDeleted();
    // Only the row marked deleted goes, together with its two links; the Del note is kept as plain
    // data.
    ASSERT_TRUE(ds->DatSave("CardData", all));
    EXPECT_EQ(column("SELECT Name || '/' || Note FROM tblCdDat"), QStringList{"乙/Del"});
    EXPECT_EQ(links(), QStringList{"2:13900000001"});

    // A duplicate number is refused and nothing is written.
    RecordsetPtr dup = ds->GetRs("CardData");
    dup->addNew();
    dup->setValue(u"CellPhone", "13900000001");
    // The new card takes the remaining card's number, so the save fails and neither a card row nor
    // a link to directory 1 is written.
    EXPECT_FALSE(ds->DatSave("CardData", dup, "1"));
    EXPECT_EQ(count("tblCdDat"), 1);
    EXPECT_EQ(links(), QStringList{"2:13900000001"});
}

TEST_F(CardStoreTest, IdsAreNeverGivenTwice) {
    addCard(QStringLiteral("甲"), "13800000001", 1);
    const qint64 last = addCard(QStringLiteral("乙"), "13800000002", 1);
    RecordsetPtr all = ds->GetRs("CardData");
    // The last row is taken as the newest card, the one with the highest ID.
    all->moveLast();
    all->markDeleted();
    ASSERT_TRUE(ds->DatSave("CardData", all));
    // With IDs 1 and 2 and card 2 deleted, the next card must get 3 or more, not 2 again.
    EXPECT_GT(addCard(QStringLiteral("丙"), "13800000003", 1), last);
}

TEST_F(CardStoreTest, ImportSavesCardsAndLinksTogether) {
    RecordsetPtr cards = ds->GetRs("CardData");
    RecordsetPtr idx = ds->GetRs("CMIdx");
    // Cards and links are built in two parallel sets, matched only by phone number; all three
    // links go to directory 2.
    for (int i = 0; i < 3; ++i) {
        const QString phone = QStringLiteral("1370000000%1").arg(i);
        cards->addNew();
        cards->setValue(u"Name", QStringLiteral("导入%1").arg(i));
        cards->setValue(u"CellPhone", phone);
        cards->setValue(u"State", i);
        idx->addNew();
        idx->setValue(u"GID", 2);
        idx->setValue(u"CellPhone", phone);
    }
    // CdIn takes the link set as its third argument instead of a directory string and writes both
    // sets.
    ASSERT_TRUE(ds->DatSave("CdIn", cards, idx)) << ds->lastError().toStdString();
    EXPECT_EQ(namesIn("2"), (QStringList{"导入0", "导入1", "导入2"}));
    EXPECT_EQ(count("tblCMIdx"), 3);  // the import's links only, no extra root links
    // Both sets stand on saved rows carrying their new IDs.
    EXPECT_GT(cards->integer(u"ID"), 0);
    EXPECT_GT(idx->integer(u"ID"), 0);

    // A failing link undoes the cards of the same call.
    cards->addNew();
    cards->setValue(u"CellPhone", "13600000000");
    idx->addNew();
    idx->setValue(u"GID", 2);
    idx->setValue(u"CellPhone", "13700000000");  // that link exists already
    // The whole call fails and the card count stays at three, so the card was undone with its
    // link.
    EXPECT_FALSE(ds->DatSave("CdIn", cards, idx));
    EXPECT_EQ(count("tblCdDat"), 3);
    EXPECT_FALSE(ds->DatSave("CdIn", cards, QString()));  // the links are required
}

TEST_F(CardStoreTest, InjectionLookingValuesAreStoredAndMatchedLiterally) {
    // Quote, wildcard and bracket characters and a statement separator, each used as both name and
    // note of one card.
    const QStringList odd = {QStringLiteral("' Or ''='"), QStringLiteral("%"), QStringLiteral("*"), QStringLiteral("]"),
                             QStringLiteral("a'; DROP TABLE tblCdDat; --")};
    for (int i = 0; i < odd.size(); ++i) addCard(odd[i], QStringLiteral("1360000000%1").arg(i), 1, odd[i]);
    // Stored unchanged and in insertion order.
    EXPECT_EQ(column("SELECT Name FROM tblCdDat ORDER BY ID"), odd);
    RecordsetPtr rs = ds->GetRs("CardData", "1");
    for (const QString& v : odd) {
        // Equality and contains filters must each find exactly one row; a % or * must not match
        // the other four texts.
        rs->setFilter(Predicate::equal("Name", v));
        EXPECT_EQ(rs->recordCount(), 1) << v.toStdString();
        rs->setFilter(Predicate::contains("Note", v));
        EXPECT_EQ(rs->recordCount(), 1) << v.toStdString();
    }
    rs->clearFilter();
    // A condition built from quotes that equals no stored name finds nothing.
    EXPECT_FALSE(rs->findFirst(Predicate::equal("Name", QStringLiteral("' Or '1'='1"))));
    // The offline check takes the same kind of text literally.
    EXPECT_FALSE(ds->CheckOfflineLogin(QStringLiteral("' Or ''='"), QStringLiteral("' Or ''='")));
}

TEST_F(CardStoreTest, DirectoryCodesAreUniqueAndCanBeSwappedInOneSave) {
    RecordsetPtr dirs = ds->GetRs("CataLog");
    // The store starts with codes 01, 02 and 03; here 01 and 02 swap, so both rows hold 02 in
    // between although GpID is unique.
    ASSERT_TRUE(dirs->findFirst(Predicate::equal("GpID", "01")));
    dirs->setValue(u"GpID", "02");
    ASSERT_TRUE(dirs->findFirst(Predicate::equal("Name", QStringLiteral("同事"))));
    dirs->setValue(u"GpID", "01");
    ASSERT_TRUE(ds->DatSave("CataLog", dirs)) << ds->lastError().toStdString();
    EXPECT_EQ(column("SELECT GpID || Name FROM tblCdGroup ORDER BY GpID"),
              (QStringList{QStringLiteral("01同事"), QStringLiteral("02客户"), QStringLiteral("03朋友")}));

    // Deleting a directory and closing the gap in the same save.
    RecordsetPtr again = ds->GetRs("CataLog");
    again->findFirst(Predicate::equal("GpID", "01"));
    again->markDeleted();
    again->findFirst(Predicate::equal("GpID", "02"));
    again->setValue(u"GpID", "01");
    again->findFirst(Predicate::equal("GpID", "03"));
    again->setValue(u"GpID", "02");
    ASSERT_TRUE(ds->DatSave("CataLog", again)) << ds->lastError().toStdString();
    EXPECT_EQ(column("SELECT GpID || Name FROM tblCdGroup ORDER BY GpID"),
              (QStringList{QStringLiteral("01客户"), QStringLiteral("02朋友")}));

    // Code 02 is in use after the shift, so the new directory is refused.
    RecordsetPtr dup = ds->GetRs("CataLog");
    dup->addNew();
    dup->setValue(u"GpID", "02");
    EXPECT_FALSE(ds->DatSave("CataLog", dup));
}

TEST_F(CardStoreTest, CustomColumnsGetNumbersThatAreNeverGivenTwice) {
    addCard(QStringLiteral("甲"), "13800000001", 1);
    auto addColumns = [&](const QStringList& captions) {
        RecordsetPtr cst = ds->GetRs("VwCmCst");
        for (const QString& c : captions) {
            cst->addNew();
            cst->setValue(u"fldName", "fld1");  // what the editor proposes; the store decides
            cst->setValue(u"vwName", c);
            cst->setValue(u"isHide", "0");
            cst->setValue(u"vwWidth", 1200);
            cst->setValue(u"tblName", "tblCdDat");
        }
        EXPECT_TRUE(ds->DatSave("VwCmCst", cst)) << ds->lastError().toStdString();
        return cst;
    };
    RecordsetPtr cst = addColumns({QStringLiteral("部门"), QStringLiteral("爱好")});
    // The store overrode the proposed fld1: the first new column took fld1 and this second one
    // fld2, and fldType 1 marks both as custom.
    EXPECT_EQ(cst->text(u"fldName"), QStringLiteral("fld2"));
    EXPECT_EQ(cst->integer(u"fldType"), 1);
    EXPECT_EQ(column("SELECT fldName FROM tblColDef WHERE fldType=1 ORDER BY ID"), (QStringList{"fld1", "fld2"}));

    // The card set carries the new fields, empty for the existing card, each with a definition.
    RecordsetPtr cards = ds->GetRs("CardData");
    // Twelve fixed card fields come first; the custom fields follow in number order.
    EXPECT_EQ(cards->fieldNames().mid(12), (QStringList{"fld1", "fld2"}));
    EXPECT_TRUE(cards->isNull(u"fld1"));
    RecordsetPtr defs = ds->GetRs("VwCmCd", "tblCdDat");
    QStringList defined = texts(*defs, u"fldName");
    // Every field of the card set, fixed or custom, has a definition row in the same order.
    EXPECT_EQ(defined, cards->fieldNames());
    cards->setValue(u"fld2", QStringLiteral("围棋"));
    ASSERT_TRUE(ds->DatSave("CardData", cards));
    // The new field is a real column of tblCdDat.
    EXPECT_EQ(scalar("SELECT fld2 FROM tblCdDat").toString(), QStringLiteral("围棋"));

    // Deleting the newest custom column drops its card field; its number is not given again,
    // not even after the counters were lost (a restored store) and the store was reopened.
    cst = ds->GetRs("VwCmCst");
    ASSERT_TRUE(cst->findFirst(Predicate::equal("fldName", "fld2")));
    cst->markDeleted();
    ASSERT_TRUE(ds->DatSave("VwCmCst", cst));
    // A fieldIndex of -1 means the deleted column's field has left the card set.
    EXPECT_EQ(ds->GetRs("CardData")->fieldIndex(u"fld2"), -1);
    cst = addColumns({QStringLiteral("籍贯")});
    // fld2 is not handed out again; the next column gets fld3.
    EXPECT_EQ(cst->text(u"fldName"), QStringLiteral("fld3"));

    // Dropping the counter table, closing the process store and opening a new DataSets on the same
    // path stands for a store restored without its counters.
    db().exec("DROP TABLE tblIndex");
    DataSets::closeProcessStore();
    ds = std::make_unique<DataSets>(&clock);
    ASSERT_TRUE(ds->DatInit(path));
    ASSERT_TRUE(ds->DatQefInit(path));
    EXPECT_EQ(scalar("SELECT Value FROM tblIndex WHERE Name='CustomField'").toLongLong(), 0);
    cst = addColumns({QStringLiteral("学校")});
    // With the counter back at 0, the new column still passes fld3, the highest one defined, and
    // the counter is then stored as 4.
    EXPECT_EQ(cst->text(u"fldName"), QStringLiteral("fld4"));
    EXPECT_EQ(scalar("SELECT Value FROM tblIndex WHERE Name='CustomField'").toLongLong(), 4);

    // Renaming, hiding and resizing a column is written; a system column cannot be deleted.
    cst = ds->GetRs("VwCmCst");
    cst->moveFirst();
    // System columns come first: Name, then CellPhone.
    EXPECT_EQ(cst->text(u"fldName"), QStringLiteral("Name"));
    cst->moveNext();
    EXPECT_EQ(cst->text(u"fldName"), QStringLiteral("CellPhone"));
    ASSERT_TRUE(cst->findFirst(Predicate::equal("fldName", "fld1")));
    cst->setValue(u"vwName", QStringLiteral("科室"));
    cst->setValue(u"isHide", "1");
    // The width is given as text; below, the name, hide flag 1 and width 900 read run together.
    cst->setValue(u"vwWidth", "900");
    ASSERT_TRUE(ds->DatSave("VwCmCst", cst));
    EXPECT_EQ(scalar("SELECT vwName || isHide || vwWidth FROM tblColDef WHERE fldName='fld1'").toString(),
              QStringLiteral("科室1900"));
    cst->moveFirst();
    // The first row is the Name system column, so the save fails and its definition stays.
    cst->markDeleted();
    EXPECT_FALSE(ds->DatSave("VwCmCst", cst));
    EXPECT_EQ(count("tblColDef", "fldName='Name' AND tblName='tblCdDat'"), 1);
}

TEST_F(CardStoreTest, AFailedSaveSaysWhy) {
    addCard(QStringLiteral("甲"), "13800000001", 1);
    struct Case {
        const char* name;
        std::function<bool()> save;
        const char* because;  // a piece of SQLite's message
    };
    const Case cases[] = {
        {"a second card with the same number",
         [this] {
             RecordsetPtr cards = ds->GetRs("CardData", QStringLiteral("1"));
             cards->addNew();
             cards->setValue(u"Name", QStringLiteral("乙"));
             cards->setValue(u"CellPhone", QStringLiteral("13800000001"));
             return ds->DatSave("CardData", cards, QStringLiteral("1"));
         },
         "UNIQUE"},
        {"a changed card taking a number in use",
         [this] {
             // A second card is added first so that it can then be moved onto the first card's
             // number.
             addCard(QStringLiteral("丙"), "13800000003", 1);
             RecordsetPtr cards = ds->GetRs("CardData", QStringLiteral("1"));
             cards->moveFirst();
             while (!cards->eof() && cards->text(u"CellPhone") != QLatin1String("13800000003")) cards->moveNext();
             cards->setValue(u"CellPhone", QStringLiteral("13800000001"));
             // Saved with no directory, so the clash is on the card row itself.
             return ds->DatSave("CardData", cards);
         },
         "UNIQUE"},
        {"a directory code in use",
         [this] {
             RecordsetPtr dirs = ds->GetRs("CataLog");
             // Reuses whatever code the first directory has.
             dirs->moveFirst();
             const QString code = dirs->text(u"GpID");
             dirs->addNew();
             dirs->setValue(u"GpID", code);
             dirs->setValue(u"Name", QStringLiteral("重复"));
             return ds->DatSave("CataLog", dirs);
         },
         "UNIQUE"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case name to every failure in this loop body.
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.save());
        // lastError must carry SQLite's constraint text, not only a failure flag.
        EXPECT_TRUE(ds->lastError().contains(QLatin1String(c.because))) << ds->lastError().toStdString();
    }
}
