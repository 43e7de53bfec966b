// The custom page's windows offscreen: placeholder colouring, insertion, the preview's merged
// headers, the statistics tree, the import window's grid, and the page inside the main window.
// With TAVOSMS_SCREENSHOTS=<dir> the page and the preview are saved there as PNG files.
#include "client/common/Session.h"
#include "client/send/ComposePage.h"
#include "client/send/CstBatchLink.h"
#include "client/send/CstPreviewModel.h"
#include "client/send/CustomPage.h"
#include "client/send/CustomSendController.h"
#include "client/send/InstallComposePage.h"
#include "client/send/InstallCustomPage.h"
#include "client/send/frmAddCst.h"
#include "client/send/frmSendPre.h"
#include "client/send/frmSendStat.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/widgets/KeyedTree.h"
#include "platform/sheets/XlsxWriter.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"
#include "tests/support/TempHome.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace tavo {
namespace {

class NullLink final : public ICstBatchLink {
public:
    bool SendCstUdp(const CstBatch&) override { return true; }
};

// Saves a grab of the widget as a PNG file only when TAVOSMS_SCREENSHOTS names a directory; an
// unset or empty variable skips the shot, and mkpath makes the directory first, so a missing one
// does not lose the file.
void shoot(QWidget& w, const QString& name) {
    const QString dir = qEnvironmentVariable("TAVOSMS_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    w.grab().save(QDir(dir).filePath(name));
}

// The red ranges of the template's first line.
QStringList redRanges(QTextEdit* edit) {
    QStringList out;
    // Only the first block is read, so a placeholder after a line break is never reported here.
    const QTextBlock block = edit->document()->firstBlock();
    // Each format range laid on the block's layout counts only if its foreground is exactly pure
    // red, and then it yields the text it covers, braces included.
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (r.format.foreground().color() == QColor(255, 0, 0)) out << block.text().mid(r.start, r.length);
    return out;
}

// Two recipients: the first split in three parts, the second in one; SmLen {25, 20} gives the
// longest message 25. The braces in "{备注}" are plain text here, not a column of any table.
CstBuild sampleBuild() {
    CstBuild b;
    b.rsSend = {
        {QStringLiteral("13700000001"),
         QStringLiteral("x"),
         {QStringLiteral("(1/3)尊敬的赵一，本月账单1(待续)"), QStringLiteral("(2/3)28.50元{备注}((待续)"),
          QStringLiteral("(3/3)物业)")}},
        {QStringLiteral("13700000002"), QStringLiteral("y"), {QStringLiteral("尊敬的，本月账单60元{备注}(物业)")}}};
    b.SmLen = {25, 20};
    return b;
}

// The controller is loaded before the page is built on it. Every field pick answers with picked
// ("金额"), so "插入数据" always inserts that field. The page is sized and shown so its layout and
// colouring run as in a real window.
struct PageFixture {
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 3, 10), QTime(14, 10))};
    test::ScriptedKeywordClient keyword;
    NullLink link;
    test::FakeCardDirectory cards;
    QString picked = QStringLiteral("金额");
    std::unique_ptr<CustomSendController> c;
    std::unique_ptr<CustomPage> page;
    PageFixture() {
        CustomSendController::Deps deps{prompter, clock, keyword, link, cards};
        deps.pickField = [this](const QStringList&) { return picked; };
        c = std::make_unique<CustomSendController>(deps);
        c->Form_Load();
        page = std::make_unique<CustomPage>(*c);
        page->resize(820, 560);
        page->show();
    }
};

TEST(CustomPageView, ColoursOnlyWholePlaceholdersAndInsertsAtTheCaret) {
    PageFixture f;
    f.c->table().replace({QStringLiteral("手机号码"), QStringLiteral("客户"), QStringLiteral("金额")},
                         {{QStringLiteral("13700000001"), QStringLiteral("赵一"), QStringLiteral("128.50")},
                          {QStringLiteral("13700000002"), QString(), QStringLiteral("60")}});
    // Of "{{客户}}" only the inner "{客户}" names a column and is coloured; "{金额" has no closing
    // brace, and "{手机号码}" stays uncoloured although that column exists.
    f.page->rtbCt->setPlainText(QStringLiteral("{{客户}}，{手机号码}{金额"));
    EXPECT_EQ(redRanges(f.page->rtbCt), QStringList{QStringLiteral("{客户}")});
    // Colouring leaves the template's text exactly as typed.
    EXPECT_EQ(f.c->templateText(), QStringLiteral("{{客户}}，{手机号码}{金额"));

    // With the caret at the end the field lands right after the unclosed "{金额", and only the new,
    // whole "{金额}" is coloured.
    QTextCursor cursor = f.page->rtbCt->textCursor();
    cursor.movePosition(QTextCursor::End);
    f.page->rtbCt->setTextCursor(cursor);
    f.page->xbInDat->click();
    EXPECT_EQ(f.c->templateText(), QStringLiteral("{{客户}}，{手机号码}{金额{金额}"));
    EXPECT_EQ(redRanges(f.page->rtbCt), (QStringList{QStringLiteral("{客户}"), QStringLiteral("{金额}")}));

    // Renaming a column recolours the template; line breaks reach the messages as CR LF.
    f.page->rtbCt->setPlainText(QStringLiteral("尊敬的{客户}，\n本月账单{金额}元{备注}"));
    EXPECT_EQ(f.c->templateText(), QStringLiteral("尊敬的{客户}，\r\n本月账单{金额}元{备注}"));
    // The new columns drop 客户 and 金额, so neither placeholder names a column any more and no range
    // stays red.
    f.c->table().replace({QStringLiteral("手机号码"), QStringLiteral("姓名")}, {});
    EXPECT_TRUE(redRanges(f.page->rtbCt).isEmpty());

    f.c->table().replace({QStringLiteral("手机号码"), QStringLiteral("客户"), QStringLiteral("金额")},
                         {{QStringLiteral("13700000001"), QStringLiteral("赵一"), QStringLiteral("128.50")},
                          {QStringLiteral("13700000002"), QString(), QStringLiteral("60")},
                          {QStringLiteral("1370000000"), QStringLiteral("钱二"), QStringLiteral("9")}});
    f.page->rtbCt->setPlainText(QStringLiteral("尊敬的{客户}，本月账单{金额}元{备注}"));
    f.page->chkCstTIsb->setChecked(true);
    // Clearing empties the recipients, so the count reads 0.
    f.c->xpCstCls_Click();
    EXPECT_EQ(f.page->lblTil2->text(), QStringLiteral("短信接收者：(0个)"));
    f.c->table().replace({QStringLiteral("手机号码"), QStringLiteral("客户"), QStringLiteral("金额")},
                         {{QStringLiteral("13700000001"), QStringLiteral("赵一"), QStringLiteral("128.50")},
                          {QStringLiteral("13700000002"), QString(), QStringLiteral("60")},
                          {QStringLiteral("1370000000"), QStringLiteral("钱二"), QStringLiteral("9")}});
    // Deleting the selected row is answered Cancel, so all three rows stay, the ten-digit number
    // among them.
    f.page->vfgCst->selectRow(1);
    f.prompter.pushAnswer(MsgAnswer::Cancel);
    f.page->xpCstDel->click();
    EXPECT_EQ(f.page->lblTil2->text(), QStringLiteral("短信接收者：(3个)"));
    // Ticking chkCstTime enables the time editor.
    f.page->chkCstTime->setChecked(true);
    EXPECT_TRUE(f.page->dtpCstSendT->isEnabled());
    shoot(*f.page, QStringLiteral("custom-page.png"));
}

// After "插入数据" the template box has the focus, its caret after the field: what the user types
// next goes on the template, not to the button.
TEST(CustomPageView, InsertingAFieldGivesTheFocusBackToTheTemplate) {
    PageFixture f;
    f.c->table().replace({QStringLiteral("手机号码"), QStringLiteral("金额")},
                         {{QStringLiteral("13700000001"), QStringLiteral("128.50")}});
    f.page->rtbCt->setPlainText(QStringLiteral("本月账单元"));
    QApplication::setActiveWindow(f.page.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.page.get()));
    QTextCursor cursor = f.page->rtbCt->textCursor();
    // Position 4 lies right after "本月账单", before "元".
    cursor.setPosition(4);
    f.page->rtbCt->setTextCursor(cursor);
    // The button is focused with the mouse reason, as a real click would leave it.
    f.page->xbInDat->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), f.page->xbInDat);

    f.page->xbInDat->click();
    EXPECT_EQ(QApplication::focusWidget(), f.page->rtbCt);
    // The caret moves past the inserted field: 4 + the four characters of "{金额}" = 8.
    EXPECT_EQ(f.page->rtbCt->textCursor().position(), 8);
    // Keys go to whatever holds the focus, so "88" lands on the template only if the focus really
    // came back.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("88"));
    EXPECT_EQ(f.c->templateText(), QStringLiteral("本月账单{金额}88元"));
}

// While the send waits for the keyword check, the page's input is greyed (the rest of the main
// window stays live); it comes back once the answer is in.
TEST(CustomPageView, ThePageWaitsGreyedForTheKeywordCheck) {
    // The session globals are reset before and after, so gOnline and the rest do not leak into
    // other tests.
    ResetSession();
    gOnline = true;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 3, 10), QTime(14, 10))};
    test::ScriptedKeywordClient keyword;
    NullLink link;
    test::FakeCardDirectory cards;
    CustomSendController::Deps deps{prompter, clock, keyword, link, cards};
    // Sealing is the identity, and cursor and window-enable hooks do nothing, so only the page's
    // own greying is seen.
    deps.seal = [](const QString& t) { return t; };
    deps.pushBusyCursor = [] {};
    deps.popBusyCursor = [] {};
    deps.setWindowEnabled = [](bool) {};
    CustomSendController c(deps);
    c.Form_Load();
    CustomPage page(c);
    page.show();
    c.table().replace({QStringLiteral("手机号码"), QStringLiteral("客户")},
                      {{QStringLiteral("13700000001"), QStringLiteral("赵一")}});
    c.setTemplate(QStringLiteral("{客户}您好"));
    QList<bool> seen;
    // The timer fires only when the event loop turns while the send waits for the keyword answer;
    // it records the seven widgets' states then, and the reply ends the wait.
    QTimer::singleShot(0, &page, [&] {
        for (QWidget* w : std::initializer_list<QWidget*>{page.rtbCt, page.vfgCst, page.xbCstIn, page.xpCstCls,
                                                          page.xbSendPre, page.xbCstSend, page.chkCstTime})
            seen << w->isEnabled();
        keyword.reply(QStringLiteral("OK:0:70:67:100"));
    });
    page.xbCstSend->click();
    // All seven widgets were disabled during the wait.
    EXPECT_EQ(seen, QList<bool>(7, false));
    // Once the answer is in, the page and its send button are enabled again.
    EXPECT_TRUE(page.isEnabled());
    EXPECT_TRUE(page.xbCstSend->isEnabled());
    // The answer is taken without any prompt.
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join('|').toStdString();
    ResetSession();
}

TEST(CustomPreviewWindow, MergedHeadersAndRows) {
    const CstBuild b = sampleBuild();
    frmSendPre w(&b);
    w.show();
    QAbstractItemModel* m = w.vfgPre->model();
    // Two fixed columns (number, phone) plus one per part of the longest message: 2 + 3 = 5.
    ASSERT_EQ(m->columnCount(), 5);
    // Two header rows plus one row per recipient: 2 + 2 = 4.
    ASSERT_EQ(m->rowCount(), 4);
    // The number and phone captions each span both header rows, while "短信内容" spans the three part
    // columns.
    EXPECT_EQ(w.vfgPre->rowSpan(0, 0), 2);
    EXPECT_EQ(w.vfgPre->rowSpan(0, 1), 2);
    EXPECT_EQ(w.vfgPre->columnSpan(0, 2), 3);
    EXPECT_EQ(m->index(0, 2).data().toString(), QStringLiteral("短信内容"));
    QStringList lower;
    for (int c = 0; c < 5; ++c) lower << m->index(1, c).data().toString();
    EXPECT_EQ(lower, (QStringList{QStringLiteral("序号"), QStringLiteral("手机号码"), QStringLiteral("分段内容1"),
                                  QStringLiteral("分段内容2"), QStringLiteral("分段内容3")}));
    // Numbering of data rows starts at 1.
    EXPECT_EQ(m->index(2, 0).data().toInt(), 1);
    EXPECT_EQ(m->index(3, 1).data().toString(), QStringLiteral("13700000002"));
    EXPECT_EQ(m->index(3, 2).data().toString(), QStringLiteral("尊敬的，本月账单60元{备注}(物业)"));
    // The second recipient has a single part, so its later part cells stay empty.
    EXPECT_EQ(m->index(3, 3).data().toString(), QString());
    shoot(w, QStringLiteral("custom-preview.png"));

    // Without the three-part recipient there is one part column, 2 + 1 = 3, and its caption spans
    // both header rows like the fixed ones.
    CstBuild one = b;
    one.rsSend.removeFirst();
    frmSendPre single(&one);
    EXPECT_EQ(single.vfgPre->model()->columnCount(), 3);
    EXPECT_EQ(single.vfgPre->rowSpan(0, 2), 2);
}

// Each message is read whole: its cell wraps it in a row tall enough for the longest one (the
// end and the signature included, a whole 300-character message too), and its tool tip holds
// all of it with its length.
TEST(CustomPreviewWindow, EveryMessageIsShownWhole) {
    CstBuild b = sampleBuild();
    // 290 characters plus "(物业)" make a 294-character message.
    const QString longest = QString(290, QChar(0x957F)) + QStringLiteral("(物业)");
    const QString latin = QStringLiteral(
        "Dear Mr Zhao, your bill for November is 128.50 yuan, due on the "
        "fifth of next month; thank you. (Property office)");
    b.rsSend.append({QStringLiteral("13700000003"), QString(), {longest}});
    b.rsSend.append({QStringLiteral("13700000004"), QString(), {latin}});
    // With 3 parts all four recipients are shown; with 1 the three-part recipient is removed,
    // leaving three columns.
    for (const int parts : {3, 1}) {
        CstBuild shown = b;
        if (parts == 1) shown.rsSend.removeFirst();
        frmSendPre w(&shown);
        w.show();
        QTableView* grid = w.vfgPre;
        const QAbstractItemModel* m = grid->model();
        EXPECT_TRUE(grid->wordWrap());
        // The width left for text is the column width less this margin, taken on both sides of the
        // cell.
        const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
        // Rows start after the header rows and columns at 2, the first message column; empty cells
        // are skipped.
        for (int row = CstPreviewModel::kHeaderRows; row < m->rowCount(); ++row) {
            for (int c = 2; c < m->columnCount(); ++c) {
                const QString text = m->index(row, c).data().toString();
                if (text.isEmpty()) continue;
                // A height of 100000 leaves the bound open downwards, so only the width limits the
                // wrapped text.
                const QRect needed = grid->fontMetrics().boundingRect(
                    QRect(0, 0, grid->columnWidth(c) - margin, 100000), Qt::TextWordWrap | Qt::AlignLeft, text);
                EXPECT_LE(needed.height(), grid->rowHeight(row)) << parts << " parts, row " << row;
                const QString tip = m->index(row, c).data(Qt::ToolTipRole).toString();
                // For the 294-character message the tip is its text, a line break and "294字".
                EXPECT_EQ(tip, text + QLatin1Char('\n') + QString::number(text.size()) + QStringLiteral("字"));
            }
        }
        // The window's room goes to the messages: no empty strip right of the last column.
        const int last = m->columnCount() - 1;
        // One pixel of slack allows for rounding in the column widths.
        EXPECT_GE(grid->columnViewportPosition(last) + grid->columnWidth(last), grid->viewport()->width() - 1);
    }
}

TEST(CustomPreviewWindow, TheMergedPartsCaptionIsDrawnWhereverTheGridIsScrolled) {
    const CstBuild b = sampleBuild();  // three parts: "短信内容" over three wide columns
    frmSendPre w(&b);
    // At 520 pixels the three wide part columns overflow, so the horizontal scroll bar has a
    // range.
    w.resize(520, 300);
    w.show();
    QTableView* grid = w.vfgPre;
    QScrollBar* bar = grid->horizontalScrollBar();
    // Dark caption pixels in the upper header row, right of the number column.
    const auto captionShown = [grid] {
        const QImage shot = grid->viewport()->grab().toImage();
        const int top = grid->rowViewportPosition(0), height = grid->rowHeight(0);
        int dark = 0;
        for (int y = top + 2; y < top + height - 2; ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (grid->columnAt(x) >= 2 && qGray(shot.pixel(x, y)) < 96) ++dark;
        return dark;
    };
    // The caption is checked at the scroll bar's start, middle and end.
    for (const int at : {bar->minimum(), (bar->minimum() + bar->maximum()) / 2, bar->maximum()}) {
        bar->setValue(at);
        // Events are processed so the scrolled viewport repaints before it is grabbed.
        QCoreApplication::processEvents();
        EXPECT_GT(captionShown(), 20) << "scrolled to " << at << " of " << bar->maximum();
    }
}

TEST(CustomStatisticsWindow, TreeOfCounts) {
    ScriptedPrompter prompter;
    const CstBuild b = sampleBuild();
    // Counts from sampleBuild: 2 recipients, 3 + 1 = 4 messages, longest 25 from SmLen, one
    // one-part send, none in two parts, one in three.
    frmSendStat w(prompter, &b);
    QStringList texts;
    // The iterator walks the tree depth-first, so each heading comes right before its children.
    for (QTreeWidgetItemIterator it(w.tvwStat); *it; ++it) texts << (*it)->text(0);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("发送统计"), QStringLiteral("本次接收者数量：2"),
                                  QStringLiteral("本次发送短信总条数：4"), QStringLiteral("本次发送短信的最大长度：25"),
                                  QStringLiteral("分段发送信息"), QStringLiteral("分1段发送的短信条数：1"),
                                  QStringLiteral("分2段发送的短信条数：0"), QStringLiteral("分3段发送的短信条数：1")}));
    EXPECT_TRUE(w.tvwStat->topLevelItem(0)->isExpanded());
    shoot(w, QStringLiteral("custom-statistics.png"));
    // With no build the tree stays empty.
    frmSendStat empty(prompter, nullptr);
    EXPECT_EQ(empty.tvwStat->topLevelItemCount(), 0);
}

TEST(CustomImportWindow, MappingGridFollowsTheSheet) {
    test::TempHome home;
    const QString path = home.file(QStringLiteral("book.xlsx"));
    sheets::XlsxWriter writer(path);
    writer.addSheet(QStringLiteral("名单"),
                    {QStringLiteral("手机号码"), QStringLiteral("客户"), QStringLiteral("金额")});
    // The amount is written as a number, not text; the table later holds it as "128.5".
    writer.writeRow({QStringLiteral("13700000001"), QStringLiteral("赵一"), 128.5});
    ASSERT_TRUE(writer.commit());
    ScriptedPrompter prompter;
    CstTableModel table;
    frmAddCst w(prompter, table);
    w.show();
    // Before a file is chosen the grid has one row whose first cell cannot be edited.
    EXPECT_EQ(w.vfgCd->rowCount(), 1);
    EXPECT_FALSE(w.vfgCd->item(0, 0)->flags() & Qt::ItemIsEditable);
    prompter.pushFile(path);
    // Browse takes the path pushed on the prompter and selects the book's only sheet.
    w.xpBrowse->click();
    EXPECT_EQ(w.CmbSheelName->currentText(), QStringLiteral("名单"));
    // One mapping row per sheet column, three in all.
    ASSERT_EQ(w.vfgCd->rowCount(), 3);
    EXPECT_EQ(w.vfgCd->item(2, 1)->text(), QStringLiteral("金额"));
    // Naming a custom column after an existing one is refused with a prompt, and the cell goes
    // back to its sheet heading.
    w.vfgCd->item(2, 0)->setText(QStringLiteral("客户"));
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("自定义列【客户】已存在"));
    EXPECT_EQ(w.vfgCd->item(2, 0)->text(), QStringLiteral("金额"));
    // Adding appends a row with the default name "新建列1"; deleting the current row takes the grid
    // back to three.
    w.xbAdd->click();
    EXPECT_EQ(w.vfgCd->item(3, 0)->text(), QStringLiteral("新建列1"));
    w.vfgCd->setCurrentCell(3, 0);
    w.xpDel->click();
    EXPECT_EQ(w.vfgCd->rowCount(), 3);
    shoot(w, QStringLiteral("custom-import.png"));
    // Accepting copies the one data row into the table.
    w.xpOK->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(table.dataRowCount(), 1);
    EXPECT_EQ(table.cell(0, 2), QStringLiteral("128.5"));
}

TEST(CustomPageInMainWindow, SecondTabPresetsAndHiddenPreviewButton) {
    test::TempHome home;
    ResetSession();
    ScriptedPrompter prompter;
    FixedClock clock(QDateTime(QDate(2026, 3, 10), QTime(14, 25)));
    MainEnvironment env;
    env.prompter = &prompter;
    env.clock = &clock;
    env.isOnline = [] { return false; };
    frmMain window(env);
    // The compose page is installed first; the custom page then becomes the second tab of its tab
    // widget.
    installComposePage(window);
    installCustomPage(window);
    auto* compose = qobject_cast<ComposePage*>(window.pageWidget(MainController::kComposePage));
    ASSERT_NE(compose, nullptr);
    ASSERT_EQ(compose->ctCstCd->count(), 2);
    EXPECT_EQ(compose->ctCstCd->tabText(1), QStringLiteral("自定义群发"));
    auto* page = qobject_cast<CustomPage*>(compose->ctCstCd->widget(1));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->lblTil2->text(), QStringLiteral("短信接收者：(0个)"));
    EXPECT_EQ(page->vfgCst->model()->columnCount(), 5);
    // Showing the tab presets the date and time editors.
    compose->ctCstCd->setCurrentIndex(1);
    // The earliest date follows the system date, not the fixed clock.
    EXPECT_EQ(page->dtpCstSend->minimumDate(), QDate::currentDate());
    // The minutes are preset to 0 although the clock reads 14:25.
    EXPECT_EQ(page->dtpCstSendT->time().minute(), 0);
    // The preview button of the compose page is hidden, yet the hooks still switch its enabled
    // state.
    auto* rev = compose->findChild<QPushButton*>(QStringLiteral("xpTRevPre"));
    ASSERT_NE(rev, nullptr);
    EXPECT_FALSE(rev->isVisible());
    window.hooks().SetTRevPreEnabled(false);
    EXPECT_FALSE(rev->isEnabled());
    window.hooks().SetTRevPreEnabled(true);
    EXPECT_TRUE(rev->isEnabled());
    ResetSession();
}

}  // namespace
}  // namespace tavo
