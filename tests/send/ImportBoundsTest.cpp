// What the import windows of the send pages make of files beyond what the program will hold or
// that are no regular file: a workbook whose text, over its parts, passes the bound on what
// one workbook may hold is refused with the too-large words and leaves the list or table as it
// was; a FIFO or a device named like a user's file is refused at once, never waited on.
#include "client/send/AddClNumController.h"
#include "client/send/AddCstController.h"
#include "client/send/CstTableModel.h"
#include "client/send/RecipientFileImport.h"
#include "client/widgets/SheetImport.h"
#include "tests/support/NonRegularFiles.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"
#include "tests/support/TempHome.h"
#include "tests/support/TextHeavyBook.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

struct Windows {
    test::TempHome home;
    ScriptedPrompter prompter;
    test::FakeCardDirectory cards;
    RecipientListModel list;
    RecipientFileImport compose{RecipientFileImport::Deps{prompter, cards, [] {}}, list};
    AddCstController custom{AddCstController::Deps{prompter, {}, [] {}}};
    AddClNumController numbers{AddClNumController::Deps{prompter, [] {}}};
    CstTableModel table;

    Windows() {
        list.add(QStringLiteral("13912340001"), QStringLiteral("13912340001"), kIconTyped);
        table.replace({kCstPhoneHeader, QStringLiteral("客户")},
                      {{QStringLiteral("13700000001"), QStringLiteral("赵一")}});
    }
    void expectUnchanged() const {
        EXPECT_EQ(list.numbers(), QStringList{QStringLiteral("13912340001")});
        EXPECT_EQ(table.data().headers, (QStringList{kCstPhoneHeader, QStringLiteral("客户")}));
        EXPECT_EQ(table.data().rows, (QList<QStringList>{{QStringLiteral("13700000001"), QStringLiteral("赵一")}}));
    }
};

TEST(ImportBounds, AWorkbookHoldingTooMuchTextOverItsPartsIsRefusedAndNothingChanges) {
    Windows w;
    // 1,100 shared strings and 1,100 cells of 32,000 characters: each part alone within the
    // bound of 64 million characters, the two together past it.
    const QString path = w.home.file(QStringLiteral("text.xlsx"));
    ASSERT_TRUE(test::craftTextHeavyXlsx(path, 1100, 32000));
    const QString tooLarge = sheetErrorText(sheets::SheetError::TooLarge);

    w.compose.importFile(path);
    EXPECT_EQ(w.prompter.texts(), QStringList{importErrorText(tooLarge)});

    w.prompter.clear();
    w.custom.load(path);
    EXPECT_EQ(w.prompter.texts(), QStringList{loadFailureText(path, tooLarge)});
    EXPECT_EQ(w.custom.currentSheet(), -1);
    w.prompter.clear();
    EXPECT_FALSE(w.custom.xpOK_Click(w.table));
    EXPECT_EQ(w.prompter.texts(), QStringList{loadFailureText(path, tooLarge)});

    w.prompter.clear();
    w.numbers.browse(path);
    EXPECT_EQ(w.prompter.texts(), QStringList{loadFailureText(path, tooLarge)});
    EXPECT_EQ(w.numbers.preview()->count(), 0);
    w.expectUnchanged();
}

TEST(ImportBounds, AFifoOrADeviceIsRefusedAtOnce) {
    Windows w;
    test::FifoWithoutWriter fifoText(w.home.file(QStringLiteral("fifo.txt")));
    test::FifoWithoutWriter fifoBook(w.home.file(QStringLiteral("fifo.xlsx")));
    ASSERT_TRUE(fifoText.made() && fifoBook.made());
    ASSERT_TRUE(test::linkToDevZero(w.home.file(QStringLiteral("zero.txt"))));
    ASSERT_TRUE(test::linkToDevZero(w.home.file(QStringLiteral("zero.xls"))));
    const QString unreadable = sheetErrorText(sheets::SheetError::Unreadable);

    for (const char* name : {"fifo.txt", "zero.txt", "fifo.xlsx", "zero.xls"}) {
        const QString path = w.home.file(QString::fromLatin1(name));
        const bool text = path.endsWith(QLatin1String(".txt"));
        w.prompter.clear();
        w.compose.importFile(path);
        // A text file is looked at before it is read, as the page always has.
        EXPECT_EQ(w.prompter.texts(), QStringList{text ? missingFileText(path) : importErrorText(unreadable)}) << name;

        w.prompter.clear();
        w.numbers.browse(path);
        EXPECT_EQ(w.numbers.preview()->count(), 0) << name;
        EXPECT_EQ(w.prompter.texts(), QStringList{missingFileText(path)}) << name;

        if (text) continue;
        w.custom.load(path);
        EXPECT_EQ(w.custom.currentSheet(), -1) << name;
        w.prompter.clear();
        EXPECT_FALSE(w.custom.xpOK_Click(w.table)) << name;
        EXPECT_EQ(w.prompter.texts(), QStringList{loadFailureText(path, unreadable)}) << name;
    }
    w.expectUnchanged();
    EXPECT_FALSE(fifoText.readerWaited());
    EXPECT_FALSE(fifoBook.readerWaited());
}

}  // namespace
}  // namespace tavo
