#pragma once

// Fakes and a fixture for the main window's controller and widget tests.

#include "client/common/Session.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/PageHooks.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/core/SettingsStore.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"

#include <QStringList>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>

namespace tavo::test {

// Lets the main window's ticks run to their end, those queued meanwhile included.
inline bool SettleTicks(const MainController& c, int ms = 5000) {
    return QTest::qWaitFor([&] { return c.ticksIdle(); }, ms);
}

class FakeService : public IMainService {
public:
    qint32 heartBeatCode = 0;
    qint32 userInfoCode = 0;
    UserInfo info{QStringLiteral("测试企业"), QString()};
    int heartBeats = 0;
    int userInfos = 0;
    int agentSigns = 0;
    // Runs inside the heartbeat call, while it "waits" (a tick falling meanwhile, say).
    std::function<void()> duringHeartBeat;

    qint32 heartBeat(const QString&) override {
        ++heartBeats;
        if (duringHeartBeat) duringHeartBeat();
        return heartBeatCode;
    }
    qint32 userInfo(const QString&, UserInfo* out) override {
        ++userInfos;
        if (userInfoCode == 0 && out) *out = info;
        return userInfoCode;
    }
    qint32 agentSign(const QString&) override {
        ++agentSigns;
        return 0;
    }
};

class FakeStore : public IMainStore {
public:
    bool purgeResult = true;
    bool hasSignatureRow = true;
    int purges = 0;
    QStringList signaturesSaved;
    bool purgeSentRecords() override {
        ++purges;
        return purgeResult;
    }
    bool saveSignature(const QString& s) override {
        if (!hasSignatureRow) return false;
        signaturesSaved << s;
        return true;
    }
};

// The fakes a main window or its controller is built over, and the environment that names them
// (online never, quitting does nothing).
struct MainFakes {
    TempHome home;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2024, 3, 15), QTime(10, 25, 40))};
    SettingsStore settings{home.file(QStringLiteral("settings.ini"))};
    FakeService service;
    FakeStore store;

    MainEnvironment environment() {
        MainEnvironment env;
        env.prompter = &prompter;
        env.clock = &clock;
        env.settings = &settings;
        env.service = &service;
        env.store = &store;
        env.isOnline = [] { return false; };
        env.exitApplication = [](bool) {};
        env.programFolder = home.program();
        return env;
    }
};

// A controller with fakes around it; every hook call is recorded in `calls`.
struct ControllerRig : MainFakes {
    PageHooks hooks;
    QStringList calls;
    bool online = true;
    int exits = 0;
    QList<bool> exitKeepMain;
    int logins = 0;
    std::function<void()> onLogin;
    QList<QUrl> urlsOpened;  // every address handed to the browser or mail program
    bool urlsOpen = true;    // false: no program takes them
    bool storeHeld = false;  // the local store as the timers see it
    std::unique_ptr<MainController> controller;

    ControllerRig() {
        ResetSession();
        hooks.observer = [this](const QString& name) { calls << name; };
        MainEnvironment env = environment();
        env.hooks = &hooks;
        env.isOnline = [this] { return online; };
        env.exitApplication = [this](bool keepMain) {
            ++exits;
            exitKeepMain << keepMain;
            gExiting = true;
        };
        env.showLogin = [this] {
            ++logins;
            if (onLogin) onLogin();
        };
        env.openUrl = [this](const QUrl& url) {
            urlsOpened << url;
            return urlsOpen;
        };
        env.storeHeld = [this] { return storeHeld; };
        controller = std::make_unique<MainController>(std::move(env));
    }
    ~ControllerRig() { ResetSession(); }

    // The hook calls made by f alone.
    QStringList callsOf(const std::function<void()>& f) {
        calls.clear();
        f();
        return calls;
    }
};

inline void loginOnline() {
    gOnline = true;
    gOffline = false;
    gActiveID = QStringLiteral("S-1");
    gHisSave = 30;
    gRevSpace = 60;
}

inline void loginOffline() {
    gOnline = false;
    gOffline = true;
    gHisSave = 30;
    gRevSpace = 60;
}

}  // namespace tavo::test
