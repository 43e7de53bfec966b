/*
 * A gtest fixture that gives each test a new store in its own temporary folder. SetUp makes the
 * store, then sets the fixed clock and hands it to a new DataSets, which opens the file as the
 * process store. TearDown destroys that DataSets before closing the process store. The query
 * helpers all run on DataSets::processStore(), so they see the same connection as the code under
 * test.
 */
#pragma once

#include "platform/core/Clock.h"
#include "platform/store/DataSets.h"
#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"
#include "tests/support/FixedClock.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tavo::test {

// A fresh store made from db/ in a temporary folder, opened for the process, with a
// standing clock for default dates.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.filePath(QStringLiteral("StanDard.mdb"));
        QString error;
        ASSERT_TRUE(CreateStore(path, &error)) << error.toStdString();
        // A fixed time down to the millisecond, so default dates in the tests come out the same on
        // every run.
        clock.set(QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30, 456)));
        ds = std::make_unique<DataSets>(&clock);
        ASSERT_TRUE(ds->DatInit(DataSets::ConnectionString(path)));
        ASSERT_TRUE(ds->DatQefInit(DataSets::ConnectionString(path))) << ds->lastError().toStdString();
    }
    void TearDown() override {
        ds.reset();
        DataSets::closeProcessStore();
    }

    SqliteDb& db() { return *DataSets::processStore(); }
    QVariant scalar(const QString& sql, const QVariantList& binds = {}) { return db().scalar(sql, binds); }
    // The where clause is pasted into the SQL as text; the default "1" counts every row.
    qint64 count(const QString& table, const QString& where = QStringLiteral("1")) {
        return scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(table, where)).toLongLong();
    }
    // One column of a query, as texts.
    QStringList column(const QString& sql, const QVariantList& binds = {}) {
        QStringList out;
        SqliteStatement st(db(), sql);
        st.bindAll(binds);
        while (st.step()) out.append(st.text(0));
        return out;
    }
    // Rewinds with moveFirst before reading, so the earlier cursor position does not matter; the
    // recordset is left at eof.
    QStringList texts(Recordset& rs, QStringView field) {
        QStringList out;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) out.append(rs.text(field));
        return out;
    }

    QTemporaryDir dir;
    QString path;
    FixedClock clock;
    std::unique_ptr<DataSets> ds;
};

}  // namespace tavo::test
