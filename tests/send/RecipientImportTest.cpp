// Numbers for the compose page's list from text files and workbooks: what is taken, counted
// and passed over, the limits, the progress window and the messages.
#include "client/common/WorkScope.h"
#include "client/send/RecipientFileImport.h"
#include "platform/core/Prompter.h"
#include "platform/sheets/XlsxWriter.h"
#include "tests/support/CraftedFiles.h"
#include "tests/support/FailingWorkbook.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"
#include "tests/support/TempHome.h"
#include "tests/support/TurningWorkbook.h"
#include "tests/support/XlsFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavo {
namespace {

using test::FakeCardDirectory;

struct Fixture {
    test::TempHome home;
    ScriptedPrompter prompter;
    FakeCardDirectory cards;
    RecipientListModel list;
    RecipientFileImport import{RecipientFileImport::Deps{prompter, cards, [] {}}, list};

    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = home.file(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    QString xlsx(const QString& name, const QList<QVariantList>& rows) {
        const QString path = home.file(name);
        sheets::XlsxWriter w(path);
        w.addSheet(QStringLiteral("Sheet1"));
        for (const QVariantList& r : rows) w.writeRow(r);
        EXPECT_TRUE(w.commit());
        return path;
    }
};

QByteArray numberLines(int n, bool finalBreak) {
    QByteArray out;
    for (int i = 0; i < n; ++i) {
        out += QByteArray::number(13000000000LL + i);
        if (i + 1 < n || finalBreak) out += "\r\n";
    }
    return out;
}

TEST(RecipientImport, TheWindowTakesNoInputForTheWholeReadWhateverEnablesItMeanwhile) {
    // 导入号码 of a long file: a timer's tick that ends in the middle of the read enables the
    // main window again; its buttons still take no click until the read is over.
    test::TempHome home;
    ScriptedPrompter prompter;
    FakeCardDirectory cards;
    RecipientListModel list;
    RecipientFileImport import(RecipientFileImport::Deps{prompter, cards}, list);
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("删除"), &window);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    import.setWindow(&window);
    const QString path = home.file(QStringLiteral("many.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(numberLines(20000, true));
    }
    int turnsSeen = 0;
    QTimer inTheTurn;
    inTheTurn.setInterval(0);
    QObject::connect(&inTheTurn, &QTimer::timeout, [&] {
        ++turnsSeen;
        window.setEnabled(true);  // what the send tick's last step does
        QTest::mouseClick(button, Qt::LeftButton);
    });
    window.setEnabled(false);
    inTheTurn.start();
    import.importFile(path);
    inTheTurn.stop();
    EXPECT_GT(turnsSeen, 0) << "the read turned the loop";
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(list.count(), 20000);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);  // after the read the window is the user's again
}

TEST(RecipientImport, TextLinesAreTakenCountedOrPassedOver) {
    Fixture f;
    f.list.add(QStringLiteral("13912340002"), QStringLiteral("13912340002"), kIconCard);
    f.cards.addCard(QStringLiteral("13912340009"), QStringLiteral("退订"), 1);
    const QString path =
        f.file(QStringLiteral("nums.txt"),
               "13912340001\r\n 13912340002 \n13912340001\r1391234000\n02198765432\n13912340003\n13912340009\n"
               "13912340004,张三\n 13912340009 \n\t13912340005");
    f.import.importFile(path);
    // The opted-out number, twice in the file, is one number passed over.
    EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("成功导入号码：[2]  重复号码：[2]  退订或无效号码：[1]")});
    EXPECT_EQ(f.prompter.shown().back().kind, QStringLiteral("warning"));
    EXPECT_EQ(f.list.numbers(), (QStringList{QStringLiteral("13912340002"), QStringLiteral("13912340001"),
                                             QStringLiteral("13912340003")}));
    EXPECT_EQ(f.list.item(1).icon, kIconTyped);
    EXPECT_EQ(f.list.item(2).text, QStringLiteral("13912340003"));
}

// A text file joined from files that each began with a byte-order mark (`cat a.txt b.txt`)
// holds U+FEFF at the start of a line; the file's own first mark is the reader's. Such a mark,
// and the other invisible format characters, pass over as blanks do.
TEST(RecipientImport, NumbersBesideAByteOrderMarkAreTaken) {
    Fixture f;
    const QByteArray bom = "\xEF\xBB\xBF";
    const QString path = f.file(QStringLiteral("joined.txt"),
                                bom + "13800138001\n13800138002\n" + bom + "13800138003\n13800138004" + bom + "\n");
    f.import.importFile(path);
    EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("成功导入号码：[4]  重复号码：[0]")});
    EXPECT_EQ(f.list.numbers(), (QStringList{QStringLiteral("13800138001"), QStringLiteral("13800138002"),
                                             QStringLiteral("13800138003"), QStringLiteral("13800138004")}));

    f.prompter.clear();
    // U+200B before a number and U+2060 after it, U+200C U+200D before one listed already; a
    // mark inside a number leaves it no number. (A UTF-8 file without a mark reads as code page
    // 936.)
    f.import.importFile(f.file(QStringLiteral("marks.txt"), bom + QString::fromUtf16(u"\u200B13800138005\u2060\r\n"
                                                                                     u"\u200C\u200D13800138001\r\n"
                                                                                     u"1380013\uFEFF8006\r\n")
                                                                      .toUtf8()));
    EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("成功导入号码：[1]  重复号码：[1]")});
    EXPECT_EQ(f.list.numbers().last(), QStringLiteral("13800138005"));
}

TEST(RecipientImport, WorkbookCellsOfElevenDigitsWhateverTheirKind) {
    Fixture f;
    f.cards.addCard(QStringLiteral("13700000009"), QString(), 2);
    const QString path = f.xlsx(QStringLiteral("nums.xlsx"),
                                {{QStringLiteral("05512345678"), 13612345678.0, QStringLiteral("备注")},
                                 {QStringLiteral(" 13612345678 "), QStringLiteral("1361234567"), 13700000009.0},
                                 {QVariant(), QStringLiteral("123456789012")}});
    f.import.importFile(path);
    EXPECT_EQ(f.list.numbers(), (QStringList{QStringLiteral("05512345678"), QStringLiteral("13612345678")}));
    EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("成功导入号码：[2]  重复号码：[1]  退订或无效号码：[1]")});

    // An .xls made by another program: a number cell of 11 digits reads as its digits.
    const QString xls = f.home.file(QStringLiteral("old.xls"));
    QString error;
    ASSERT_TRUE(test::makeXls(
        xls,
        QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("号码")},
                               {QStringLiteral("rows"), QJsonArray{QJsonArray{13512345678.0, QStringLiteral("x")}}}}},
        &error))
        << error.toStdString();
    f.prompter.clear();
    f.import.importFile(xls);
    EXPECT_EQ(f.list.numbers().last(), QStringLiteral("13512345678"));
    EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("成功导入号码：[1]  重复号码：[0]")});
}

TEST(RecipientImport, LimitsOfOneFile) {
    Fixture f;
    struct Case {
        const char* what;
        QString path;
        int added;  // -1: refused
    } cases[] = {
        {"25,000 lines and a final break", f.file(QStringLiteral("a.txt"), numberLines(25000, true)), -1},
        {"25,000 lines", f.file(QStringLiteral("b.txt"), numberLines(25000, false)), 25000},
    };
    for (const Case& c : cases) {
        f.list.clear();
        f.prompter.clear();
        f.import.importFile(c.path);
        if (c.added < 0) {
            EXPECT_EQ(f.prompter.texts(), QStringList{kImportLimitText}) << c.what;
            EXPECT_EQ(f.list.count(), 0) << c.what;
        } else {
            EXPECT_EQ(f.list.count(), c.added) << c.what;
        }
    }
    for (int rows : {24999, 25000}) {
        QList<QVariantList> sheet;
        for (int i = 0; i < rows; ++i) sheet.append({QString::number(13000000000LL + i)});
        const QString path = f.xlsx(QStringLiteral("s%1.xlsx").arg(rows), sheet);
        f.list.clear();
        f.prompter.clear();
        f.import.importFile(path);
        if (rows == 24999) {
            EXPECT_EQ(f.list.count(), 24999);
            EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("成功导入号码：[24999]  重复号码：[0]")});
        } else {
            EXPECT_EQ(f.list.count(), 0);
            EXPECT_EQ(f.prompter.texts(), QStringList{kImportLimitText});
        }
    }
}

TEST(RecipientImport, ProgressWindowAbove200Lines) {
    Fixture f;
    for (int n : {200, 201}) {
        QSignalSpy shown(&f.import, &RecipientFileImport::progressShown);
        QSignalSpy moved(&f.import, &RecipientFileImport::progressValue);
        QSignalSpy closed(&f.import, &RecipientFileImport::progressClosed);
        f.list.clear();
        f.import.importFile(f.file(QStringLiteral("p%1.txt").arg(n), numberLines(n, false)));
        EXPECT_EQ(shown.size(), n > 200 ? 1 : 0) << n;
        EXPECT_EQ(closed.size(), 1) << n;
        if (n > 200) {
            EXPECT_EQ(shown.first().at(0).toString(), QStringLiteral("正在加载数据，请稍候..."));
            // Steps of more than 30 in 900: at most 30 moves, rising, ending near 1000.
            EXPECT_LE(moved.size(), 30);
            EXPECT_GT(moved.last().at(0).toInt(), 960);
        }
    }
}

TEST(RecipientImport, OtherKindsMissingAndDamagedFiles) {
    Fixture f;
    // Only the exact lower-case extensions are imported; others pass without a word.
    for (const char* name : {"nums.TXT", "nums.XLS", "nums.csv", "nums"}) {
        f.import.importFile(f.file(QString::fromLatin1(name), "13912340001"));
    }
    EXPECT_TRUE(f.prompter.texts().isEmpty());
    EXPECT_EQ(f.list.count(), 0);

    const QString missing = f.home.file(QStringLiteral("gone.txt"));
    f.import.importFile(missing);
    const QString broken = f.file(QStringLiteral("broken.xlsx"), "PK not a workbook");
    f.import.importFile(broken);
    ASSERT_EQ(f.prompter.texts().size(), 2);
    EXPECT_EQ(f.prompter.texts()[0], QStringLiteral("文件“") + missing + QStringLiteral("”不存在"));
    EXPECT_TRUE(f.prompter.texts()[1].startsWith(QStringLiteral("短信接收者加载发生错误：")));
    EXPECT_TRUE(f.prompter.texts()[1].endsWith(QStringLiteral("，加载失败")));
}

// The older loader: lines one by one without a limit or a summary, column B of a workbook from
// its first row on; what was listed already is passed over without a word.
TEST(RecipientImport, OlderLoaderTakesLinesAndColumnBSilently) {
    Fixture f;
    f.list.add(QStringLiteral("13912340002"), QStringLiteral("13912340002"), kIconCard);
    f.cards.addCard(QStringLiteral("13912340009"), QStringLiteral("退订"), 1);
    f.prompter.pushFile(f.file(QStringLiteral("old.txt"),
                               "13912340001\n 13912340002 \r\n13912340001\r13912340003\n02198765432\n"
                               "1391234000\n13912340009\n13912340004,张三\n13912340005"));
    f.import.LoadRecipientsFile();
    EXPECT_TRUE(f.prompter.texts().isEmpty());
    EXPECT_EQ(f.list.numbers(), (QStringList{QStringLiteral("13912340002"), QStringLiteral("13912340001"),
                                             QStringLiteral("13912340003"), QStringLiteral("13912340005")}));
    EXPECT_EQ(f.list.item(1).icon, kIconTyped);

    // No limit: 25,000 numbers and a final line break are all taken.
    f.list.clear();
    f.import.loadFile(f.file(QStringLiteral("many.txt"), numberLines(25000, true)));
    EXPECT_EQ(f.list.count(), 25000);
    EXPECT_TRUE(f.prompter.texts().isEmpty());

    f.list.clear();
    const QString sheet = f.xlsx(QStringLiteral("old.xlsx"),
                                 {{QStringLiteral("号码"), QStringLiteral("13700000001")},
                                  {QStringLiteral("13700000002"), 13700000003.0},
                                  {QVariant(), QStringLiteral(" 13700000004 ")},
                                  {QVariant(), QStringLiteral("05512345678")},
                                  {QVariant(), QStringLiteral("13700000003"), QStringLiteral("13700000005")}});
    f.import.loadFile(sheet);
    EXPECT_EQ(f.list.numbers(), (QStringList{QStringLiteral("13700000001"), QStringLiteral("13700000003"),
                                             QStringLiteral("13700000004")}));
    EXPECT_TRUE(f.prompter.texts().isEmpty());

    // A cancelled dialog does nothing; a missing text file and a workbook that does not open
    // are told as by the import.
    f.import.LoadRecipientsFile();
    const QString missing = f.home.file(QStringLiteral("gone.txt"));
    f.import.loadFile(missing);
    f.import.loadFile(f.file(QStringLiteral("broken.xlsx"), "PK not a workbook"));
    ASSERT_EQ(f.prompter.texts().size(), 2);
    EXPECT_EQ(f.prompter.texts()[0], QStringLiteral("文件“") + missing + QStringLiteral("”不存在"));
    EXPECT_TRUE(f.prompter.texts()[1].startsWith(QStringLiteral("短信接收者加载发生错误：")));
    EXPECT_EQ(f.list.count(), 3);
}

// A workbook too big for the memory left ends like any other failed load, for the import and
// for the older loader; the list keeps what it had.
TEST(RecipientImport, AllocationFailureIsAFailedLoad) {
    Fixture f;
    f.list.add(QStringLiteral("13912340002"), QStringLiteral("13912340002"), kIconCard);
    RecipientFileImport import{RecipientFileImport::Deps{f.prompter, f.cards, [] {}, test::badAllocOpener()}, f.list};
    const QString book = f.file(QStringLiteral("big.xlsx"), "x");
    import.importFile(book);
    import.loadFile(book);
    const QString told = importErrorText(kOutOfMemoryCause);
    EXPECT_EQ(f.prompter.texts(), (QStringList{told, told}));
    EXPECT_EQ(f.list.numbers(), QStringList{QStringLiteral("13912340002")});
}

// Files made to hurt the reader (cells beyond a small injected limit) end in a clear message in
// the user's words or a correct import; a refused file adds nothing.
TEST(RecipientImport, CraftedFilesGiveAClearMessageOrACorrectImport) {
    Fixture f;
    const test::CraftedFileSet files(f.home.program());
    ASSERT_TRUE(files.make());
    RecipientFileImport import{
        RecipientFileImport::Deps{f.prompter, f.cards, [] {}, test::limitedOpener(files.limits())}, f.list};
    struct Case {
        const char* what;
        QString path;
        QString told;
        int added;
    };
    const Case cases[] = {
        {"damaged .xls", files.damagedXls, importErrorText(sheetErrorText(sheets::SheetError::NotAWorkbook)), 0},
        {"an .xls the library faults on", files.faultingXls,
         importErrorText(sheetErrorText(sheets::SheetError::NotAWorkbook)), 0},
        {"a value in column XFD", files.farColumnXlsx, importSummaryText(3000, 0), 3000},
        {"a cell past the limit", files.longCellXlsx, importErrorText(sheetErrorText(sheets::SheetError::TooLarge)), 0},
        {"a line of a megabyte", files.longLineText, importSummaryText(1, 0), 1},
    };
    for (const Case& c : cases) {
        f.list.clear();
        f.prompter.clear();
        import.importFile(c.path);
        EXPECT_EQ(f.prompter.texts(), QStringList{c.told}) << c.what;
        EXPECT_EQ(f.list.count(), c.added) << c.what;
    }
}

// Another file dropped or loaded from inside an import's turn of the event loop (the page's
// commands are disabled then; a call that comes all the same) is passed over: the list holds
// the first file's numbers once, and one summary tells them.
TEST(RecipientImport, AnotherFileFromInsideATurnIsPassedOver) {
    Fixture f;
    const QString other = f.file(QStringLiteral("other.txt"), "13800000001\r\n13800000002");
    const QString text = f.file(QStringLiteral("many.txt"), numberLines(3000, false));
    const QString book = f.file(QStringLiteral("book.xls"), {});
    RecipientFileImport* import = nullptr;
    int turns = 0;
    const auto again = [&] {
        ++turns;
        import->importFile(other);
        import->loadFile(other);
    };
    const QList<QStringList> rows{{"13700000001"}, {"13700000002"}};
    RecipientFileImport window{
        RecipientFileImport::Deps{f.prompter, f.cards, again,
                                  test::turningOpener({{book, {{QStringLiteral("Sheet1"), rows}}}}, 2, 2)},
        f.list};
    import = &window;
    window.importFile(text);
    EXPECT_GT(turns, 0);
    EXPECT_EQ(f.list.count(), 3000);
    EXPECT_FALSE(f.list.numbers().contains(QStringLiteral("13800000001")));
    EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("成功导入号码：[3000]  重复号码：[0]")});

    f.list.clear();
    f.prompter.clear();
    turns = 0;
    window.importFile(book);
    EXPECT_GE(turns, 4);
    EXPECT_EQ(f.list.numbers(), (QStringList{QStringLiteral("13700000001"), QStringLiteral("13700000002")}));
    EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("成功导入号码：[2]  重复号码：[0]")});
    // Once it has ended, the next file is taken.
    window.importFile(other);
    EXPECT_EQ(f.list.count(), 4);
}

// A workbook whose sheet read turns the window's loop until its progress hook says stop, as a
// slow .xls read does; rows it would give come only from a read that ran to its end.
class SlowWorkbook final : public sheets::Workbook {
public:
    SlowWorkbook() : Workbook(sheets::SheetLimits{}) { m_names = {QStringLiteral("Sheet1")}; }
    ~SlowWorkbook() override {
        if (turnsSeen) *turnsSeen = turns;
    }
    int turns = 0;
    int* turnsSeen = nullptr;  // the import frees the book: its turns are told here as it goes

protected:
    bool doReadSheet(int, sheets::SheetRows* rows, sheets::SheetStatus* status,
                     const sheets::ReadProgress& progress) override {
        for (; turns < 1000; ++turns) {
            if (progress.callback && !progress.callback(turns / 1000.0)) {
                status->error = sheets::SheetError::Cancelled;
                return false;
            }
        }
        rows->append({QStringLiteral("13912340001")});
        return true;
    }
};

// Quitting from inside the read's turn (the main window's close) stops the read; the import
// ends without a box, adds nothing, and the quit goes on only once the read has unwound.
TEST(RecipientImport, QuitDuringTheReadStopsItAndNothingIsToldAfterwards) {
    Fixture f;
    SlowWorkbook* book = nullptr;
    int bookTurns = -1;
    QObject context;
    bool quitGoesOn = false;
    int running = -1;
    int yields = 0;
    const auto yield = [&] {
        if (++yields != 3) return;
        WorkScope::stopAll(&context, [&] { quitGoesOn = true; });
        running = WorkScope::running();
        QCoreApplication::processEvents();
    };
    const OpenWorkbook open = [&](const QString&, sheets::BookKind, sheets::SheetStatus*,
                                  const sheets::ReadProgress&) -> std::unique_ptr<sheets::Workbook> {
        auto b = std::make_unique<SlowWorkbook>();
        book = b.get();
        b->turnsSeen = &bookTurns;
        return b;
    };
    RecipientFileImport import{RecipientFileImport::Deps{f.prompter, f.cards, yield, open}, f.list};
    import.importFile(f.file(QStringLiteral("slow.xls"), "x"));
    ASSERT_NE(book, nullptr);
    EXPECT_GE(bookTurns, 0);  // the book is gone once the import has ended
    EXPECT_LT(bookTurns, 1000);
    EXPECT_EQ(running, 1);  // the read was still registered when the quit came
    EXPECT_FALSE(quitGoesOn);
    EXPECT_TRUE(f.prompter.shown().empty());
    EXPECT_TRUE(f.list.numbers().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(quitGoesOn);
    EXPECT_EQ(WorkScope::running(), 0);
}

}  // namespace
}  // namespace tavo
