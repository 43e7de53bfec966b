// A page in a text browser as a reader moves through its tables: the rows of heading cells
// above a table's rows head its columns and are no rows of it.
#include "client/widgets/TextPageAccessible.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTextBrowser>

namespace tavo {
namespace {

// Gathers what readTable finds at the page's first child. rows stays -1 when that child has no
// table interface, so such a case fails on its row count rather than on its headings.
struct Read {
    int rows = -1;
    QStringList headings;  // by column, "" for none
    QStringList firstRow;
    QString value;
};

// Makes the browser read as a page before it gets the HTML, then takes the page's first child as
// the table. For each column it records the description and the first row's cell text, and checks
// that the cell's column header agrees with the description. Both are empty where a column has no
// heading.
Read readTable(const QString& html) {
    QTextBrowser browser;
    TextPageAccessible::readAsPage(&browser);
    browser.setHtml(html);
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(&browser);
    QAccessibleInterface* part = page ? page->child(0) : nullptr;
    QAccessibleTableInterface* table = part ? part->tableInterface() : nullptr;
    Read read;
    if (!table) return read;
    read.rows = table->rowCount();
    for (int c = 0; c < table->columnCount(); ++c) {
        read.headings << table->columnDescription(c);
        QAccessibleInterface* cell = table->cellAt(0, c);
        // "-" marks a column whose first-row cell comes back null.
        read.firstRow << (cell ? cell->text(QAccessible::Name) : QStringLiteral("-"));
        // The heading a cell names is the one the table describes, and a child of the table.
        const QList<QAccessibleInterface*> heads =
            cell ? cell->tableCellInterface()->columnHeaderCells() : QList<QAccessibleInterface*>{};
        EXPECT_EQ(heads.isEmpty() ? QString() : heads.first()->text(QAccessible::Name), table->columnDescription(c));
        if (!heads.isEmpty()) {
            EXPECT_EQ(heads.first()->role(), QAccessible::ColumnHeader);
            // indexOfChild and child must round-trip to the same interface, which proves the
            // heading is one of the table's own children.
            EXPECT_EQ(part->child(part->indexOfChild(heads.first())), heads.first());
        }
    }
    // The heading cells count as children only when some column has a heading. For example, the
    // first case has 1 row plus 1 heading row over 2 columns, giving 4 children. "no heading
    // cells" joins to an empty string, so it gives 2 rows × 2 = 4.
    EXPECT_EQ(part->childCount(),
              (read.rows + (read.headings.join(QString()).isEmpty() ? 0 : 1)) * int(read.headings.size()));
    read.value = page->text(QAccessible::Value);
    return read;
}

// The spanned heading joins its own words and its sub-heading's with a space, and the rowspan
// heading stands alone. A th opening a body row heads no column. A table of headings only keeps
// them as its one row.
TEST(TextPageAccessible, HeadsATablesColumnsByItsHeadingRows) {
    const struct {
        const char* what;
        const char* html;
        int rows;
        const char* headings;
        const char* firstRow;
    } cases[] = {
        {"heading cells", "<table><tr><th>项目</th><th>数量</th></tr><tr><td>发送短信</td><td>3545</td></tr></table>",
         1, "项目|数量", "发送短信|3545"},
        {"no heading cells",
         "<table><tr><td>项目</td><td>数量</td></tr><tr><td>发送短信</td><td>3545</td></tr></table>", 2, "|",
         "项目|数量"},
        {"bold words in plain cells",
         "<table><tr><td><b>项目</b></td><td><b>数量</b></td></tr><tr><td>a</td><td>1</td></tr></table>", 2, "|",
         "项目|数量"},
        {"a head of plain cells",
         "<table><thead><tr><td>项目</td><td>数量</td></tr></thead><tr><td>a</td><td>1</td></tr></table>", 1,
         "项目|数量", "a|1"},
        {"a heading over two columns",
         "<table><tr><th rowspan='2'>月份</th><th colspan='2'>短信</th></tr><tr><th>条数</th><th>金额</th></tr>"
         "<tr><td>6月</td><td>12</td><td>0.60</td></tr></table>",
         1, "月份|短信 条数|短信 金额", "6月|12|0.60"},
        {"a row heading its row only",
         "<table><tr><th>项目</th><th>数量</th></tr><tr><th>合计</th><td>3557</td></tr></table>", 1, "项目|数量",
         "合计|3557"},
        {"headings only", "<table><tr><th>项目</th><th>数量</th></tr></table>", 1, "|", "项目|数量"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = readTable(QString::fromUtf8(c.html));
        EXPECT_EQ(read.rows, c.rows);
        EXPECT_EQ(read.headings.join(u'|').toStdString(), c.headings);
        EXPECT_EQ(read.firstRow.join(u'|').toStdString(), c.firstRow);
    }
}

// The page's text still reads every line of a table, its headings first.
TEST(TextPageAccessible, ReadsTheHeadingsInThePagesText) {
    const Read read = readTable(QStringLiteral(
        "<table><tr><th>项目</th><th>数量</th></tr><tr><td>发送短信</td><td>3545</td></tr></table><p>谢谢</p>"));
    // Cells are joined by tabs and lines by newlines, the heading line first, then the paragraph
    // after the table.
    EXPECT_EQ(read.value.toStdString(), "项目\t数量\n发送短信\t3545\n谢谢");
}

}  // namespace
}  // namespace tavo
