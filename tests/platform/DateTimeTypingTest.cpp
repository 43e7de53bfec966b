// Digits typed after a click go into the date or time section that was clicked, in every
// display format the program uses, a whole-hour one with its fixed ":00" included.

#include "platform/gui/DateTimeTyping.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavo;

namespace {

QLineEdit* lineOf(QDateTimeEdit& edit) {
    return edit.findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
}

// Clicks the field's text at the given character and types keys.
void clickAndType(QDateTimeEdit& edit, int character, const QString& keys) {
    QLineEdit* line = lineOf(edit);
    line->deselect();
    // Just past the frame and the text's margin, then into the character.
    const QString text = line->text();
    const int x = 4 + line->fontMetrics().horizontalAdvance(text.left(character)) +
                  line->fontMetrics().horizontalAdvance(text.mid(character, 1)) / 2;
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
    QTest::keyClicks(&edit, keys);
}

TEST(DateTimeTypingTest, DigitsTypedAfterAClickReplaceTheClickedSection) {
    DateTimeTyping::install();
    DateTimeTyping::install();  // once only
    EXPECT_EQ(qApp->findChildren<DateTimeTyping*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    const struct {
        const char* format;
        int character;  // where the click lands
        const char* keys;
        const char* expected;
    } cases[] = {
        {"HH:mm", 0, "15", "15:30"},
        {"HH:mm", 1, "0945", "09:45"},  // a full section moves on to the next
        {"HH:mm", 4, "05", "10:05"},
        {"HH:00", 1, "17", "17:00"},
        {"HH:00", 4, "08", "08:00"},  // on the fixed ":00"
        {"yyyy-MM-dd", 2, "2027", "2027-12-15"},
        {"yyyy-MM-dd", 6, "03", "2026-03-15"},
        {"yyyy-MM-dd", 9, "09", "2026-12-09"},
        {"yyyy年M月d日", 9, "6", "2026年12月6日"},
        {"yyyy-MM", 6, "07", "2026-07"},
        {"HH:mm:ss", 7, "42", "10:30:42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " at " + std::to_string(c.character) + " typing " + c.keys);
        QDateTimeEdit edit(QDateTime(QDate(2026, 12, 15), QTime(10, 30)));
        edit.setDisplayFormat(QString::fromUtf8(c.format));
        edit.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
        clickAndType(edit, c.character, QString::fromUtf8(c.keys));
        QTest::keyClick(&edit, Qt::Key_Return);
        EXPECT_EQ(edit.text().toStdString(), c.expected);
    }
}

TEST(DateTimeTypingTest, ADraggedSelectionAndADisabledFieldAreLeftAlone) {
    DateTimeTyping::install();
    QDateTimeEdit edit(QDateTime(QDate(2026, 12, 15), QTime(10, 30)));
    edit.setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    QLineEdit* line = lineOf(edit);
    line->setSelection(0, 7);
    DateTimeTyping::selectSectionAtCursor(&edit);
    EXPECT_EQ(line->selectedText(), QStringLiteral("2026-12"));
    edit.setEnabled(false);
    line->deselect();
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(3, line->height() / 2));
    EXPECT_FALSE(line->hasSelectedText());
}

}  // namespace
