// The card import window against files beyond what the program holds or that are no regular
// file: a FIFO or a device named like a text file or a workbook loads nothing and never waits;
// a workbook whose text passes the bound on what one workbook may hold is told as too large,
// and the cards stay as they were.
#include "client/addressbook/CardImportController.h"
#include "client/widgets/SheetImport.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/NonRegularFiles.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TextHeavyBook.h"

namespace tavo {
namespace {

using test::StoreFixture;

class CardImportFileKinds : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        store = std::make_shared<DataSets>(&clock);
        ASSERT_TRUE(db().exec("DELETE FROM tblCdGroup"));
        ASSERT_TRUE(db().exec("INSERT INTO tblCdGroup (GpID, Name) VALUES ('01', '客户')"));
        columns = store->GetRs(QStringLiteral("VwCmCd"), QStringLiteral("tblCdDat"));
        dirs = store->GetRs(QStringLiteral("CataLog"));
        ASSERT_TRUE(columns && dirs);
    }
    std::unique_ptr<CardImportController> window() {
        CardImportController::Deps d{prompter, store};
        d.yield = [] {};
        return std::make_unique<CardImportController>(d, *columns, *dirs, QStringLiteral("01"));
    }
    // Loading `path` shows the given texts (and lists the workbook's sheets when it opened),
    // and importing then adds no card.
    void loadsNothing(const QString& path, const QStringList& texts, bool opens) {
        auto c = window();
        const qint64 cards = count(QStringLiteral("tblCdDat"));
        prompter.clear();
        c->load(path);
        EXPECT_EQ(prompter.texts(), texts) << path.toStdString();
        EXPECT_EQ(c->sheetNames().isEmpty(), !opens) << path.toStdString();
        ASSERT_TRUE(c->import());
        EXPECT_EQ(count(QStringLiteral("tblCdDat")), cards) << path.toStdString();
    }

    std::shared_ptr<DataSets> store;
    ScriptedPrompter prompter;
    RecordsetPtr columns, dirs;
};

TEST_F(CardImportFileKinds, AFifoOrADeviceLoadsNothingAndIsNeverWaitedOn) {
    test::FifoWithoutWriter fifoText(dir.filePath(QStringLiteral("fifo.txt")));
    test::FifoWithoutWriter fifoBook(dir.filePath(QStringLiteral("fifo.xls")));
    ASSERT_TRUE(fifoText.made() && fifoBook.made());
    ASSERT_TRUE(test::linkToDevZero(dir.filePath(QStringLiteral("zero.txt"))));
    ASSERT_TRUE(test::linkToDevZero(dir.filePath(QStringLiteral("zero.xlsx"))));
    // Passed over in silence, as any file the window cannot read.
    for (const char* name : {"fifo.txt", "zero.txt", "fifo.xls", "zero.xlsx"})
        loadsNothing(dir.filePath(QString::fromLatin1(name)), {}, false);
    EXPECT_FALSE(fifoText.readerWaited());
    EXPECT_FALSE(fifoBook.readerWaited());
}

TEST_F(CardImportFileKinds, AWorkbookHoldingTooMuchTextIsToldAndTheCardsStay) {
    const QString path = dir.filePath(QStringLiteral("text.xlsx"));
    ASSERT_TRUE(test::craftTextHeavyXlsx(path, 1100, 32000));
    // The workbook opens (its shared strings alone are within the bound); its sheet does not.
    loadsNothing(path, {loadFailureText(path, sheetErrorText(sheets::SheetError::TooLarge))}, true);
}

}  // namespace
}  // namespace tavo
