#pragma once

// What a cell paints of its text. A view lays out and elides whatever text it is handed, and the
// cost of that grows with the text, not with the cell: a name of thousands of combining accents
// holds the window for seconds on each repaint. A cell paints at most what it could show.

#include <QStyledItemDelegate>

namespace tavo {

// The longest a single character (a grapheme: a base and the marks, joiners and modifiers on
// it) is painted, in UTF-16 units. The longest real ones (emoji sequences with skin tones)
// take under twenty.
inline constexpr int kMaxGraphemeUnits = 32;

// text cut to what a cell widthPixels wide can show: no more graphemes than it has pixels (no
// character that shows is narrower than a pixel), none longer than kMaxGraphemeUnits. A text
// cut short ends in "…". A text within the bound comes back as it is. The work is bounded by
// the width, whatever the length of text.
QString BoundCellText(const QString& text, int widthPixels);

// The item delegate of the views of long lists: paints as QStyledItemDelegate does, the text
// bounded by BoundCellText for the cell's width first.
class BoundedTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace tavo
