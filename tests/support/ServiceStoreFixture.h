#pragma once

// A fixture for code that works on the local send records and talks to the service: a fresh
// store in a temporary program folder with a standing clock, and the service emulator (one
// per test program, reset before every test) with a session that login() opens.
//
// Header only; the test target links the store, the session and the service client.

#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"
#include "tests/support/Emulator.h"
#include "tests/support/EmulatorSuite.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace tavo::test {

class ServiceStoreFixture : public EmulatorSuite {
protected:
    static void SetUpTestSuite() { SetUpTestSuiteWithEnvironment(); }

    void SetUp() override {
        EmulatorSuite::SetUp();
        if (HasFatalFailure()) return;
        fetcher.setTimeoutMs(10000);
        path = home.file(QStringLiteral("StanDard.mdb"));
        QString error;
        ASSERT_TRUE(CreateStore(path, &error)) << error.toStdString();
        clock.set(QDateTime(QDate(2026, 7, 9), QTime(10, 0, 0)));
        ds = std::make_unique<DataSets>(&clock);
        ASSERT_TRUE(ds->DatInit(DataSets::ConnectionString(path)));
        ASSERT_TRUE(ds->DatQefInit(DataSets::ConnectionString(path))) << ds->lastError().toStdString();
    }
    void TearDown() override {
        ds.reset();
        DataSets::closeProcessStore();
        EmulatorSuite::TearDown();
    }

    // Logs in as the administrator of the default model (stock 10000): gActiveID, gOnline.
    void login() {
        clsAccess acc(&fetcher);
        ASSERT_EQ(acc.Login(fetcher, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword(),
                            QStringLiteral("1")),
                  0);
        gOnline = true;
        gOffline = false;
        ASSERT_FALSE(gActiveID.isEmpty());
    }
    // The service answers every stock query with this stock (or with code when it is not 0).
    void stockAnswer(int stock, int code = 0) {
        const QString body =
            code == 0 ? QStringLiteral("ErrorCode=0|Stock=%1").arg(stock) : QStringLiteral("ErrorCode=%1").arg(code);
        ASSERT_TRUE(emu().addRule(QJsonObject{{"on", "GetSMSStock"}, {"action", "body"}, {"body", body}}));
    }
    // The unsealed texts of one page's requests, in order.
    QStringList requestTexts(const QString& page) {
        QStringList out;
        for (const auto& r : emu().requests(page)) out << r.toObject()[QStringLiteral("text")].toString();
        return out;
    }

    // One send record; returns its ID.
    qint64 addRecord(const QString& number, const QString& content, int state, const QDateTime& sendDate,
                     const QVariant& num = {}) {
        RecordsetPtr rs = ds->GetRs(QStringLiteral("SendSm"));
        rs->addNew();
        rs->setValue(u"RevCode", number);
        rs->setValue(u"SmID", QStringLiteral("260709100000"));
        rs->setValue(u"Content", content);
        rs->setValue(u"State", state);
        if (sendDate.isValid()) rs->setValue(u"SendDate", sendDate);
        if (!num.isNull()) rs->setValue(u"Num", num);
        EXPECT_TRUE(ds->DatSave(QStringLiteral("SendSm"), rs)) << ds->lastError().toStdString();
        return rs->integer(u"ID");
    }
    void addCard(const QString& number, int state, const QString& title = {}) {
        RecordsetPtr cards = ds->GetRs(QStringLiteral("CardData"));
        cards->addNew();
        cards->setValue(u"Name", QStringLiteral("卡") + number.right(2));
        cards->setValue(u"CellPhone", number);
        cards->setValue(u"State", state);
        if (!title.isEmpty()) cards->setValue(u"Title", title);
        EXPECT_TRUE(ds->DatSave(QStringLiteral("CardData"), cards));
    }

    SqliteDb& db() { return *DataSets::processStore(); }
    QVariant field(qint64 id, const QString& name) {
        return db().scalar(QStringLiteral("SELECT %1 FROM tblSendSM WHERE ID=?").arg(name), {id});
    }
    qint64 count(const QString& where = QStringLiteral("1")) {
        return db().scalar(QStringLiteral("SELECT count(*) FROM tblSendSM WHERE ") + where).toLongLong();
    }
    QStringList column(const QString& sql) {
        QStringList out;
        SqliteStatement st(db(), sql);
        while (st.step()) out << st.text(0);
        return out;
    }

    TempHome home;
    QString path;
    FixedClock clock;
    std::unique_ptr<DataSets> ds;
    HttpSync fetcher;
    ScriptedPrompter prompter;
};

}  // namespace tavo::test
