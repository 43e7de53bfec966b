// A label's text as the name a screen reader speaks for its field.
#include "client/widgets/AccessibleNames.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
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

// A drop-down is named by the label it is labelled by, spoken as the field's name and not as
// its padded text, and not by its value, which it reads as its value.
TEST(SpokenLabel, ADropDownIsNamedByItsLabelAndReadsItsValue) {
    QWidget page;
    auto* field = new QComboBox(&page);
    field->setPlaceholderText(QStringLiteral("请选择"));
    field->addItems({QStringLiteral("男"), QStringLiteral("女")});
    QLabel* label = LabelFor(QStringLiteral("性    别："), field, &page);
    EXPECT_EQ(label->text(), QStringLiteral("性    别："));
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::ComboBox);
    for (const int shown : {-1, 1}) {
        field->setCurrentIndex(shown);
        EXPECT_EQ(box->text(QAccessible::Name).toStdString(), "性别") << shown;
    }
    EXPECT_EQ(box->text(QAccessible::Value).toStdString(), "女");
    const auto labels = box->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first().first->text(QAccessible::Name).toStdString(), "性别");
    // Its list, read while it is open, is its one child and has its name.
    ASSERT_EQ(box->childCount(), 1);
    EXPECT_EQ(box->child(0)->object(), field->view());
    EXPECT_EQ(box->indexOfChild(box->child(0)), 0);
    EXPECT_EQ(box->child(0)->text(QAccessible::Name).toStdString(), "性别");
    EXPECT_TRUE(box->state().expandable);
    EXPECT_FALSE(box->state().editable);

    // One that can be typed in reads its line as its value and has the line as a child too.
    auto* typed = new QComboBox(&page);
    typed->setEditable(true);
    LabelFor(QStringLiteral("短信模板："), typed, &page);
    typed->lineEdit()->setText(QStringLiteral("您好"));
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(typed);
    EXPECT_EQ(line->text(QAccessible::Name).toStdString(), "短信模板");
    EXPECT_EQ(line->text(QAccessible::Value).toStdString(), "您好");
    ASSERT_EQ(line->childCount(), 2);
    EXPECT_EQ(line->child(1)->object(), typed->lineEdit());
    EXPECT_TRUE(line->state().editable);
    EXPECT_EQ(line->child(1)->text(QAccessible::Name).toStdString(), "短信模板");
}

// Fields named without NameByLabel: one given a label as its buddy alone is read by the label's
// words, not by its raw text with the key mark and colon; the line of a drop-down made one that
// can be typed in after it was named is read by the drop-down's name. Both once shown.
TEST(SpokenLabel, ABuddyAloneAndALineMadeLaterAreNamedByTheWords) {
    QWidget page;
    auto* key = new QLineEdit(&page);
    auto* contains = new QLabel(QStringLiteral("包含(&I)："), &page);
    contains->setBuddy(key);
    auto* sheet = new QComboBox(&page);
    sheet->setAccessibleName(QStringLiteral("选择工作表"));
    sheet->setEditable(true);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(key)->text(QAccessible::Name).toStdString(), "包含");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet->lineEdit())->text(QAccessible::Name).toStdString(),
              "选择工作表");
}

TEST(SpokenCaption, IsTheCaptionAsReadWithoutTheBlanksThatSpaceItOut) {
    const struct {
        const char* caption;
        const char* spoken;
    } cases[] = {
        {"发    送", "发送"},             // spaced out to the button's width
        {"退  出(&X)", "退出(X)"},        // the mark dropped as Qt drops it, the key kept
        {"添加列(&A)", "添加列(A)"},      // nothing to drop but the mark
        {"Tom && Jerry", "Tom & Jerry"},  // a doubled mark is one "&"
        {"Send  now", "Send now"},        // blanks between Latin words are one
        {"发送\u3000预览", "发送预览"},   // an ideographic space
        {"浏览...", "浏览..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpokenCaption(QString::fromUtf8(c.caption)).toStdString(), c.spoken) << c.caption;
}

// A push button is named by its caption as read, whatever caption it has when asked; a name
// given it wins. It reads and acts otherwise as Qt's own button does.
TEST(SpokenCaption, NamesAPushButtonAndKeepsWhatItDoes) {
    QWidget page;
    auto* send = new QPushButton(QStringLiteral("发    送"), &page);
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(send);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name).toStdString(), "发送");
    EXPECT_EQ(send->text(), QStringLiteral("发    送"));  // the caption shown keeps its blanks
    send->setText(QStringLiteral("取  消(&C)"));
    EXPECT_EQ(button->text(QAccessible::Name).toStdString(), "取消(C)");
    EXPECT_EQ(button->text(QAccessible::Accelerator),
              QKeySequence(Qt::ALT | Qt::Key_C).toString(QKeySequence::NativeText));
    send->setAccessibleName(QStringLiteral("立即发送"));
    EXPECT_EQ(button->text(QAccessible::Name).toStdString(), "立即发送");

    send->setDefault(true);
    EXPECT_TRUE(button->state().defaultButton);
    QAccessibleActionInterface* actions = button->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_FALSE(actions->actionNames().isEmpty());
    EXPECT_EQ(actions->actionNames().first(), QAccessibleActionInterface::pressAction());
    QSignalSpy clicked(send, &QPushButton::clicked);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(clicked.wait(1000));
    send->setEnabled(false);
    EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));

    auto* toggle = new QPushButton(QStringLiteral("置  顶"), &page);
    toggle->setCheckable(true);
    toggle->setChecked(true);
    QAccessibleInterface* ticked = QAccessible::queryAccessibleInterface(toggle);
    EXPECT_EQ(ticked->role(), QAccessible::CheckBox);
    EXPECT_TRUE(ticked->state().checkable);
    EXPECT_TRUE(ticked->state().checked);
    ticked->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(toggle->isChecked());
}

}  // namespace
}  // namespace tavo
