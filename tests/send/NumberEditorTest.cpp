// The number editor's line check, the adders behind it and the recipient export.
#include "client/protocol/XmlRowset.h"
#include "client/send/AddCpController.h"
#include "client/send/RecipientEditing.h"
#include "client/send/RecipientListModel.h"
#include "client/send/frmAddCp.h"
#include "platform/core/Prompter.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"
#include "tests/support/TempHome.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavo {
namespace {

using test::FakeCardDirectory;

TEST(NumberEditor, LastLineCheck) {
    ScriptedPrompter prompter;
    FakeCardDirectory cards;
    // The card added with 1 is the one the line check refuses as unsubscribed or invalid; the card
    // added with 0 is accepted.
    cards.addCard(QStringLiteral("13900000001"), QStringLiteral("退订"), 1);
    cards.addCard(QStringLiteral("13900000002"), QStringLiteral("正常"), 0);
    AddCpController c({prompter, cards});
    struct Case {
        QString box;
        bool accepted;
        QString message;  // empty: none
        // This is the kind the prompter records for the prompt, either "warning" or "message".
        QString kind;
    } cases[] = {
        {QStringLiteral("1234"), true, {}, {}},
        {QStringLiteral("13900000002"), true, {}, {}},
        {QStringLiteral("13800000000\n"), true, {}, {}},  // an empty last line
        {QStringLiteral("123"), false, kAddCpTooShortText, QStringLiteral("warning")},
        {QString(), false, kAddCpTooShortText, QStringLiteral("warning")},  // the blank that stands in
        {QStringLiteral("139000000011"), false, kAddCpTooLongText, QStringLiteral("warning")},
        {QStringLiteral("13900000001"), false, QStringLiteral("当前添加的接收者号码为退订或无效"),
         QStringLiteral("message")},
        // Only the last line counts, wherever the caret is.
        {QStringLiteral("1\r\n13800000000"), true, {}, {}},
        {QStringLiteral("13800000000\n13900000001"), false, QStringLiteral("当前添加的接收者号码为退订或无效"),
         QStringLiteral("message")},
        // A pasted apostrophe is no card: a value, not part of a query.
        {QStringLiteral("1390'000"), true, {}, {}},
    };
    for (const Case& k : cases) {
        // The prompter is cleared for each case, so texts holds only what this case showed.
        prompter.clear();
        EXPECT_EQ(c.lineCompleted(k.box), k.accepted) << k.box.toStdString();
        if (k.message.isEmpty()) {
            EXPECT_TRUE(prompter.texts().isEmpty()) << k.box.toStdString();
        } else {
            ASSERT_EQ(prompter.texts(), QStringList{k.message}) << k.box.toStdString();
            EXPECT_EQ(prompter.shown().back().kind, k.kind);
        }
    }
    // Every non-digit is dropped, including the letter, the space, the apostrophe and the newline,
    // leaving 13900001.
    EXPECT_EQ(AddCpController::digitsOnly(QStringLiteral("13a9 00'0\n01")), QStringLiteral("13900001"));
}

TEST(NumberEditor, DialogTakesDigitsAndConfirms) {
    ScriptedPrompter prompter;
    FakeCardDirectory cards;
    frmAddCp dialog({prompter, cards});
    dialog.show();
    // The letters never reach the box, so the line reads 1234 when Return is pressed.
    QTest::keyClicks(dialog.txtRev, QStringLiteral("12a3b4"));
    QTest::keyClick(dialog.txtRev, Qt::Key_Return);
    QTest::keyClicks(dialog.txtRev, QStringLiteral("139000000019"));
    QTest::keyClick(dialog.txtRev, Qt::Key_Return);  // twelve digits: refused, no new line
    // The refused line stays in the box and no new line is opened after it.
    EXPECT_EQ(dialog.txtRev->toPlainText(), QStringLiteral("1234\n139000000019"));
    EXPECT_EQ(prompter.texts(), QStringList{kAddCpTooLongText});
    // Backspace removes the twelfth digit, leaving 13900000001. That is 11 digits and no card in
    // this directory, so OK accepts it.
    QTest::keyClick(dialog.txtRev, Qt::Key_Backspace);
    dialog.xbOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.controller().takeConfirmed());
    EXPECT_EQ(dialog.controller().RevCode(), QStringLiteral("1234\n13900000001"));

    // Through EditRev: Esc gives false and leaves RevCode alone.
    QString rev = QStringLiteral("before");
    // This zero-delay callback runs inside the modal loop that EditRev opens, and escapes the
    // dialog there.
    QTimer::singleShot(0, [] {
        if (auto* w = qobject_cast<frmAddCp*>(QApplication::activeModalWidget()))
            QTest::keyClick(w->txtRev, Qt::Key_Escape);
    });
    EXPECT_FALSE(frmAddCp::EditRev({prompter, cards}, nullptr, &rev));
    EXPECT_EQ(rev, QStringLiteral("before"));
    QTimer::singleShot(0, [] {
        if (auto* w = qobject_cast<frmAddCp*>(QApplication::activeModalWidget())) {
            w->txtRev->setPlainText(QStringLiteral("13800000000\n13800000001"));
            w->xbOK->click();
        }
    });
    EXPECT_TRUE(frmAddCp::EditRev({prompter, cards}, nullptr, &rev));
    // The lines are typed with \n, but EditRev hands them back joined by \r\n.
    EXPECT_EQ(rev, QStringLiteral("13800000000\r\n13800000001"));
}

TEST(NumberEditor, AddersOfBothPages) {
    FakeCardDirectory cards;
    cards.addCard(QStringLiteral("13900000001"), QStringLiteral("张三"));
    cards.addCard(QStringLiteral("13900000002"), QString());
    cards.addCard(QStringLiteral("13900000003"), QStringLiteral("退订"), 1);
    // There are six lines: a blank, a repeated landline and an unsubscribed card are dropped, so
    // three entries are added.
    const QString typed = QStringLiteral("13900000001\r\n\r\n07551234567\r\n13900000002\r\n13900000003\r\n07551234567");
    for (bool nameOrNumber : {true, false}) {
        RecipientListModel list;
        EXPECT_EQ(addEditedNumbers(list, typed, cards, nameOrNumber), 3);
        ASSERT_EQ(list.count(), 3);
        EXPECT_EQ(list.item(0).text, QStringLiteral("张三"));
        EXPECT_EQ(list.item(0).icon, kIconCard);
        EXPECT_EQ(list.item(1).text, QStringLiteral("07551234567"));
        EXPECT_EQ(list.item(1).icon, kIconLandline);
        EXPECT_EQ(list.item(2).number, QStringLiteral("13900000002"));
        // nameOrNumber only matters for a card with no name: it then shows the number when true
        // and an empty text when false.
        EXPECT_EQ(list.item(2).text, nameOrNumber ? QStringLiteral("13900000002") : QString());
    }
}

TEST(RecipientExport, WritesARowsetOrSaysWhyNot) {
    test::TempHome home;
    ScriptedPrompter prompter;
    RecipientListModel list;
    // An empty list is refused with the nothing-to-export text before any file is asked for.
    EXPECT_FALSE(ExportRecipients(prompter, list));
    EXPECT_EQ(prompter.texts(), QStringList{kExportNothingText});

    // The ampersand and the quotes check that the name comes back from the rowset unchanged.
    list.add(QStringLiteral("13900000001"), QStringLiteral("张三 & \"李四\""), kIconCard);
    list.add(QStringLiteral("13900000002"), QStringLiteral("13900000002"), kIconTyped);
    const QString path = home.file(QStringLiteral("r.xml"));
    prompter.clear();
    // This is the file the prompter answers with when the export asks where to save.
    prompter.pushFile(path);
    ASSERT_TRUE(ExportRecipients(prompter, list));
    EXPECT_TRUE(prompter.texts().isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString error;
    auto rs = ReadXmlRowset(f.readAll(), &error);
    ASSERT_TRUE(rs) << error.toStdString();
    ASSERT_EQ(rs->recordCount(), 2);
    rs->moveFirst();
    EXPECT_EQ(rs->value(QStringLiteral("Name")).toString(), QStringLiteral("张三 & \"李四\""));
    rs->moveNext();
    EXPECT_EQ(rs->value(QStringLiteral("CellPhone")).toString(), QStringLiteral("13900000002"));
    EXPECT_EQ(rs->value(QStringLiteral("mpType")).toString(), QStringLiteral("10"));

    // A folder in the way: the failure is told and nothing is left behind.
    prompter.clear();
    // The program folder is given as the target, so the write fails and the error text is shown.
    prompter.pushFile(home.program());
    EXPECT_FALSE(ExportRecipients(prompter, list));
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts()[0].startsWith(QStringLiteral("短信接收者导入发生错误：")));
}

}  // namespace
}  // namespace tavo
