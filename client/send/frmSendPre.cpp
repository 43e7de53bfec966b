#include "client/send/frmSendPre.h"

#include "client/send/CstMessages.h"
#include "client/send/CstPreviewModel.h"
#include "client/widgets/BoundedText.h"
#include "client/widgets/HeadedTableAccessible.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace tavo {

namespace {

// Draws the header rows: a merged cell wider than the grid (the parts' "短信内容" over three
// wide columns) has its caption centred in the part of it that is in view, so the caption
// shows whatever the window's width and the horizontal scroll. A message is painted whole,
// wrapped, with no character (a grapheme) longer than the bound on one.
class PreviewHeaderDelegate final : public BoundedTextDelegate {
public:
    PreviewHeaderDelegate(QTableView* view, int headerRows)
        : BoundedTextDelegate(view, Shown::Whole), m_view(view), m_rows(headerRows) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.row() >= m_rows) {
            BoundedTextDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString caption = opt.text;
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const QRect shown = opt.rect.intersected(m_view->viewport()->rect());
        if (shown.isEmpty() || caption.isEmpty()) return;
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(QPalette::Text));
        painter->drawText(shown.adjusted(2, 0, -2, 0), Qt::AlignCenter, caption);
        painter->restore();
    }

private:
    QTableView* m_view;
    int m_rows;
};

}  // namespace

frmSendPre::frmSendPre(const CstBuild* build, QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("发送预览"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    vfgPre = new QTableView(this);
    vfgPre->setObjectName(QStringLiteral("vfgPre"));
    // Read as a table of the messages, headed by the two rows of captions over its columns.
    HeadedTableAccessible::headWith(vfgPre, CstPreviewModel::kHeaderRows);
    vfgPre->setAccessibleName(QStringLiteral("发送预览"));
    vfgPre->horizontalHeader()->setVisible(false);
    vfgPre->verticalHeader()->setVisible(false);
    vfgPre->setSelectionBehavior(QAbstractItemView::SelectRows);
    vfgPre->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vfgPre->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vfgPre->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    if (build) {
        m_model = new CstPreviewModel(*build, this);
        vfgPre->setModel(m_model);
        vfgPre->setItemDelegate(new PreviewHeaderDelegate(vfgPre, CstPreviewModel::kHeaderRows));
        // A scroll moves the caption within its cell: the view is drawn anew, not shifted.
        connect(vfgPre->horizontalScrollBar(), &QScrollBar::valueChanged, vfgPre->viewport(),
                qOverload<>(&QWidget::update));
        for (const QRect& s : m_model->spans()) vfgPre->setSpan(s.y(), s.x(), s.height(), s.width());
        vfgPre->setColumnWidth(0, 50);
        vfgPre->setColumnWidth(1, 110);
        // Parts of two or more get wide columns of their own.
        const int partWidth = m_model->mostParts() >= 2 ? 333 : 420;
        for (int c = 2; c < m_model->columnCount(); ++c) vfgPre->setColumnWidth(c, partWidth);
        // The room the window leaves goes to the last part, and every message row is as tall as
        // the longest part wraps to in its column: each message is read whole, its end and
        // signature too. One height for all rows costs nothing per row, however many there are.
        vfgPre->horizontalHeader()->setStretchLastSection(true);
        vfgPre->setWordWrap(true);
        vfgPre->setTextElideMode(Qt::ElideNone);
        const QFontMetrics metrics(vfgPre->font());
        // A line as tall and a character as wide as a message's can be: a full-width character
        // may come from a fallback font of its own, with lines taller than the view's font has.
        const QString sample = QStringLiteral("字W");
        const int lineHeight =
            std::max(metrics.lineSpacing(), metrics.boundingRect(QRect(0, 0, 10000, 10000), 0, sample).height());
        const int rowHeight = vfgPre->verticalHeader()->defaultSectionSize();
        // The cell keeps a margin each side.
        const int charWidth =
            std::max(metrics.horizontalAdvance(sample.at(0)), metrics.horizontalAdvance(sample.at(1)));
        const int margin = 2 * (vfgPre->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, vfgPre) + 1);
        const int perLine = std::max(1, (partWidth - margin) / std::max(charWidth, 1));
        const int lines = std::max(1, (m_model->longestPart() + perLine - 1) / perLine);
        const int padding = std::max(4, rowHeight - metrics.lineSpacing());
        vfgPre->verticalHeader()->setDefaultSectionSize(std::max(rowHeight, lines * lineHeight + padding));
        for (int r = 0; r < CstPreviewModel::kHeaderRows; ++r) vfgPre->setRowHeight(r, rowHeight);
    }
    xbOK = new QPushButton(QStringLiteral("确定"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(xbOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(vfgPre, 1);
    layout->addLayout(buttons);
    resize(760, 420);
    connect(xbOK, &QPushButton::clicked, this, &QDialog::accept);
}

frmSendPre::~frmSendPre() = default;

void frmSendPre::MeShow(const CstBuild* build, QWidget* owner) {
    frmSendPre w(build, owner);
    w.exec();
}

}  // namespace tavo
