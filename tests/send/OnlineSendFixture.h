#pragma once

// What an end-to-end send test stands on: a fresh local store with the cards it names, the
// service emulator with fast UDP timings, and a login on it as the login window does. The
// batch window's result box answers itself. Everything is undone at the end.

#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/UdpConfig.h"
#include "client/protocol/clsAccess.h"
#include "client/protocol/ui/FrmSmsUdp.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"
#include "tests/support/Emulator.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"

#include <QList>
#include <QPair>

#include <memory>

namespace tavo::test {

struct OnlineSendFixture {
    TempHome home;
    ScriptedPrompter prompter;
    std::unique_ptr<Emulator> emu;
    UdpConfig udp;

    // The batch window's collaborators: the scripted prompter and the emulator's fast ports.
    FrmSmsUdp::Deps udpDeps() {
        return FrmSmsUdp::Deps{prompter, [config = udp] { return config; }};
    }

    // Cards as (number, name), all subscribed. An empty text when all went well, else why not.
    QString start(const QList<QPair<QString, QString>>& cards) {
        qputenv("TAVOSMS_AUTOANSWER", "ok");
        ResetSession();
        const QString storePath = home.file(QStringLiteral("StanDard.mdb"));
        QString error;
        if (!CreateStore(storePath, &error)) return error;
        gDataSets = std::make_shared<DataSets>();
        if (!gDataSets->DatInit(DataSets::ConnectionString(storePath)) ||
            !gDataSets->DatQefInit(DataSets::ConnectionString(storePath)))
            return gDataSets->lastError();
        if (!cards.isEmpty()) {
            RecordsetPtr rs = gDataSets->GetRs(QStringLiteral("CardData"));
            if (!rs) return QStringLiteral("no CardData");
            for (const auto& [phone, name] : cards) {
                rs->addNew();
                rs->setValue(u"Name", name);
                rs->setValue(u"CellPhone", phone);
                rs->setValue(u"State", 0);
            }
            if (!gDataSets->DatSave(QStringLiteral("CardData"), rs)) return QStringLiteral("cards not saved");
        }

        emu = std::make_unique<Emulator>();
        if (!emu->ok()) return emu->error();
        emu->applyEnvironment();
        udp = UdpConfig::fromEnvironment();
        udp.announceIntervalMs = 500;
        udp.pollIntervalMs = 200;
        udp.packetGapMs = 5;

        gServerUrl = emu->httpBase();
        HttpSync fetcher;
        fetcher.setTimeoutMs(10000);
        clsAccess access;
        if (access.Login(fetcher, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword(),
                         QStringLiteral("1")) != 0)
            return QStringLiteral("login refused");
        gUsID = Emulator::enterpriseId();
        gAccount = Emulator::adminAccount();
        gOnline = true;
        return {};
    }

    ~OnlineSendFixture() {
        gDataSets.reset();
        DataSets::closeProcessStore();
        ResetSession();
        qunsetenv("TAVOSMS_AUTOANSWER");
    }
};

}  // namespace tavo::test
