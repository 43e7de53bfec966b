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

// text with each grapheme cut to kMaxGraphemeUnits and nothing else changed: for a cell that
// shows its text whole (wrapped over lines), where only what one character costs is bounded.
// A text without such a grapheme comes back as it is.
QString BoundGraphemes(const QString& text);

// How wide a text a cell is measured for (a column sized to its contents): no column is laid
// out wider than this many pixels.
inline constexpr int kMaxMeasuredCellPixels = 4096;

// The item delegate of every view that shows a file's or a user's text: paints and measures as
// QStyledItemDelegate does, the text bounded first. An elided cell's text is bounded by
// BoundCellText for the cell's width; a cell that shows its text whole (a wrapped message)
// keeps all of it, each grapheme bounded by BoundGraphemes.
class BoundedTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Shown { Elided, Whole };
    explicit BoundedTextDelegate(QObject* parent = nullptr, Shown shown = Shown::Elided)
        : QStyledItemDelegate(parent), m_shown(shown) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QString bounded(const QString& text, int widthPixels) const;
    Shown m_shown;
};

}  // namespace tavo
