// A label's text as the name a screen reader speaks for its field.
#include "client/widgets/AccessibleNames.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace tavo {
namespace {

TEST(SpokenLabel, IsTheLabelAsReadWithoutMarksColonsOrSpacing) {
    const struct {
        const char* label;
        const char* spoken;
    } cases[] = {
        {"企 业 ID：", "企业ID"},                   // spaced out for alignment, full-width colon
        {"姓      名：", "姓名"},                   // a run of blanks
        {"短信转发手机号码:", "短信转发手机号码"},  // half-width colon
        {"天(&D)", "天"},                           // a mnemonic in brackets after the words
        {"确定（&O）", "确定"},                     // the same in full-width brackets
        {"包&含", "包含"},                          // a mnemonic mark inside the words
        {"Tom && Jerry", "Tom & Jerry"},            // a doubled mark is one "&"
        {"Send  to :", "Send to"},                  // blanks between Latin words are one
        {"查询记录总数： ", "查询记录总数"},        // blanks after the colon
        {"发送\u3000时间\u3000：", "发送时间"},     // ideographic spaces
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SpokenLabel(QString::fromUtf8(c.label)).toStdString(), c.spoken) << c.label;
}

TEST(SpokenLabel, TheLabelNamesItsFieldAndIsItsBuddy) {
    QWidget page;
    auto* field = new QLineEdit(&page);
    QLabel* label = LabelFor(QStringLiteral("手机号码："), field, &page);
    EXPECT_EQ(label->buddy(), field);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name), QStringLiteral("手机号码"));
    // Readers that follow the label's relation find the label too.
    const auto labels = QAccessible::queryAccessibleInterface(field)->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first().first->object(), label);
}

// A drop-down is spoken by its value whatever its own name, and read by the label it is
// labelled by: that label is spoken as the field's name, not as its padded text.
TEST(SpokenLabel, ADropDownIsNamedThroughItsLabel) {
    QWidget page;
    auto* field = new QComboBox(&page);
    field->addItems({QStringLiteral("姓名"), QStringLiteral("手机号码")});
    QLabel* label = LabelFor(QStringLiteral("性    别："), field, &page);
    EXPECT_EQ(label->text(), QStringLiteral("性    别："));
    const auto labels = QAccessible::queryAccessibleInterface(field)->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first().first->text(QAccessible::Name).toStdString(), "性别");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field->view())->text(QAccessible::Name).toStdString(), "性别");
}

}  // namespace
}  // namespace tavo
