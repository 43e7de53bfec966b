#include "client/widgets/AccessibleNames.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QWidget>

namespace tavo {

namespace {

bool isLatin(QChar c) {
    return c.unicode() < 0x0300;
}

}  // namespace

QString SpokenLabel(const QString& labelText) {
    // A mnemonic written after the words in brackets, "(&D)", is the key alone, not a word.
    static const QRegularExpression bracketed(QStringLiteral("[(（]&[^&][)）]"));
    const QString unmarked = QString(labelText).remove(bracketed);
    QString text;
    text.reserve(unmarked.size());
    for (qsizetype i = 0; i < unmarked.size(); ++i) {
        const QChar c = unmarked.at(i);
        if (c == u'&') {
            if (i + 1 < unmarked.size() && unmarked.at(i + 1) == u'&') text += c, ++i;
            continue;
        }
        text += c;
    }
    text = text.trimmed();
    while (text.endsWith(u'：') || text.endsWith(u':')) text = text.chopped(1).trimmed();

    QString spoken;
    spoken.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            // A run of blanks between two characters: kept only between two Latin ones.
            qsizetype end = i;
            while (end < text.size() && text.at(end).isSpace()) ++end;
            const bool latinBoth =
                !spoken.isEmpty() && isLatin(spoken.back()) && end < text.size() && isLatin(text.at(end));
            if (latinBoth) spoken += u' ';
            i = end - 1;
            continue;
        }
        spoken += c;
    }
    return spoken;
}

void NameByLabel(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    const QString name = SpokenLabel(label->text());
    field->setAccessibleName(name);
    if (auto* combo = qobject_cast<QComboBox*>(field)) {
        label->setAccessibleName(name);
        combo->view()->setAccessibleName(name);  // its list, read while it is open
    }
}

QLabel* LabelFor(const QString& text, QWidget* field, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    NameByLabel(label, field);
    return label;
}

void NameByCurrentTab(QTabWidget* tabs) {
    const auto name = [tabs] { tabs->setAccessibleName(SpokenLabel(tabs->tabText(tabs->currentIndex()))); };
    name();
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, name);
}

}  // namespace tavo
