/*
 * Keeps the "{header}" strings of columns 1 and up, rehighlights the whole document only when they
 * change, and colours each occurrence red block by block.
 */
#include "client/send/CstHighlighter.h"

#include <QTextCharFormat>

namespace tavo {

namespace {
constexpr int kMostPerColumn = 100;
}

CstHighlighter::CstHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void CstHighlighter::setHeaders(const QStringList& headers) {
    QStringList placeholders;
    for (qsizetype c = 1; c < headers.size(); ++c) placeholders << QLatin1Char('{') + headers[c] + QLatin1Char('}');
    // Same placeholders: a rehighlight would repaint every block for nothing.
    if (placeholders == m_placeholders) return;
    m_placeholders = placeholders;
    rehighlight();
}

void CstHighlighter::highlightBlock(const QString& text) {
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    for (const QString& p : m_placeholders) {
        qsizetype from = 0;
        for (int n = 0; n < kMostPerColumn; ++n) {
            const qsizetype at = text.indexOf(p, from);
            if (at < 0) break;
            setFormat(static_cast<int>(at), static_cast<int>(p.size()), red);
            // The search resumes one past the match's start, not its end.
            from = at + 1;
        }
    }
}

}  // namespace tavo
