#include "client/widgets/TextPageAccessible.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QWindow>

#include <algorithm>

namespace tavo {

namespace {

const char kReadAsPage[] = "tavoReadAsPage";

// Where a part of the document is on the screen now.
QRect onScreen(const QTextBrowser* browser, const QRectF& inDocument) {
    const QPoint scrolled(browser->horizontalScrollBar()->value(), browser->verticalScrollBar()->value());
    return inDocument.toAlignedRect().translated(browser->viewport()->mapToGlobal(QPoint(0, 0)) - scrolled);
}

// The words of a cell, its paragraphs one after another.
QString cellText(const QTextTableCell& cell) {
    QStringList words;
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
        const QString text = it.currentBlock().text().trimmed();
        if (!it.currentFrame() && !text.isEmpty()) words << text;
    }
    return words.join(u' ');
}

// A heading cell (<th>): the page's HTML gives it a bold cell format, which a plain cell
// (<td>, bold words in it or not) does not have.
bool isHeadingCell(const QTextTableCell& cell) {
    return cell.isValid() && cell.format().fontWeight() >= QFont::DemiBold;
}

// How many of the table's first rows head its columns: those in its head (<thead>), or else
// those whose every cell is a heading cell. A table of headings only has none: its rows are
// what it holds.
int headingRowsOf(QTextTable* table) {
    int rows = std::max(0, table->format().headerRowCount());
    if (rows == 0) {
        while (rows < table->rows()) {
            bool all = true;
            for (int c = 0; c < table->columns() && all; ++c) all = isHeadingCell(table->cellAt(rows, c));
            if (!all) break;
            ++rows;
        }
    }
    return rows < table->rows() ? rows : 0;
}

// What every part of the page shares: it belongs to the browser's page and holds no object.
class PagePart : public QAccessibleInterface {
public:
    explicit PagePart(QTextBrowser* browser) : m_browser(browser) {}
    bool isValid() const override { return m_browser; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_browser ? m_browser->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_browser ? QAccessible::queryAccessibleInterface(m_browser.data()) : nullptr;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::State state() const override {
        QAccessible::State st;
        st.readOnly = true;
        if (!isValid()) st.invalid = true;
        return st;
    }

protected:
    QPointer<QTextBrowser> m_browser;
};

// A paragraph of the page (a heading, a line of text).
class ParagraphPart final : public PagePart {
public:
    ParagraphPart(QTextBrowser* browser, const QTextBlock& block)
        : PagePart(browser), m_position(block.position()), m_text(block.text().trimmed()) {}

    QAccessible::Role role() const override { return QAccessible::Paragraph; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? m_text : QString(); }
    QRect rect() const override {
        if (!m_browser) return {};
        QTextDocument* doc = m_browser->document();
        return onScreen(m_browser, doc->documentLayout()->blockBoundingRect(doc->findBlock(m_position)));
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

private:
    int m_position;
    QString m_text;
};

class TablePart;

// A cell of a table of the page, at a row under its headings, or the heading of a column (row
// -1: the words of the heading cells above it). A cell over several rows or columns is the same
// cell at each.
class CellPart final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    CellPart(TablePart* table, int row, int column) : m_table(table), m_row(row), m_column(column) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return m_row < 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }
    void setText(QAccessible::Text, const QString&) override {}
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::State state() const override {
        QAccessible::State st;
        st.readOnly = true;
        if (!isValid()) st.invalid = true;
        return st;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return m_row >= 0 && isValid() ? cells().first().columnSpan() : 1; }
    int rowExtent() const override { return m_row >= 0 && isValid() ? cells().first().rowSpan() : 1; }
    QAccessibleInterface* table() const override { return parent(); }

    int row() const { return m_row; }
    int column() const { return m_column; }
    const TablePart* owner() const { return m_table; }

private:
    // The cell of the document, or for a heading those of the heading rows, top first.
    QList<QTextTableCell> cells() const;

    TablePart* m_table;  // the table lets its cells go before it goes
    int m_row;
    int m_column;
};

// A table of the page, read by its rows and cells, its columns headed by its heading rows,
// which are not rows of it. Its children are the headings (when it has any), then its cells
// row by row.
class TablePart final : public PagePart, public QAccessibleTableInterface {
public:
    TablePart(QTextBrowser* browser, QTextTable* table)
        : PagePart(browser), m_table(table), m_headingRows(headingRowsOf(table)) {}
    ~TablePart() override {
        for (const QAccessible::Id id : std::as_const(m_cells)) QAccessible::deleteAccessibleInterface(id);
    }
    TablePart(const TablePart&) = delete;
    TablePart& operator=(const TablePart&) = delete;

    QTextTable* textTable() const { return m_table; }
    QTextBrowser* browser() const { return m_browser; }
    int headingRows() const { return m_headingRows; }
    // The table's lines as the page reads: a line a row, headings included, cells apart by tabs.
    QStringList lines() const {
        QStringList out;
        if (!isValid()) return out;
        for (int r = 0; r < m_table->rows(); ++r) {
            QStringList cells;
            for (int c = 0; c < m_table->columns(); ++c) cells << cellText(m_table->cellAt(r, c));
            out << cells.join(u'\t');
        }
        return out;
    }

    // The table's place among the page's tables (from 1) and how many the page has.
    void setPlace(int place, int of) {
        m_place = place;
        m_of = of;
    }

    bool isValid() const override { return m_browser && m_table; }
    QAccessible::Role role() const override { return QAccessible::Table; }
    // Named by the page it is on ("帐单"), and where the page has more than one, by its place.
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return {};
        const QString page = QAccessible::queryAccessibleInterface(m_browser.data())->text(QAccessible::Name);
        return m_of > 1 ? QStringLiteral("%1（表%2）").arg(page).arg(m_place) : page;
    }
    QRect rect() const override {
        if (!isValid()) return {};
        return onScreen(m_browser, m_browser->document()->documentLayout()->frameBoundingRect(m_table));
    }
    int childCount() const override { return headings() + rowCount() * columnCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        if (index < headings()) return made(-1, index);
        index -= headings();
        return cellAt(index / columnCount(), index % columnCount());
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* cell = dynamic_cast<const CellPart*>(child);
        if (!cell || cell->owner() != this) return -1;
        return cell->row() < 0 ? cell->column() : headings() + cell->row() * columnCount() + cell->column();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (child(i)->rect().contains(x, y)) return child(i);
        return nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface*>(this) : nullptr;
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
        return made(row, column);
    }
    // The heading of a column, as one cell (none when the table has no heading rows).
    QAccessibleInterface* headingOf(int column) const {
        return column >= 0 && column < headings() ? made(-1, column) : nullptr;
    }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override {
        QAccessibleInterface* heading = headingOf(column);
        return heading ? heading->text(QAccessible::Name) : QString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return isValid() ? m_table->columns() : 0; }
    int rowCount() const override { return isValid() ? m_table->rows() - m_headingRows : 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    int headings() const { return m_headingRows > 0 ? columnCount() : 0; }
    // A cell's interface, made once: keyed by its child index.
    QAccessibleInterface* made(int row, int column) const {
        const int index = row < 0 ? column : headings() + row * columnCount() + column;
        if (const auto found = m_cells.constFind(index); found != m_cells.constEnd())
            if (QAccessibleInterface* cell = QAccessible::accessibleInterface(*found)) return cell;
        auto* cell = new CellPart(const_cast<TablePart*>(this), row, column);
        m_cells.insert(index, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

    QPointer<QTextTable> m_table;
    int m_headingRows;
    int m_place = 1, m_of = 1;
    mutable QHash<int, QAccessible::Id> m_cells;  // by child index, only those asked for
};

QList<QTextTableCell> CellPart::cells() const {
    QTextTable* table = m_table->textTable();
    if (!table) return {};
    if (m_row >= 0) return {table->cellAt(m_row + m_table->headingRows(), m_column)};
    QList<QTextTableCell> above;
    for (int r = 0; r < m_table->headingRows(); ++r) above << table->cellAt(r, m_column);
    return above;
}

bool CellPart::isValid() const {
    const QList<QTextTableCell> at = cells();
    return !at.isEmpty() && std::all_of(at.begin(), at.end(), [](const QTextTableCell& c) { return c.isValid(); });
}

QString CellPart::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || !isValid()) return {};
    // A heading over several columns stands over each; the words of one cell are said once.
    QStringList words;
    for (const QTextTableCell& cell : cells())
        if (const QString text = cellText(cell); !text.isEmpty() && !words.contains(text)) words << text;
    return words.join(u' ');
}

QList<QAccessibleInterface*> CellPart::columnHeaderCells() const {
    QAccessibleInterface* heading = m_row >= 0 ? m_table->headingOf(m_column) : nullptr;
    return heading ? QList<QAccessibleInterface*>{heading} : QList<QAccessibleInterface*>{};
}

QWindow* CellPart::window() const {
    return m_table->window();
}

QAccessibleInterface* CellPart::parent() const {
    return m_table;
}

QRect CellPart::rect() const {
    QTextBrowser* browser = m_table->browser();
    if (!isValid() || !browser) return {};
    QRectF shown;
    for (const QTextTableCell& cell : cells())
        shown |= browser->document()->documentLayout()->blockBoundingRect(cell.firstCursorPosition().block());
    return onScreen(browser, shown);
}

QAccessibleInterface* makeFor(const QString& className, QObject* object) {
    if (className != QLatin1String("QTextBrowser")) return nullptr;
    auto* browser = qobject_cast<QTextBrowser*>(object);
    return browser && browser->property(kReadAsPage).toBool() ? new TextPageAccessible(browser) : nullptr;
}

// The page's parts in order: a paragraph with words, a table; a frame of another kind is
// looked into.
void collect(QTextBrowser* browser, QTextFrame* frame, QList<QAccessible::Id>& parts) {
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* inner = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(inner))
                parts << QAccessible::registerAccessibleInterface(new TablePart(browser, table));
            else
                collect(browser, inner, parts);
        } else if (!it.currentBlock().text().trimmed().isEmpty()) {
            parts << QAccessible::registerAccessibleInterface(new ParagraphPart(browser, it.currentBlock()));
        }
    }
}

}  // namespace

void TextPageAccessible::readAsPage(QTextBrowser* browser) {
    static const bool installed = (QAccessible::installFactory(&makeFor), true);
    Q_UNUSED(installed);
    browser->setProperty(kReadAsPage, true);
}

TextPageAccessible::TextPageAccessible(QTextBrowser* browser) : QAccessibleWidget(browser, QAccessible::Document) {}

TextPageAccessible::~TextPageAccessible() {
    forgetParts();
}

QTextBrowser* TextPageAccessible::browser() const {
    return static_cast<QTextBrowser*>(widget());
}

void TextPageAccessible::forgetParts() const {
    for (const QAccessible::Id id : std::as_const(m_parts)) QAccessible::deleteAccessibleInterface(id);
    m_parts.clear();
}

const QList<QAccessible::Id>& TextPageAccessible::parts() const {
    QTextDocument* doc = browser()->document();
    if (doc != m_madeFor || doc->revision() != m_revision) {
        forgetParts();
        collect(browser(), doc->rootFrame(), m_parts);
        QList<TablePart*> tables;
        for (const QAccessible::Id id : std::as_const(m_parts))
            if (auto* table = dynamic_cast<TablePart*>(QAccessible::accessibleInterface(id))) tables << table;
        for (int i = 0; i < tables.size(); ++i) tables.at(i)->setPlace(i + 1, int(tables.size()));
        m_madeFor = doc;
        m_revision = doc->revision();
    }
    return m_parts;
}

QAccessible::State TextPageAccessible::state() const {
    QAccessible::State st = QAccessibleWidget::state();
    st.readOnly = true;
    return st;
}

QString TextPageAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Value) return QAccessibleWidget::text(t);
    QStringList lines;
    for (const QAccessible::Id id : parts()) {
        QAccessibleInterface* part = QAccessible::accessibleInterface(id);
        if (const auto* table = dynamic_cast<const TablePart*>(part))
            lines << table->lines();
        else if (part)
            lines << part->text(QAccessible::Name);
    }
    return lines.join(u'\n');
}

int TextPageAccessible::childCount() const {
    return int(parts().size());
}

QAccessibleInterface* TextPageAccessible::child(int index) const {
    const QList<QAccessible::Id>& all = parts();
    return index >= 0 && index < all.size() ? QAccessible::accessibleInterface(all.at(index)) : nullptr;
}

int TextPageAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const QList<QAccessible::Id>& all = parts();
    for (int i = 0; i < all.size(); ++i)
        if (QAccessible::accessibleInterface(all.at(i)) == child) return i;
    return -1;
}

QAccessibleInterface* TextPageAccessible::childAt(int x, int y) const {
    for (int i = 0; i < childCount(); ++i)
        if (QAccessibleInterface* part = child(i); part && part->rect().contains(x, y)) return part;
    return nullptr;
}

}  // namespace tavo
