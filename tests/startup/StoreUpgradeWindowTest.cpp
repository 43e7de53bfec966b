// The first start after an upgrade: a store of the earlier layout is brought up to date in its
// own window before anything else; a current store shows no such window.

#include "client/shell/startup/frmStoreUpgrade.h"
#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tavo;

namespace {

// What the upgrade window shows each time the event loop turns: its text and bar value.
QStringList shownUpgradeWindows() {
    QStringList out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<frmStoreUpgrade*>(w); f && f->isVisible()) out << f->lblTil()->text();
    return out;
}

TEST(StoreUpgradeWindow, AnOldStoreIsUpgradedInItsWindowACurrentOneShowsNone) {
    QTemporaryDir dir;
    const QString path = dir.filePath("StanDard.mdb");
    QString error;
    ASSERT_TRUE(CreateStore(path, &error)) << error.toStdString();
    {
        SqliteDb db;
        ASSERT_TRUE(db.open(path));
        ASSERT_TRUE(db.exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO tblSendSM (SmID, Content, SendDate, State) SELECT printf('24%010d', i / 50), 'x' || i, "
            "printf('2024-%02d-01 10:00:00', 1 + i % 12), 1 FROM n;"
            "DROP INDEX ixSendSMSendDate; PRAGMA user_version = 1;"));
    }
    ASSERT_TRUE(StoreNeedsUpgrade(path));

    QStringList seen;
    QTimer::singleShot(0, [&] { seen = shownUpgradeWindows(); });
    EXPECT_TRUE(UpgradeStoreAtStart(path));
    EXPECT_EQ(seen, QStringList({kStoreUpgradeText}));
    EXPECT_TRUE(shownUpgradeWindows().isEmpty());  // gone once the store is up to date
    EXPECT_FALSE(StoreNeedsUpgrade(path));
    {
        SqliteDb db;
        ASSERT_TRUE(db.open(path, SqliteDb::Mode::ReadOnly));
        EXPECT_EQ(db.scalar("PRAGMA user_version").toInt(), kStoreSchemaVersion);
        EXPECT_EQ(db.scalar("SELECT count(*) FROM sqlite_schema WHERE name = 'ixSendSMSendDate'").toInt(), 1);
        EXPECT_EQ(db.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    }

    seen = {QStringLiteral("not looked")};
    QTimer::singleShot(0, [&] { seen = shownUpgradeWindows(); });
    EXPECT_FALSE(UpgradeStoreAtStart(path));
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.isEmpty());
}

// The bar follows the index builds and ends full; the event loop turns while they run.
TEST(StoreUpgradeWindow, TheUpgradeReportsProgressAndTurnsTheLoop) {
    QTemporaryDir dir;
    const QString path = dir.filePath("StanDard.mdb");
    ASSERT_TRUE(CreateStore(path));
    SqliteDb db;
    ASSERT_TRUE(db.open(path));
    ASSERT_TRUE(
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                "INSERT INTO tblSendSM (SmID, Content, SendDate, State) SELECT printf('24%010d', i / 50), 'x' || i, "
                "printf('2024-%02d-01 10:00:00', 1 + i % 12), 1 FROM n;"
                "DROP INDEX ixSendSMSendDate; DROP INDEX ixSendSMSmID; PRAGMA user_version = 1;"));
    QVector<int> values;
    int turns = 0;
    StoreUpgradeOptions options;
    options.progress = [&](int v) { values << v; };
    options.yield = [&] {
        ++turns;
        EXPECT_TRUE(db.isLent());  // nothing a turn runs can use the store meanwhile
    };
    options.yieldEveryMs = 1;
    QString error;
    ASSERT_TRUE(UpgradeStoreLayout(db, &error, options)) << error.toStdString();
    EXPECT_GT(turns, 0);
    ASSERT_FALSE(values.isEmpty());
    EXPECT_EQ(values.last(), 100);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM sqlite_schema WHERE name IN ('ixSendSMSendDate','ixSendSMSmID')").toInt(),
              2);
    EXPECT_FALSE(db.inTransaction());
}

}  // namespace
