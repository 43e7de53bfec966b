/*
 * Paints cells through the bounded-text delegate with the focus state removed, and for link cells
 * the selection state too, and gives the centred text's rectangle for pointer tests.
 */
#include "client/accounts/LinkDelegate.h"

#include <QFontMetrics>

namespace tavo {

void LinkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    if (m_link) plain.state &= ~QStyle::State_Selected;
    BoundedTextDelegate::paint(painter, plain, index);
}

QRect LinkDelegate::textRect(const QRect& cell, const QString& text, const QFont& font) {
    if (text.isEmpty()) return {};
    const QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(text);
    const int h = fm.height();
    // Text 40 wide and 12 high in a cell centred at (100, 20) gives the rectangle at x 80, y 14,
    // 40 by 12.
    return QRect(cell.center().x() - w / 2, cell.center().y() - h / 2, w, h);
}

}  // namespace tavo
