// Cost of a login from the service's reply to the main window's load: the login controller
// handles the reply (an instant scripted one: no network), saves the login and opens the
// process store, then hands over. Each login starts from a store without a saved login, so
// both write and commit their row. Measured with "记住密码" ticked and unticked in the same run,
// beside one key derivation of the saved-login hash; ticked should cost no more than
// unticked plus one derivation. Qt's PBKDF2 digestor doing the same derivation is printed
// for comparison. Each figure is the best of several runs.
//
//   login_bench [runs]

#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/shell/login/Keyring.h"
#include "client/shell/login/LoginController.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/PasswordHash.h"
#include "platform/store/Store.h"
#include "tests/support/MemoryKeyring.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace tavo;

namespace {

// The service's login page, answering at once.
class LoginReply final : public IUrlFetcher {
public:
    HttpReply get(const QUrl&) override { return reply(); }
    HttpReply post(const QUrl&, const QByteArray&, const QByteArray&) override { return reply(); }

private:
    static HttpReply reply() {
        HttpReply r;
        r.ok = true;
        r.status = 200;
        r.body = toAnsi(QStringLiteral("ErrorCode=0|ActiveID=A1B2C3|isReport=1"));
        return r;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The store lives in memory-backed /dev/shm where there is one: both kinds of login
    // commit the same writes, and the disk's flush times would only blur the difference.
    const QString scratch =
        QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir home(scratch + QStringLiteral("/tavo-login-XXXXXX")), config;
    qputenv("TAVOSMS_HOME", home.path().toUtf8());
    qputenv("TAVOSMS_CONFIG", config.path().toUtf8());
    qputenv("TAVOSMS_ONLINE", "1");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    // Every login starts from a store without a saved login, so both kinds write their row
    // (and commit it) and differ only in the hash.
    QTemporaryDir spare(scratch + QStringLiteral("/tavo-login-XXXXXX"));
    const QString fresh = spare.filePath(QStringLiteral("fresh.mdb")),
                  store = home.filePath(QStringLiteral("StanDard.mdb"));
    QString error;
    if (!CreateStore(fresh, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    ScriptedPrompter prompter;
    MemoryKeyring keyring;
    LoginReply service;
    int shown = 0;
    long long derivations = 0;

    auto login = [&](bool remember) {
        QFile::remove(store);
        QFile::copy(fresh, store);
        ResetSession();
        LoginController::ResetFailedAttemptsForTests();
        gServerUrl = QStringLiteral("http://127.0.0.1:9");
        LoginController::Deps deps;
        deps.prompter = &prompter;
        deps.keyring = &keyring;
        deps.fetcher = &service;
        deps.showMainWindow = [&] { ++shown; };
        LoginController c(deps);
        c.setEnterpriseId(QStringLiteral("10001"));
        c.setUserName(QStringLiteral("admin"));
        c.setPassword(QStringLiteral("admin123"));
        c.setRemember(remember);
        const long long before = passwordDerivationCount();
        QElapsedTimer t;
        t.start();
        const bool ok = c.login() == LoginController::LoginResult::HandedOver;
        const double ms = double(t.nsecsElapsed()) / 1e6;
        derivations = passwordDerivationCount() - before;
        if (!ok) std::fprintf(stderr, "login failed: %s\n", qPrintable(prompter.texts().join(QLatin1Char('|'))));
        gDataSets.reset();
        DataSets::closeProcessStore();
        return ms;
    };

    auto deriveOnce = [] {
        QElapsedTimer t;
        t.start();
        const QString hash = makePasswordHash(QStringLiteral("admin123"));
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (hash.isEmpty()) std::fprintf(stderr, "no hash\n");
        return ms;
    };
    auto qtDeriveOnce = [] {
        QElapsedTimer t;
        t.start();
        const QByteArray key =
            QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "admin123", QByteArray(16, 'x'), 100000, 32);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (key.size() != 32) std::fprintf(stderr, "no key\n");
        return ms;
    };

    login(false);  // warm-up: the store's first opening, code pages
    // The measurements take turns, so a busy moment of the machine does not fall on one alone.
    double unticked = std::numeric_limits<double>::max(), ticked = unticked, derive = unticked, qtDerive = unticked;
    long long untickedDerivations = 0, tickedDerivations = 0;
    for (int i = 0; i < runs; ++i) {
        unticked = std::min(unticked, login(false));
        untickedDerivations = derivations;
        ticked = std::min(ticked, login(true));
        tickedDerivations = derivations;
        derive = std::min(derive, deriveOnce());
        qtDerive = std::min(qtDerive, qtDeriveOnce());
    }

    std::printf("login, reply to hand-over, unticked   %8.2f ms  (%lld key derivations)\n", unticked,
                untickedDerivations);
    std::printf("login, reply to hand-over, ticked     %8.2f ms  (%lld key derivations)\n", ticked, tickedDerivations);
    std::printf("one key derivation (libcrypto)        %8.2f ms   Qt's digestor %8.2f ms   ratio %.2f\n", derive,
                qtDerive, derive / qtDerive);
    const double extra = ticked - unticked;
    std::printf("ticked - unticked                     %8.2f ms   target <= one derivation %.2f ms%s\n", extra, derive,
                extra <= derive ? "" : "  ** above target **");
    return shown == 2 * runs + 1 ? 0 : 1;
}
