// Encrypted mode: the security settings, the certificate install and check, and a login
// over the emulator's HTTPS side.
#include "tests/shell/login/LoginTestSupport.h"

#include "client/protocol/CerCheck.h"
#include "client/protocol/clsAccess.h"
#include "client/shell/login/CerController.h"
#include "client/shell/login/CheckCertificate.h"
#include "client/shell/login/LoadOptions.h"
#include "client/shell/login/SafeSetController.h"
#include "platform/core/AppPaths.h"
#include "platform/core/SettingsStore.h"
#include "platform/store/WebHost.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavo::test {
namespace {

class CertificateTest : public LoginTest {
protected:
    // The emulator's CA (DER) shipped as "CA Zorv.cer" in the program folder.
    void shipEmulatorCa() {
        // The emulator keeps its DER CA as "ca.cer" beside caFile(). Copying it to ShippedCaPath()
        // puts it where the code under test looks for the shipped file. A failed copy fails the
        // test, but the ASSERT only returns from this helper, so the calling test body still runs.
        const QString der = QFileInfo(s_emu->caFile()).dir().filePath(QStringLiteral("ca.cer"));
        ASSERT_TRUE(QFile::copy(der, ShippedCaPath()));
    }
    // The windows' certificate check: a fresh fetcher each time, as the windows use.
    std::function<bool()> check() {
        // Each call builds a new HttpSync with a 4000 ms timeout and a new clsAccess, so nothing
        // carries over from an earlier check. m_checks counts the calls so tests can assert how
        // many checks a controller made, for example none in plain mode.
        return [this] {
            ++m_checks;
            HttpSync fetcher;
            fetcher.setTimeoutMs(4000);
            clsAccess access;
            return access.CerCheck(fetcher);
        };
    }
    // Both Deps builders share m_prompter and the same counters. endProgram only increments
    // m_ended, so a test can observe the decision to end the program and still keep running.
    SafeSetController::Deps safeDeps() {
        SafeSetController::Deps d;
        d.prompter = &m_prompter;
        d.cerCheck = check();
        d.endProgram = [this] { ++m_ended; };
        return d;
    }
    CerController::Deps cerDeps() {
        CerController::Deps d;
        d.prompter = &m_prompter;
        d.cerCheck = check();
        d.endProgram = [this] { ++m_ended; };
        return d;
    }
    // Opens a fresh SettingsStore on each call, so it reads what the controller has just written.
    // The tests read an empty result as the key never having been written.
    static QString stored(const char* section, const char* key) {
        SettingsStore s;
        return s.value(QString::fromLatin1(section), QString::fromLatin1(key)).toString();
    }
    int m_checks = 0;
};

TEST_F(CertificateTest, EncryptedModeIsRefusedUntilTheCertificateIsInstalled) {
    EnvGuard noExtraCa("TAVOSMS_CAFILE", std::nullopt);  // only an installed copy may help
    shipEmulatorCa();
    // With TAVOSMS_CAFILE cleared and the CA only shipped, not installed, the real check against
    // the emulator's HTTPS side has nothing that trusts it yet.
    SafeSetController c(safeDeps());
    c.open();
    EXPECT_FALSE(c.encryptSelected());
    EXPECT_FALSE(c.certButtonEnabled());
    c.selectEncrypt(true);
    EXPECT_TRUE(c.certButtonEnabled());

    // Confirming before installing is refused with exactly one box. The session flag, the stored
    // Encrypt key and the installed file all stay untouched.
    EXPECT_FALSE(c.confirm());
    EXPECT_EQ(m_prompter.texts(), QStringList{kCertNotImportedText});
    EXPECT_FALSE(gEncrypt);
    EXPECT_TRUE(stored("Encrypt", "isEncrypt").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(InstalledCaPath()));

    // Installing copies the shipped CA into the per-user location and marks InstallInfo/isFirst as
    // "OK". This happens before any confirm succeeds.
    ASSERT_TRUE(c.installCertificate());
    EXPECT_TRUE(QFileInfo::exists(InstalledCaPath()));
    EXPECT_EQ(stored("InstallInfo", "isFirst"), QStringLiteral("OK"));
    EXPECT_TRUE(InstalledCaPath().startsWith(m_home->config())) << "a per-user copy, nothing system-wide";

    // The same controller now passes the check, sets gEncrypt and stores "True".
    // ApplyServiceAddress then picks the emulator's secure web base. A cursor stack back at one
    // entry shows every busy-cursor push was balanced.
    EXPECT_TRUE(c.confirm());
    EXPECT_TRUE(gEncrypt);
    EXPECT_EQ(stored("Encrypt", "isEncrypt"), QStringLiteral("True"));
    SafeSetController::ApplyServiceAddress();
    EXPECT_EQ(gServerUrl, s_emu->secureWebBase());
    EXPECT_EQ(gCursorStack.size(), 1) << "every push was popped";
}

TEST_F(CertificateTest, PlainModeDeletesTheKeyWithoutAnyCheck) {
    {
        SettingsStore s;
        s.setValue(QStringLiteral("Encrypt"), QStringLiteral("isEncrypt"), QStringLiteral("True"));
    }
    gEncrypt = true;
    SafeSetController c(safeDeps());
    c.open();
    EXPECT_TRUE(c.encryptSelected());
    EXPECT_TRUE(c.certButtonEnabled());
    c.selectEncrypt(false);
    EXPECT_FALSE(c.certButtonEnabled());
    // Switching to plain mode calls no check (m_checks stays 0). The key is removed rather than
    // set to a false value, and the address falls back to the plain web base.
    EXPECT_TRUE(c.confirm());
    EXPECT_FALSE(gEncrypt);
    SettingsStore s;
    EXPECT_FALSE(s.contains(QStringLiteral("Encrypt"), QStringLiteral("isEncrypt")));
    EXPECT_EQ(m_checks, 0);
    SafeSetController::ApplyServiceAddress();
    EXPECT_EQ(gServerUrl, s_emu->plainWebBase());
}

TEST_F(CertificateTest, InstallingWithoutTheShippedFileEndsTheProgram) {
    // No CA was shipped here, so installing shows the missing-file box, ends the program once and
    // never writes isFirst.
    SafeSetController c(safeDeps());
    c.selectEncrypt(true);
    EXPECT_FALSE(c.installCertificate());
    EXPECT_EQ(m_prompter.texts(), QStringList{kCertMissingText});
    EXPECT_EQ(m_ended, 1);
    EXPECT_TRUE(stored("InstallInfo", "isFirst").isEmpty());
}

TEST_F(CertificateTest, LoginOverHttpsInEncryptedMode) {
    EnvGuard noExtraCa("TAVOSMS_CAFILE", std::nullopt);
    shipEmulatorCa();
    // Installs through InstallCaCertificate directly instead of through the settings window, then
    // marks the store as encrypted before the login window loads.
    ASSERT_TRUE(InstallCaCertificate());
    {
        SettingsStore s;
        s.setValue(QStringLiteral("Encrypt"), QStringLiteral("isEncrypt"), QStringLiteral("True"));
    }
    auto c = makeController();
    // Because the check passes, load opens without offering the reinstall window. The emulator
    // receives no "index" request.
    ASSERT_EQ(c->load(), LoginController::LoadResult::Open);
    EXPECT_TRUE(gEncrypt);
    // The store's Server row is used as it is: the secure service of the web host.
    EXPECT_EQ(gServerUrl, s_emu->secureWebBase());
    EXPECT_EQ(m_reinstallShown, 0);
    EXPECT_TRUE(s_emu->requests(QStringLiteral("index")).isEmpty()) << "no probe in encrypted mode";

    fill(*c, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword());
    // On failure, the message joins every box text with '|' to show what the user would have seen.
    ASSERT_EQ(c->login(), LoginController::LoginResult::HandedOver) << m_prompter.texts().join('|').toStdString();
    EXPECT_TRUE(gOnline);
    const QJsonArray logins = s_emu->requests(QStringLiteral("SMSClientLogin"));
    ASSERT_EQ(logins.size(), 1);
    // The emulator records each login request with a "tls" flag, which confirms the login went
    // over HTTPS.
    EXPECT_TRUE(logins[0].toObject().value(QStringLiteral("tls")).toBool());
}

TEST_F(CertificateTest, TheExtraCaFileIsTrustedWithoutInstalling) {
    // TAVOSMS_CAFILE is left as the environment has it here. With that extra CA, confirm succeeds
    // even though nothing is installed.
    shipEmulatorCa();
    SafeSetController c(safeDeps());
    c.selectEncrypt(true);
    EXPECT_TRUE(c.confirm());
    EXPECT_TRUE(gEncrypt);
    EXPECT_FALSE(QFileInfo::exists(InstalledCaPath()));
}

TEST_F(CertificateTest, LoginWindowOpeningInEncryptedModeOffersTheReinstall) {
    EnvGuard noExtraCa("TAVOSMS_CAFILE", std::nullopt);
    shipEmulatorCa();  // shipped, not installed: the check fails
    {
        SettingsStore s;
        s.setValue(QStringLiteral("Encrypt"), QStringLiteral("isEncrypt"), QStringLiteral("True"));
    }
    // Two phases with separate controllers. When the reinstall window is refused, load ends the
    // program. When it is accepted, load opens. m_reinstallShown counts across both phases, and
    // m_ended stays at 1.
    m_reinstallResult = false;
    auto refused = makeController();
    EXPECT_EQ(refused->load(), LoginController::LoadResult::EndProgram);
    EXPECT_EQ(m_reinstallShown, 1);
    EXPECT_EQ(m_ended, 1);

    m_reinstallResult = true;
    auto accepted = makeController();
    EXPECT_EQ(accepted->load(), LoginController::LoadResult::Open);
    EXPECT_EQ(m_reinstallShown, 2);
    EXPECT_EQ(m_ended, 1);
}

// The first five flags are inputs: mode, connection, shipped file, stub check result and reinstall
// result. The last four are expected outputs: result, boxes shown, number of checks and number of
// reinstall windows.
struct CheckCase {
    const char* name;
    bool encrypt;
    bool online;
    bool fileShipped;
    bool checkPasses;
    bool reinstallOk;
    CertCheckResult result;
    QStringList boxes;
    int checks;
    int reinstalls;
};

class CheckCertificateTable : public LoginTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckCertificateTable, Decides) {
    const CheckCase& p = GetParam();
    // TAVOSMS_ONLINE set to "1" or "0" chooses the connection state that CheckCertificate sees.
    EnvGuard online("TAVOSMS_ONLINE", QByteArray(p.online ? "1" : "0"));
    if (p.fileShipped) {
        // Only the file's existence matters, because cerCheck is stubbed below and never reads its
        // content.
        QFile f(ShippedCaPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not checked here");
    }
    gEncrypt = p.encrypt;
    int checks = 0, reinstalls = 0;
    CertificateCheckEnv env;
    env.prompter = &m_prompter;
    // The lambdas capture the local counters by reference. They count calls and return the case's
    // scripted answers.
    env.cerCheck = [&] {
        ++checks;
        return p.checkPasses;
    };
    env.showReinstall = [&] {
        ++reinstalls;
        return p.reinstallOk;
    };
    EXPECT_EQ(CheckCertificate(env), p.result);
    EXPECT_EQ(m_prompter.texts(), p.boxes);
    EXPECT_EQ(checks, p.checks);
    EXPECT_EQ(reinstalls, p.reinstalls);
}

// The table traces each path. Plain mode passes with no check, even offline. Offline in encrypted
// mode fails with the no-internet box. A missing file ends the program before any check. When the
// check fails and the reinstall window closes unsuccessfully, the result is Failed with no extra
// box.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckCertificateTable,
    ::testing::Values(
        CheckCase{"PlainModeNeedsNothing", false, false, false, false, false, CertCheckResult::Passed, {}, 0, 0},
        CheckCase{"NoConnection", true, false, true, true, false, CertCheckResult::Failed, {kNoInternetText}, 0, 0},
        CheckCase{"FileMissing", true, true, false, true, false, CertCheckResult::EndProgram, {kCertMissingText}, 0, 0},
        CheckCase{"CheckPasses", true, true, true, true, false, CertCheckResult::Passed, {}, 1, 0},
        CheckCase{"ReinstallSucceeds", true, true, true, false, true, CertCheckResult::Passed, {}, 1, 1},
        CheckCase{"ReinstallClosed", true, true, true, false, false, CertCheckResult::Failed, {}, 1, 1}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST_F(CertificateTest, ReinstallWindowInstallsChecksAndReports) {
    EnvGuard noExtraCa("TAVOSMS_CAFILE", std::nullopt);
    {  // A shipped file that is not our CA: installed, but the check still fails.
        QFile f(ShippedCaPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("-----BEGIN CERTIFICATE-----\nnot a certificate\n-----END CERTIFICATE-----\n");
    }
    // The install copies the file, but the check rejects it. The controller reports not installed
    // and leaves isFirst unwritten.
    CerController c(cerDeps());
    EXPECT_FALSE(c.install());
    EXPECT_FALSE(c.isOK());
    EXPECT_EQ(m_prompter.texts(), QStringList{kCertNotInstalledText});
    EXPECT_TRUE(stored("InstallInfo", "isFirst").isEmpty());

    // Swapping in the real CA lets the same controller succeed on a second attempt. The program is
    // not ended, and the busy cursor is balanced.
    ASSERT_TRUE(QFile::remove(ShippedCaPath()));
    shipEmulatorCa();
    EXPECT_TRUE(c.install());
    EXPECT_TRUE(c.isOK());
    EXPECT_EQ(stored("InstallInfo", "isFirst"), QStringLiteral("OK"));
    EXPECT_EQ(m_ended, 0);
    EXPECT_EQ(gCursorStack.size(), 1);
}

TEST_F(CertificateTest, ReinstallWindowWithoutTheFileEndsTheProgram) {
    CerController c(cerDeps());
    // A missing shipped file ends the program before any certificate check runs.
    EXPECT_FALSE(c.install());
    EXPECT_EQ(m_prompter.texts(), QStringList{kCertMissingText});
    EXPECT_EQ(m_ended, 1);
    EXPECT_EQ(m_checks, 0);
}

TEST_F(CertificateTest, ReinstallWindowCloseBoxAsksFirst) {
    CerController c(cerDeps());
    // Answers are queued in order. Cancel keeps the window open and Ok allows closing. Both
    // prompts are the same OK/Cancel warning, and isOK stays false because nothing was installed.
    m_prompter.pushAnswer(MsgAnswer::Cancel);
    EXPECT_FALSE(c.confirmClose());
    m_prompter.pushAnswer(MsgAnswer::Ok);
    EXPECT_TRUE(c.confirmClose());
    ASSERT_EQ(m_prompter.shown().size(), 2u);
    EXPECT_EQ(m_prompter.shown()[0].text, kQuitSystemText);
    EXPECT_EQ(m_prompter.shown()[0].kind, QStringLiteral("warning"));
    EXPECT_EQ(m_prompter.shown()[0].buttons, MsgButtons::OkCancel);
    EXPECT_FALSE(c.isOK());
}

}  // namespace
}  // namespace tavo::test
