/*
 * Each test in the login suite gets a reset emulator, session, failure counter and shutdown state,
 * plus a temporary program folder holding a newly created store. The one emulator per suite is
 * started once, and its environment is applied only if it came up. Controllers are built from
 * member fakes, and their callbacks only count calls in fields the tests then read. The free
 * helpers write, read and check Login rows through their own DataSets on the controller's
 * connection string, so they see the same store the controller uses.
 */
#pragma once

// Shared ground of the login tests: a throw-away program folder with a fresh store, the
// service emulator (one per test program), and a login controller wired to fakes.

#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/shell/login/Keyring.h"
#include "client/shell/login/LoginController.h"
#include "client/shell/startup/Shutdown.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"
#include "tests/support/Emulator.h"
#include "tests/support/MemoryKeyring.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <optional>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// The list is joined with a vertical bar, so a failing list comparison prints on one bracketed
// line.
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace tavo::test {

// Sets (or unsets) one environment variable for the life of the object.
class EnvGuard {
public:
    // The old value is kept only if the variable was set, so the destructor unsets a variable that
    // was absent before. A nullopt value unsets the variable for the guard's life.
    EnvGuard(const char* name, const std::optional<QByteArray>& value) : m_name(name) {
        if (qEnvironmentVariableIsSet(name)) m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvGuard() {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the old value a second time when it is destroyed.
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// A saved login row written through the store (a non-empty password is kept as its hash).
inline void SaveLoginRow(const QString& name, const QString& password, const QString& lb, const QString& note) {
    // A null note leaves the Note column unset, while a non-empty password is stored as its hash.
    // Failures stop the calling test through ASSERT before the data sets are destroyed.
    DataSets ds;
    const QString conn = LoginController::ConnectionString();
    ASSERT_TRUE(ds.DatInit(conn) && ds.DatQefInit(conn)) << ds.lastError().toStdString();
    RecordsetPtr rs = ds.GetRs(QStringLiteral("Login"));
    ASSERT_TRUE(rs);
    rs->addNew();
    rs->setValue(u"Name", name);
    rs->setValue(u"Psw", password);
    rs->setValue(u"LB", lb);
    if (!note.isNull()) rs->setValue(u"Note", note);
    ASSERT_TRUE(ds.DatSave(QStringLiteral("Login"), rs)) << ds.lastError().toStdString();
    ds.DestroyCom();
}

// The first saved login row as stored.
struct StoredLogin {
    int rows = 0;
    QString name, psw, lb, note;
};

// Returns zero rows and empty fields when the store cannot be opened or has no Login table.
// Otherwise it counts every row but reads fields from the first one only.
inline StoredLogin ReadStoredLogin() {
    StoredLogin out;
    DataSets ds;
    const QString conn = LoginController::ConnectionString();
    if (!ds.DatInit(conn) || !ds.DatQefInit(conn)) return out;
    RecordsetPtr rs = ds.GetRs(QStringLiteral("Login"));
    if (!rs) return out;
    out.rows = int(rs->recordCount());
    rs->moveFirst();
    if (!rs->eof()) {
        out.name = rs->text(u"Name");
        out.psw = rs->text(u"Psw");
        out.lb = rs->text(u"LB");
        out.note = rs->text(u"Note");
    }
    ds.DestroyCom();
    return out;
}

// Whether the store's offline check accepts this enterprise ID and password.
inline bool OfflineVerifies(const QString& lb, const QString& password) {
    DataSets ds;
    const QString conn = LoginController::ConnectionString();
    // A store that cannot be opened reads as a failed check.
    if (!ds.DatInit(conn) || !ds.DatQefInit(conn)) return false;
    const bool ok = ds.CheckOfflineLogin(lb, password);
    ds.DestroyCom();
    return ok;
}

class LoginTest : public ::testing::Test {
public:
    // The suite starts a single emulator. If it fails to start, SetUp fails every test with its
    // error.
    static void SetUpTestSuite() {
        s_emu = std::make_unique<Emulator>();
        if (s_emu->ok()) s_emu->applyEnvironment();
    }
    static void TearDownTestSuite() { s_emu.reset(); }

protected:
    void SetUp() override {
        ASSERT_TRUE(s_emu && s_emu->ok()) << (s_emu ? s_emu->error().toStdString() : std::string());
        // The emulator is reset for each test, so rules added by one test do not carry into the
        // next.
        ASSERT_TRUE(s_emu->reset());
        ResetSession();
        // The failure counter is static and outlives controllers, so it must be zeroed for each
        // test.
        LoginController::ResetFailedAttemptsForTests();
        ResetShutdownForTests();
        m_fetcher.setTimeoutMs(4000);
        m_home = std::make_unique<TempHome>();
        QString error;
        // Made while TAVOSMS_WEBHOST points at the emulator, so its Server row does too.
        ASSERT_TRUE(CreateStore(m_home->file(QString::fromLatin1(kStoreFileName)), &error)) << error.toStdString();
    }

    void TearDown() override {
        // The session data sets are released before the process store closes, and both before the
        // temporary folder is removed.
        gDataSets.reset();
        DataSets::closeProcessStore();
        m_home.reset();
        ResetSession();
    }

    LoginController::Deps deps() {
        LoginController::Deps d;
        d.prompter = &m_prompter;
        d.keyring = &m_keyring;
        d.fetcher = &m_fetcher;
        d.probeTimeoutMs = 3000;
        // The reinstall callback counts its calls and returns m_reinstallResult, which starts
        // false.
        d.showReinstall = [this] {
            ++m_reinstallShown;
            return m_reinstallResult;
        };
        d.showMainWindow = [this] { ++m_mainShown; };
        d.initSrv = [this] { ++m_initSrv; };
        d.endProgram = [this] { ++m_ended; };
        return d;
    }

    // Passing true builds a re-login window; the default is a first-login window.
    std::unique_ptr<LoginController> makeController(bool isCall = false) {
        return std::make_unique<LoginController>(deps(), isCall);
    }

    void fill(LoginController& c, const QString& svi, const QString& user, const QString& psw, bool remember = false,
              bool offline = false) {
        c.setEnterpriseId(svi);
        c.setUserName(user);
        c.setPassword(psw);
        c.setRemember(remember);
        c.setOffline(offline);
    }

    // A rule making the emulator answer SMSClientLogin with the given result code.
    QJsonObject loginRule(int code) {
        return QJsonObject{{"on", "SMSClientLogin"}, {"action", "code"}, {"code", code}};
    }

    static std::unique_ptr<Emulator> s_emu;
    std::unique_ptr<TempHome> m_home;
    ScriptedPrompter m_prompter;
    MemoryKeyring m_keyring;
    HttpSync m_fetcher;
    int m_reinstallShown = 0;
    bool m_reinstallResult = false;
    int m_mainShown = 0;
    int m_initSrv = 0;
    int m_ended = 0;
};

inline std::unique_ptr<Emulator> LoginTest::s_emu;

}  // namespace tavo::test
