#pragma once

// Draws the account grid's cells without a focus rectangle; the link column is also never
// highlighted as selected, and the delegate tells where a cell's drawn text lies so that only
// the link's text reacts to the pointer.

#include "client/widgets/BoundedText.h"

namespace tavo {

class LinkDelegate : public BoundedTextDelegate {
    Q_OBJECT
public:
    // link: the cells hold links (no selection highlight either).
    explicit LinkDelegate(bool link, QObject* parent = nullptr) : BoundedTextDelegate(parent), m_link(link) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The rectangle the centred text of a cell takes; empty for a cell without text.
    static QRect textRect(const QRect& cell, const QString& text, const QFont& font);

private:
    bool m_link;
};

}  // namespace tavo
