// A send to a long list made from the list's compact entries, over loopback against the service
// emulator: the service's decode of the payload holds every number of the list once, in list
// order, and the send records follow the list. The lists are longer than one run of the
// payload's making, so a number lost, doubled or moved where two runs meet shows here.
#include "client/common/Session.h"
#include "client/protocol/SmsUdpEngine.h"
#include "client/send/RecipientListModel.h"
#include "platform/store/DataSets.h"
#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"
#include "tests/support/Emulator.h"
#include "tests/support/EmulatorSuite.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempHome.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>

namespace tavo {
namespace {

// Where two lists of numbers first part, or an empty text when they are the same.
std::string firstDifference(const QStringList& got, const QStringList& want) {
    const qsizetype common = std::min(got.size(), want.size());
    for (qsizetype i = 0; i < common; ++i)
        if (got[i] != want[i])
            return QStringLiteral("at %1: %2 where the list has %3").arg(i).arg(got[i], want[i]).toStdString();
    if (got.size() != want.size())
        return QStringLiteral("%1 numbers where the list has %2").arg(got.size()).arg(want.size()).toStdString();
    return {};
}

QStringList texts(const QJsonArray& a) {
    QStringList out;
    out.reserve(a.size());
    for (const QJsonValue& v : a) out << v.toString();
    return out;
}

struct ListShape {
    const char* name;
    int count;
    bool mixed;  // 7 to 15 digits, some with a leading zero, in no order, one in four named
};

void PrintTo(const ListShape& shape, std::ostream* os) {
    *os << shape.name << " (" << shape.count << " numbers)";
}

// Distinct numbers: the row's index sits in the last six digits, whatever the length.
void fill(RecipientListModel& l, const ListShape& shape) {
    std::mt19937 rnd(20261215);
    std::vector<int> order(size_t(shape.count));
    for (int i = 0; i < shape.count; ++i) order[size_t(i)] = i;
    if (shape.mixed) std::shuffle(order.begin(), order.end(), rnd);
    l.reserve(shape.count);
    for (const int i : order) {
        QString number;
        if (!shape.mixed) {
            number = QString::number(13000000000LL + i);
        } else {
            const int length = 7 + int(rnd() % 9);
            number = i % 5 == 0 ? QStringLiteral("0") : QStringLiteral("1");
            while (number.size() < length - 6) number += QChar(u'0' + int(rnd() % 10));
            number += QStringLiteral("%1").arg(i, 6, 10, QChar(u'0'));
        }
        const QString name = shape.mixed && i % 4 == 0 ? QStringLiteral("客户%1").arg(i) : number;
        ASSERT_TRUE(l.queue(number, name, kIconCard)) << number.toStdString();
    }
    l.publish();
    ASSERT_EQ(l.count(), shape.count);
}

class ListSendEndToEnd : public test::EmulatorSuite, public testing::WithParamInterface<ListShape> {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        if (HasFatalFailure()) return;
        gUsID = test::Emulator::enterpriseId();
        gAccount = test::Emulator::adminAccount();
        gSendMode = 0;
        // Room for every part to every number; a lost packet is asked for again soon.
        ASSERT_TRUE(s_emu->seed(
            QJsonObject{{QStringLiteral("auto_resend_ms"), 200},
                        {QStringLiteral("accounts"),
                         QJsonArray{QJsonObject{{QStringLiteral("name"), test::Emulator::adminAccount()},
                                                {QStringLiteral("password"), test::Emulator::adminPassword()},
                                                {QStringLiteral("stock"), 1000000},
                                                {QStringLiteral("admin"), true}}}}}))
            << s_emu->error().toStdString();
        config.batchPort = s_emu->udpBatchPort();
        config.pollPort = s_emu->udpPollPort();
        config.announceIntervalMs = 2000;
        config.pollIntervalMs = 250;
        config.packetGapMs = 1;

        path = home.file(QStringLiteral("StanDard.mdb"));
        QString error;
        ASSERT_TRUE(CreateStore(path, &error)) << error.toStdString();
        store = std::make_shared<DataSets>(&clock);
        ASSERT_TRUE(store->DatInit(path) && store->DatQefInit(path)) << store->lastError().toStdString();
    }

    void TearDown() override {
        if (store) store->DestroyCom();
        store.reset();
        DataSets::closeProcessStore();
        EmulatorSuite::TearDown();
    }

    test::TempHome home;
    FixedClock clock{QDateTime(QDate(2026, 3, 10), QTime(14, 30, 0))};
    std::shared_ptr<DataSets> store;
    QString path;
    UdpConfig config;
};

TEST_P(ListSendEndToEnd, EveryNumberReachesTheServiceOnceInListOrder) {
    const ListShape shape = GetParam();
    ASSERT_GT(shape.count, 32768);
    RecipientListModel list;
    fill(list, shape);
    if (HasFatalFailure()) return;
    const QStringList want = list.numbers();

    NormalBatch batch;
    batch.txtCt = QStringLiteral("会员日全场八折");
    batch.Ct = QStringLiteral("(1/2)会员日") + kUS + QStringLiteral("(2/2)全场八折");
    batch.recipients = list.snapshot();
    list.clear();  // the batch keeps its own copy
    SmsUdpEngine engine(config, store, clock);
    ASSERT_TRUE(engine.startNormal(batch));
    EXPECT_TRUE(engine.waitFinished());
    EXPECT_EQ(int(engine.outcome()), int(SmsUdpEngine::Outcome::Sent)) << engine.finalMessage().toStdString();

    // Every packet reached the service (a lost one may have gone twice).
    QList<bool> seen(engine.packetCount() + 1, false);
    for (const QJsonValue& v : s_emu->datagrams(QStringLiteral("batch"))) {
        const QJsonObject e = v.toObject();
        if (e[QStringLiteral("kind")].toString() != QLatin1String("packet")) continue;
        EXPECT_EQ(e[QStringLiteral("total")].toInt(), engine.packetCount());
        const int n = e[QStringLiteral("number")].toInt();
        ASSERT_TRUE(n >= 1 && n <= engine.packetCount()) << n;
        seen[n] = true;
    }
    EXPECT_EQ(seen.count(true), engine.packetCount());

    const QJsonArray batches = s_emu->batches();
    ASSERT_EQ(batches.size(), 1) << s_emu->error().toStdString();
    const QJsonObject b = batches[0].toObject();
    EXPECT_TRUE(b[QStringLiteral("valid")].toBool()) << b[QStringLiteral("error")].toString().toStdString();
    EXPECT_EQ(firstDifference(texts(b[QStringLiteral("numbers")].toArray()), want), "");
    EXPECT_EQ(b[QStringLiteral("parts")].toArray().size(), 2);
    EXPECT_EQ(b[QStringLiteral("units")].toInt(), 2 * shape.count);

    // The records: the list once per part, parts outer.
    SqliteDb db;
    ASSERT_TRUE(db.open(path, SqliteDb::Mode::ReadOnly)) << db.lastError().toStdString();
    SqliteStatement st(db, "SELECT RevCode FROM tblSendSM ORDER BY ID");
    QStringList rows;
    while (st.step()) rows << st.text(0);
    EXPECT_EQ(firstDifference(rows, want + want), "");
}

INSTANTIATE_TEST_SUITE_P(Lists, ListSendEndToEnd,
                         testing::Values(ListShape{"InARow", 40000, false}, ListShape{"Mixed", 34000, true}),
                         [](const testing::TestParamInfo<ListShape>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavo
