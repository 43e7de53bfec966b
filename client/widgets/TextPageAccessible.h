#pragma once

// What assistive technology sees of a read-only page shown in a text browser (a bill from the
// service): a document whose children are its paragraphs and its tables, in the page's order,
// a table named by the page (and its place, where the page has several) with its rows and cells,
// its columns headed by the rows of headings (<th>) above them. Qt's own reading of the browser is one text in which a
// table's cells run together with frame marks (U+FDD0, U+FDD1) between them.
//
// The parts are made when a reader asks for them, from the page shown then, and let go when
// the page changes.

#include <QAccessibleWidget>
#include <QList>

class QTextBrowser;

namespace tavo {

class TextPageAccessible : public QAccessibleWidget {
public:
    // Lets Qt make this interface for the browser. Call it before anything asks for the
    // browser's interface.
    static void readAsPage(QTextBrowser* browser);

    explicit TextPageAccessible(QTextBrowser* browser);
    ~TextPageAccessible() override;
    TextPageAccessible(const TextPageAccessible&) = delete;
    TextPageAccessible& operator=(const TextPageAccessible&) = delete;

    QAccessible::Role role() const override { return QAccessible::Document; }
    QAccessible::State state() const override;
    // The page's text: a line a paragraph or a table's row, the cells of a row apart by tabs.
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    QTextBrowser* browser() const;
    // The parts of the page shown now, made again when it has changed since.
    const QList<QAccessible::Id>& parts() const;
    void forgetParts() const;

    mutable QList<QAccessible::Id> m_parts;
    mutable const void* m_madeFor = nullptr;  // the document they were made from
    mutable int m_revision = -1;              // and its revision then
};

}  // namespace tavo
