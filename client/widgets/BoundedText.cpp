#include "client/widgets/BoundedText.h"

#include <QApplication>
#include <QStyle>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace tavo {

QString BoundCellText(const QString& text, int widthPixels) {
    const qsizetype graphemes = std::max(1, widthPixels);
    // Nothing to cut: no more units than graphemes allowed, so no grapheme can be too long
    // either.
    if (text.size() <= std::min<qsizetype>(graphemes, kMaxGraphemeUnits)) return text;
    // The boundaries are found in no more of the text than the graphemes allowed can hold.
    const qsizetype window = std::min<qsizetype>(text.size(), (graphemes + 1) * kMaxGraphemeUnits);
    const QStringView head = QStringView(text).left(window);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head.data(), int(head.size()));
    QString out;
    out.reserve(std::min<qsizetype>(window, graphemes * 2) + 1);
    bool cut = false;
    qsizetype at = 0;
    for (qsizetype n = 0; n < graphemes && at < head.size(); ++n) {
        qsizetype next = finder.toNextBoundary();
        if (next <= at) next = head.size();
        if (next == head.size() && window < text.size()) {
            // The window ends inside this grapheme, or at a boundary its last unit did not
            // decide: it is not taken whole.
            cut = true;
            if (next - at <= kMaxGraphemeUnits) break;
        }
        qsizetype take = next - at;
        if (take > kMaxGraphemeUnits) {
            take = kMaxGraphemeUnits;
            if (head[at + take - 1].isHighSurrogate()) --take;  // never half a pair
            cut = true;
        }
        out.append(head.mid(at, take));
        at = next;
    }
    if (at < text.size()) cut = true;
    if (cut) out.append(QChar(0x2026));
    return out;
}

QString BoundGraphemes(const QString& text) {
    if (text.size() <= kMaxGraphemeUnits) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    QString out;
    qsizetype at = 0;
    qsizetype kept = 0;  // of text, what is already in out (or all of it, when out stays empty)
    while (at < text.size()) {
        qsizetype next = finder.toNextBoundary();
        if (next <= at) next = text.size();
        if (next - at > kMaxGraphemeUnits) {
            qsizetype take = kMaxGraphemeUnits;
            if (text[at + take - 1].isHighSurrogate()) --take;  // never half a pair
            if (out.isEmpty()) out.reserve(text.size());
            out.append(QStringView(text).mid(kept, at + take - kept));
            kept = next;
        }
        at = next;
    }
    if (kept == 0) return text;
    out.append(QStringView(text).mid(kept));
    return out;
}

QString BoundedTextDelegate::bounded(const QString& text, int widthPixels) const {
    return m_shown == Shown::Whole ? BoundGraphemes(text) : BoundCellText(text, widthPixels);
}

void BoundedTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (opt.features & QStyleOptionViewItem::HasDisplay) opt.text = bounded(opt.text, opt.rect.width());
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

QSize BoundedTextDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant hint = index.data(Qt::SizeHintRole);
    if (hint.isValid()) return qvariant_cast<QSize>(hint);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (opt.features & QStyleOptionViewItem::HasDisplay) opt.text = bounded(opt.text, kMaxMeasuredCellPixels);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    return style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
}

}  // namespace tavo
