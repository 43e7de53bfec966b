// What a cell paints of its text: bounded by what the cell can show, however long the text or
// any one of its characters, and the same text where it fits. Both views of long lists paint
// through the bound.
#include "client/widgets/BoundedText.h"
#include "client/widgets/UniformGridView.h"
#include "client/widgets/UniformTableView.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QProxyStyle>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QStyleOptionViewItem>
#include <QTextBoundaryFinder>

namespace tavo {
namespace {

// The ellipsis is a single UTF-16 unit, so a cut text ends in exactly one extra unit; the checks
// below chop that unit before counting graphemes and allow one unit over the bound for it.
const QString kEllipsis(QChar(0x2026));

// Counts user-perceived characters: each boundary the finder reaches after the start closes one
// grapheme, and toNextBoundary returns -1 once the end is passed, which ends the loop. The family
// emoji below counts as 1 though it is 19 units.
qsizetype graphemesIn(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (finder.toNextBoundary() > 0) ++n;
    return n;
}

// Appends U+0301 combining acute accents, which all join the base into one grapheme however many
// there are: withMarks("a", 3000) is one grapheme of 3001 units.
QString withMarks(const QString& base, int marks) {
    return base + QString(marks, QChar(0x0301));
}

TEST(BoundCellTextTest, KeepsWhatFitsAndCutsWhatCannotShow) {
    const QString family = QString::fromUtf8("👨🏻‍👩🏻‍👧🏻‍👦🏻");  // 19 units, one grapheme
    ASSERT_EQ(graphemesIn(family), 1);
    QString faces;
    for (int i = 0; i < 200; ++i) faces += QString::fromUtf8("😀");
    QString marked;  // 100 graphemes of 41 units each
    for (int i = 0; i < 100; ++i) marked += withMarks(QStringLiteral("e"), 40);
    // The width counts graphemes kept, as the expected texts show: a million x at width 150 keep
    // 150 x plus the ellipsis; 200 faces of two units each at width 50 keep faces.left(100), which
    // is 50 faces; width 0 still keeps one grapheme, "1", before the ellipsis.
    struct Case {
        const char* name;
        QString text;
        int width;
        QString expected;  // empty: only the bounds are checked
    } cases[] = {
        {"a number", QStringLiteral("13800138000"), 100, QStringLiteral("13800138000")},
        {"a name that fits", QStringLiteral("张伟 Zhāng Wěi é́"), 300, QStringLiteral("张伟 Zhāng Wěi é́")},
        {"an emoji sequence", family + family, 200, family + family},
        {"a long plain text", QString(1000000, QLatin1Char('x')), 150, QString(150, QLatin1Char('x')) + kEllipsis},
        {"3,000 accents on one letter", withMarks(QStringLiteral("名"), 3000), 200, {}},
        {"3,000 accents, a narrow cell", withMarks(QStringLiteral("a"), 3000), 3, {}},
        {"many long graphemes", marked, 40, {}},
        {"pairs", faces, 50, faces.left(100) + kEllipsis},
        {"no width", QStringLiteral("13800138000"), 0, QStringLiteral("1") + kEllipsis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = BoundCellText(c.text, c.width);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(out, c.expected);
        }
        // The ellipsis is dropped before counting so that only graphemes taken from the input
        // count against the width.
        const qsizetype graphemes = graphemesIn(out.endsWith(kEllipsis) ? out.chopped(1) : out);
        // max(1, width) because a cut text keeps at least its first grapheme, as the no-width case
        // shows.
        EXPECT_LE(graphemes, std::max(1, c.width));
        // Each kept grapheme may hold at most kMaxGraphemeUnits units, plus one unit for the
        // ellipsis: the 3001-unit single grapheme at width 3 must come out no longer than 3 *
        // kMaxGraphemeUnits + 1.
        EXPECT_LE(out.size(), std::max(1, c.width) * kMaxGraphemeUnits + 1);
        // An ellipsis appears exactly when the output differs from the input: an unchanged text
        // never gets one and a cut text always does.
        EXPECT_EQ(out.endsWith(kEllipsis), out != c.text);
        // With an ellipsis only the first unit is checked as a prefix, because an over-long
        // grapheme is itself shortened; without one the output must be the input itself.
        EXPECT_TRUE(c.text.startsWith(out.endsWith(kEllipsis) ? out.left(1) : out));
        // Every surrogate in the output must have its partner next to it, so no cut falls between
        // the two units of a character outside the first plane.
        for (qsizetype i = 0; i < out.size(); ++i) {
            if (out[i].isHighSurrogate()) {
                EXPECT_TRUE(i + 1 < out.size() && out[i + 1].isLowSurrogate()) << i;
            }
            if (out[i].isLowSurrogate()) {
                EXPECT_TRUE(i > 0 && out[i - 1].isHighSurrogate()) << i;
            }
        }
    }
}

// A cell that shows its text whole (a wrapped message) keeps every character; only one longer
// than the bound on a grapheme is cut, never inside a surrogate pair.
TEST(BoundCellTextTest, WholeTextsKeepEveryGraphemeEachBounded) {
    const QString face = QString::fromUtf8("😀");
    const QString faceMarked = face + QString(40, QChar(0x0301));  // 42 units, one grapheme
    QString longMessage;
    for (int i = 0; i < 1000; ++i) longMessage += QStringLiteral("长");
    // The expected texts hold for a bound of 32 units: "a" and 30 accents fill 31, the U+1D167
    // pair would need units 32 and 33, so the pair and the 10 accents after it, all the same
    // grapheme, are dropped rather than split; likewise 3,000 accents shrink to kMaxGraphemeUnits
    // - 1 while the text around them stays.
    struct Case {
        const char* name;
        QString text;
        QString expected;
    } cases[] = {
        {"a message of plain characters", longMessage, longMessage},
        {"an emoji sequence", QString::fromUtf8("👨🏻‍👩🏻‍👧🏻‍👦🏻 好"), QString::fromUtf8("👨🏻‍👩🏻‍👧🏻‍👦🏻 好")},
        {"3,000 accents on one letter amid text", QStringLiteral("你好") + withMarks(QStringLiteral("a"), 3000) + longMessage,
         QStringLiteral("你好") + withMarks(QStringLiteral("a"), kMaxGraphemeUnits - 1) + longMessage},
        {"marks on a pair, cut after 32 units", QString(31, QLatin1Char('x')) + faceMarked + QStringLiteral("!"),
         QString(31, QLatin1Char('x')) + faceMarked.left(kMaxGraphemeUnits) + QStringLiteral("!")},
        {"a mark outside the first plane whose first unit is the 32nd",
         withMarks(QStringLiteral("a"), 30) + QString::fromUcs4(U"\U0001D167") + QString(10, QChar(0x0301)),
         withMarks(QStringLiteral("a"), 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // BoundGraphemes takes no width: it keeps every grapheme and only shortens one longer than
        // kMaxGraphemeUnits units.
        const QString out = BoundGraphemes(c.text);
        EXPECT_EQ(out, c.expected);
        // Re-splits the output and checks each grapheme's span, next minus at, against the bound.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, out);
        for (qsizetype at = 0, next; (next = finder.toNextBoundary()) > 0; at = next)
            EXPECT_LE(next - at, kMaxGraphemeUnits) << at;
    }
}

// A style that notes the longest text it is asked to draw in an item.
class NotingStyle final : public QProxyStyle {
public:
    // drawControl is const, hence longest is mutable; it records the length in UTF-16 units of
    // each item view cell text as the view hands it to the style, then draws as usual.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_ItemViewItem)
            if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
                longest = std::max(longest, item->text.size());
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable qsizetype longest = 0;
};

TEST(BoundCellTextTest, BothViewsOfLongListsPaintABoundedText) {
    // One grapheme of 3001 units: had any view painted it whole, longest would equal name.size(),
    // so a smaller value shows the view bounded it.
    const QString name = withMarks(QStringLiteral("名"), 3000);
    {
        QStandardItemModel model(3, 2);
        for (int r = 0; r < 3; ++r) {
            model.setItem(r, 0, new QStandardItem(QStringLiteral("1380013800%1").arg(r)));
            model.setItem(r, 1, new QStandardItem(name));
        }
        NotingStyle style;  // not owned by the view: it must outlive it
        UniformTableView view;
        view.setStyle(&style);
        view.setModel(&model);
        view.setColumnWidth(0, 120);
        view.setColumnWidth(1, 150);
        view.resize(400, 200);
        // grab renders the view into a pixmap, which runs the paint path through the style without
        // showing the window.
        view.grab();
        EXPECT_GT(style.longest, 0) << "nothing painted";
        // No cell may paint more than 150 bounded graphemes and an ellipsis, 150 being the pixel
        // width of the wider column.
        EXPECT_LE(style.longest, 150 * kMaxGraphemeUnits + 1);
        EXPECT_LT(style.longest, name.size());
    }
    {
        QStringListModel model({QStringLiteral("13800138000"), name});
        NotingStyle style;
        UniformGridView view;
        view.setStyle(&style);
        view.setModel(&model);
        view.resize(400, 200);
        view.grab();
        EXPECT_GT(style.longest, 0) << "nothing painted";
        // The grid is given no column widths, so only the cut itself is checked here, not a size
        // limit.
        EXPECT_LT(style.longest, name.size());
    }
}

}  // namespace
}  // namespace tavo
