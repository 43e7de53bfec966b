// The backup window while it writes: the bar, and what its buttons, its close and the keys do
// when they reach it from a turn of the event loop in the middle of the copy.
#include "client/catalog/DataUpkeep.h"
#include "client/common/Session.h"
#include "client/common/StoreWait.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ScriptedPrompter.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace tavo;
using namespace tavo::test;

namespace {

class BackupWindowTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // Enough send records that the copy runs across many turns.
        ASSERT_TRUE(
            db().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
                      "INSERT INTO tblSendSM (SmID, Content, SendDate, State) SELECT printf('24%010d', i / 50), "
                      "'尊敬的客户您好，本店周年庆全场八折，欢迎光临选购。详情请致电客服热线。' || i, "
                      "printf('2024-%02d-%02d 10:00:00', 1 + i % 12, 1 + i % 28), 1 + i % 2 FROM n;"
                      "INSERT INTO tblSendPlan (Content) VALUES ('提醒');"))
            << db().lastError().toStdString();
    }
    UpkeepDeps deps() {
        return UpkeepDeps{prompter, [] { return DataSets::processStore(); }};
    }
    QString bak() { return dir.filePath("a.bak"); }
    ScriptedPrompter prompter;
};

// Once the bar has moved, a zero-timer acts inside the next turn: a second click on 备份, a
// click on 取消, the backup asked for again by code, a close, Escape and a reject. None of
// them starts anything or closes the window; the copy goes on, the window closes once it is
// done, and the backup holds everything.
TEST_F(BackupWindowTest, ClicksAndClosesDuringTheCopyWaitAndTheBackupEndsCleanly) {
    // A turn every millisecond: the copy of this store's pages takes only a few.
    UpkeepDeps d = deps();
    d.backup.yieldEveryMs = 1;
    frmBak window(d);
    window.show();
    window.tree().root()->setCheckState(0, Qt::Checked);
    prompter.pushFile(bak());

    QList<int> values;
    int acted = 0;
    QObject::connect(window.pbBak(), &QProgressBar::valueChanged, &window, [&](int value) {
        values << value;
        if (acted || value <= 0 || value >= 95) return;
        acted = -1;
        QTimer::singleShot(0, &window, [&] {
            acted = 1;
            EXPECT_TRUE(window.isWriting());
            EXPECT_FALSE(window.isEnabled());
            EXPECT_TRUE(db().isLent());
            EXPECT_TRUE(LocalStoreHeld());
            window.xbBak()->click();
            window.xbCancel()->click();
            window.backup();
            window.close();
            QTest::keyClick(&window, Qt::Key_Escape);
            window.reject();
            EXPECT_TRUE(window.isVisible());
            EXPECT_TRUE(window.isWriting());
        });
    });
    window.backup();

    EXPECT_EQ(acted, 1) << "no turn came while the copy ran";
    EXPECT_EQ(prompter.texts(), QStringList({"备份完成"}));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), int(QDialog::Accepted));
    EXPECT_FALSE(window.isWriting());
    EXPECT_FALSE(LocalStoreHeld());
    EXPECT_FALSE(db().isLent());
    ASSERT_FALSE(values.isEmpty());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.last(), 100);

    QStringList offered;
    EXPECT_EQ(CheckBackupFile(bak(), path, &offered, nullptr), BackupFileCheck::Ok);
    offered.sort();
    EXPECT_EQ(offered, QStringList({"1K", "2K", "3K", "5K"}));
    SqliteDb copy;
    ASSERT_TRUE(copy.open(bak(), SqliteDb::Mode::ReadOnly));
    EXPECT_EQ(copy.scalar("SELECT count(*) FROM tblSendSM").toLongLong(), count("tblSendSM"));
}

}  // namespace
