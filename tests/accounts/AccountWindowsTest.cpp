// The account windows as a user meets them (offscreen): the grid's links, the boxes' limits,
// and pictures of the account window.
#include "client/accounts/AccountController.h"
#include "client/accounts/AccountGridModel.h"
#include "client/accounts/frmAddUser.h"
#include "client/accounts/frmAssign.h"
#include "client/accounts/frmZh.h"
#include "client/common/Session.h"
#include "platform/core/Prompter.h"
#include "tests/accounts/AccountFakes.h"
#include "tests/support/ScriptedPrompter.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Every test starts from a reset session marked online. The fake service holds four accounts, with
// the administrator first, and the enterprise details the account window shows.
class AccountWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSession();
        gOnline = true;
        service.accounts = {{QStringLiteral("superAdmin"), QStringLiteral("8000")},
                            {QStringLiteral("sales01"), QStringLiteral("500")},
                            {QStringLiteral("clerk02"), QStringLiteral("0")},
                            {QStringLiteral("sub_07"), QStringLiteral("250")}};
        service.info = {QStringLiteral("演示企业"),
                        QStringLiteral("北京市海淀区"),
                        QStringLiteral("李明"),
                        QStringLiteral("010-12345678"),
                        QStringLiteral("admin@example.invalid"),
                        QStringLiteral("10001"),
                        QStringLiteral("5"),
                        QStringLiteral("1")};
    }
    // The windows' dependencies are the scripted prompter, the fake service and a connection check
    // that always answers true. The last three members are left empty.
    AccountWindowDeps deps() {
        return {prompter, service, [] { return true; }, {}, {}, {}};
    }

    ScriptedPrompter prompter;
    test::FakeAccountService service;
};

// Row 1, column 3 is a link cell, and only the centre of it, where the text is drawn, counts as
// the link. Its left edge, the administrator's row 0 and column 2 all give -1. Moving the pointer
// over the text sets hoverRow and the pointing-hand cursor; moving it beside the text clears the
// hover.
TEST_F(AccountWindowsTest, OnlyTheDrawnLinkTextReactsToThePointer) {
    frmZh w(deps());
    ASSERT_TRUE(w.loadForShow());
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect cell = w.vfgUser->visualRect(w.grid().index(1, 3));
    EXPECT_EQ(w.linkRowAt(cell.center()), 1);
    EXPECT_EQ(w.linkRowAt(QPoint(cell.left() + 2, cell.center().y())), -1);            // beside the text
    EXPECT_EQ(w.linkRowAt(w.vfgUser->visualRect(w.grid().index(0, 3)).center()), -1);  // the administrator
    EXPECT_EQ(w.linkRowAt(w.vfgUser->visualRect(w.grid().index(1, 2)).center()), -1);

    QTest::mouseMove(w.vfgUser->viewport(), cell.center());
    EXPECT_EQ(w.grid().hoverRow(), 1);
    EXPECT_EQ(w.vfgUser->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(w.vfgUser->viewport(), QPoint(cell.left() + 2, cell.center().y()));
    EXPECT_EQ(w.grid().hoverRow(), -1);
    // Label 18 carries the enterprise name from the fake's info, which loadForShow fetched.
    EXPECT_EQ(w.lblTil[18]->text(), QStringLiteral("用户名称：演示企业"));
}

// The box holds at most ten digits: typing eleven drops the last one, and a letter is refused. Ten
// digits can still exceed the qint32 range, so OK refuses 3000000000 with the limit message and
// never reaches the service.
TEST_F(AccountWindowsTest, TheQuotaBoxTakesTenDigitsAtMost) {
    AccountGridModel grid;
    grid.setAccounts(service.accounts);
    frmAssign w(deps(), grid);
    // Row 3 of the grid is sub_07, whose name the window shows.
    ASSERT_TRUE(w.load(3));
    EXPECT_EQ(w.lblName->text(), QStringLiteral("sub_07"));
    QTest::keyClicks(w.txtNum, QStringLiteral("30000000001"));
    EXPECT_EQ(w.txtNum->text(), QStringLiteral("3000000000"));
    QTest::keyClicks(w.txtNum, QStringLiteral("x"));
    EXPECT_EQ(w.txtNum->text(), QStringLiteral("3000000000"));
    service.calls.clear();
    w.xpOK->click();
    EXPECT_TRUE(service.calls.isEmpty());
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("分配数量不能大于2147483647"));
}

// The existence check answers true only for sales01. On the first confirm the window stays visible
// and selects the name so it can be retyped. On a second confirm with a new name, both password
// boxes are emptied and remain in password mode.
TEST_F(AccountWindowsTest, AddAccountKeepsTheNameOnlyWhenTheServiceCreatedIt) {
    frmAddUser w(deps(), [](const QString& n) { return n == QStringLiteral("sales01"); });
    w.txtUser->setText(QStringLiteral("sales01"));
    w.txtPsw->setText(QStringLiteral("secret1"));
    w.txtConfirm->setText(QStringLiteral("secret1"));
    w.show();
    w.confirm();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.txtUser->selectedText(), QStringLiteral("sales01"));
    w.txtPsw->setText(QStringLiteral("other12"));
    w.txtUser->setText(QStringLiteral("newsub1"));
    w.confirm();
    EXPECT_TRUE(w.txtPsw->text().isEmpty());
    EXPECT_TRUE(w.txtConfirm->text().isEmpty());
    EXPECT_EQ(w.txtPsw->echoMode(), QLineEdit::Password);
}

// Writes a picture of the account window to the screenshots folder under TAVO_BINARY_DIR. Row 1 is
// selected and the pointer hovers row 3's link. mkpath creates the folder when needed, and only
// the save is checked.
TEST_F(AccountWindowsTest, Picture) {
    frmZh w(deps());
    ASSERT_TRUE(w.loadForShow());
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.vfgUser->setCurrentIndex(w.grid().index(1, 0));
    QTest::mouseMove(w.vfgUser->viewport(), w.vfgUser->visualRect(w.grid().index(3, 3)).center());
    const QString dir = QString::fromLocal8Bit(qgetenv("TAVO_BINARY_DIR")) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(w.grab().save(dir + QStringLiteral("/frmZh.png")));
}

}  // namespace
}  // namespace tavo
