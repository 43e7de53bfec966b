#pragma once

// Colours the placeholders of the custom template red while it is edited: every
// "{" + header + "}" of a data column (columns 1 and up), at most 100 per column and line.
// Only the look changes, never the text.

#include <QStringList>
#include <QSyntaxHighlighter>

namespace tavo {

class CstHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit CstHighlighter(QTextDocument* document);
    // The table's headers (column 0 included; it is never a placeholder).
    void setHeaders(const QStringList& headers);

protected:
    void highlightBlock(const QString& text) override;

private:
    QStringList m_placeholders;
};

}  // namespace tavo
