// The login window's logic against the service emulator: result codes, failed attempts,
// saved and remembered logins, offline login, re-login, closing and the hand-over.
#include "tests/shell/login/LoginTestSupport.h"

#include "client/common/ErrLog.h"
#include "client/shell/login/LoadOptions.h"
#include "platform/core/AppPaths.h"
#include "platform/store/PasswordHash.h"

#include <gtest/gtest.h>

#include <QFile>

#include <string>

namespace tavo::test {
namespace {

using LoadResult = LoginController::LoadResult;
using LoginResult = LoginController::LoginResult;
using CloseResult = LoginController::CloseResult;

// Every pane text after a failed attempt starts with this prefix, so the tests build expected
// status strings as kPrefix plus the message, with an attempts-left suffix added where the
// controller shows one.
const QString kPrefix = QStringLiteral("提示信息：");

// With an empty Login table, load pre-fills this enterprise ID and leaves the other fields blank.
// Login then enters offline without any request to the emulator and clears the session's identity
// fields.
TEST_F(LoginTest, NoSavedLoginShowsTheOfflineIdAndEntersOfflineWithoutAnyCheck) {
    auto c = makeController();
    ASSERT_EQ(c->load(), LoadResult::Open);
    EXPECT_EQ(c->status(), kIdleStatusText);
    EXPECT_EQ(c->enterpriseId(), QStringLiteral("482736"));
    EXPECT_TRUE(c->userName().isEmpty());
    EXPECT_TRUE(c->password().isEmpty());
    EXPECT_FALSE(c->remember());

    // A stale value is put in first, so the check below proves the offline entry clears gUsID
    // rather than merely leaving it empty.
    gUsID = QStringLiteral("stale");
    EXPECT_EQ(c->login(), LoginResult::HandedOver);
    EXPECT_TRUE(gOffline);
    EXPECT_FALSE(gOnline);
    EXPECT_EQ(gIsReport, 0);
    EXPECT_TRUE(gUsID.isEmpty());
    EXPECT_TRUE(gAccount.isEmpty());
    EXPECT_TRUE(gPassword.isEmpty());
    EXPECT_EQ(m_mainShown, 1);
    // The hand-over opens the shared data sets on the controller's own connection string, so
    // gConnStr must equal it.
    EXPECT_EQ(gConnStr, LoginController::ConnectionString());
    ASSERT_TRUE(gDataSets);
    EXPECT_TRUE(gDataSets->isOpen());
    // No recorded SMSClientLogin request means the offline entry made no network call at all.
    EXPECT_TRUE(s_emu->requests(QStringLiteral("SMSClientLogin")).isEmpty());
}

// Once any row is saved, the same ID gets no special treatment. An empty user name is refused, and
// an offline attempt with it goes through the ordinary offline check, which fails because the only
// saved row has enterprise ID 10001.
TEST_F(LoginTest, OfflineIdIsAnOrdinaryIdOnceALoginIsSaved) {
    SaveLoginRow(QStringLiteral("admin"), QStringLiteral("admin123"), QStringLiteral("10001"), QString());
    auto c = makeController();
    ASSERT_EQ(c->load(), LoadResult::Open);
    fill(*c, QStringLiteral("482736"), QString(), QString());
    EXPECT_EQ(c->login(), LoginResult::Waiting);
    EXPECT_EQ(m_prompter.texts(), QStringList{QStringLiteral("用户名不能为空")});
    EXPECT_FALSE(gOffline);

    // The first box is cleared so the next expectation sees only the second attempt's message.
    m_prompter.clear();
    fill(*c, QStringLiteral("482736"), QStringLiteral("anyone"), QStringLiteral("admin123"), false, true);
    EXPECT_EQ(c->login(), LoginResult::Waiting);
    EXPECT_EQ(m_prompter.texts(), QStringList{QStringLiteral("用户名或密码错误")});
    EXPECT_EQ(m_mainShown, 0);
}

// Both refusals happen before any request is sent and leave the static failure counter at 0. The
// loop then checks that each non-status prompt was a plain message box rather than a warning.
TEST_F(LoginTest, EmptyEnterpriseIdOrUserNameIsRefusedWithoutCounting) {
    SaveLoginRow(QStringLiteral("admin"), QString(), QStringLiteral("10001"), QStringLiteral("1"));
    auto c = makeController();
    ASSERT_EQ(c->load(), LoadResult::Open);
    fill(*c, QString(), QStringLiteral("admin"), QString());
    EXPECT_EQ(c->login(), LoginResult::Waiting);
    fill(*c, QStringLiteral("10001"), QString(), QString());
    EXPECT_EQ(c->login(), LoginResult::Waiting);
    ASSERT_EQ(m_prompter.texts(), (QStringList{QStringLiteral("登陆帐号不能为空"), QStringLiteral("用户名不能为空")}));
    // Status entries are pane updates; every other entry must be an icon-less message box.
    for (const auto& s : m_prompter.shown()) {
        if (s.kind != QLatin1String("status")) {
            EXPECT_EQ(s.kind, QStringLiteral("message")) << "boxes without icon";
        }
    }
    EXPECT_EQ(LoginController::failedAttempts(), 0);
    EXPECT_TRUE(s_emu->requests(QStringLiteral("SMSClientLogin")).isEmpty());
}

// One server result code, the text the controller is expected to show for it, and whether that
// code should set the credentials marker.
struct CodeCase {
    const char* name;
    int code;
    QString text;
    bool marker;
};

class LoginCodeTest : public LoginTest, public ::testing::WithParamInterface<CodeCase> {};

// Each code makes a single login fail. With the marker, the warning box comes first and the pane
// then shows the retries left: 2 after the first of three allowed failures. Without it, the pane
// comes first and the box follows. Either way exactly one failure is counted and the controls stay
// enabled.
TEST_P(LoginCodeTest, PaneBoxAndMarker) {
    const CodeCase& p = GetParam();
    ASSERT_TRUE(s_emu->addRule(loginRule(p.code)));
    auto c = makeController();
    ASSERT_EQ(c->load(), LoadResult::Open);
    m_prompter.clear();
    // The emulator's own valid credentials are used, so only the scripted code decides the
    // outcome.
    fill(*c, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword());
    EXPECT_EQ(c->login(), LoginResult::Waiting);

    std::vector<std::pair<QString, QString>> seen;  // kind, text
    for (const auto& s : m_prompter.shown()) seen.emplace_back(s.kind, s.text);
    // The logging-in status is shown before the request is sent, so it leads in every case.
    std::vector<std::pair<QString, QString>> want{{"status", kLoggingInStatusText}};
    if (p.marker) {
        // The box first, then the pane with the attempts left.
        want.emplace_back("warning", p.text);
        want.emplace_back("status", kPrefix + p.text + QStringLiteral("，您还能重试2次"));
    } else {
        want.emplace_back("status", kPrefix + p.text);
        want.emplace_back("warning", p.text);
    }
    EXPECT_EQ(seen, want);
    EXPECT_EQ(c->credentialsMarker(), p.marker);
    EXPECT_EQ(LoginController::failedAttempts(), 1);
    EXPECT_TRUE(c->controlsEnabled());
    EXPECT_FALSE(gOnline);
    EXPECT_EQ(m_mainShown, 0);
    EXPECT_EQ(m_ended, 0);
    EXPECT_EQ(s_emu->requests(QStringLiteral("SMSClientLogin")).size(), 1);
}

// The two last codes share the same unknown-error text and set no marker, so a client-side failure
// and a code outside the listed set end in the same state.
INSTANTIATE_TEST_SUITE_P(
    Codes, LoginCodeTest,
    ::testing::Values(CodeCase{"NoSessionId", 1001, QStringLiteral("服务器没有生成连接标识ID"), false},
                      CodeCase{"VerificationFailed", 1002, QStringLiteral("验证失败，请检查您的录入"), true},
                      CodeCase{"WrongEnterprise", 9002, QStringLiteral("错误的特服号或特服号不存在"), true},
                      CodeCase{"WrongSubAccount", 9003, QStringLiteral("错误的子帐户或子帐户不存在"), true},
                      CodeCase{"WrongPassword", 9004, QStringLiteral("密码错误"), true},
                      CodeCase{"ClientFailure", 9099, QStringLiteral("网络访问出现未知的错误，请稍后再试"), false},
                      CodeCase{"UnknownCode", 4321, QStringLiteral("网络访问出现未知的错误，请稍后再试"), false}),
    [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

// The rule fires once (times 1) with an empty body, which the test marks as 9999. The second login
// targets port 1 on localhost, where nothing is expected to answer, giving 9099. Both show the
// unknown-error text, set no marker and are counted, so failedAttempts reaches 2.
TEST_F(LoginTest, EmptyReplyAndUnreachableHostAreUnknownErrors) {
    ASSERT_TRUE(s_emu->addRule(QJsonObject{{"on", "SMSClientLogin"}, {"action", "body"}, {"body", ""}, {"times", 1}}));
    auto c = makeController();
    ASSERT_EQ(c->load(), LoadResult::Open);
    fill(*c, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword());
    EXPECT_EQ(c->login(), LoginResult::Waiting);  // 9999
    gServerUrl = QStringLiteral("http://127.0.0.1:1");
    EXPECT_EQ(c->login(), LoginResult::Waiting);  // 9099
    const QString unknown = QStringLiteral("网络访问出现未知的错误，请稍后再试");
    EXPECT_EQ(m_prompter.texts(), (QStringList{unknown, unknown}));
    EXPECT_FALSE(c->credentialsMarker());
    EXPECT_EQ(LoginController::failedAttempts(), 2);
}

// Code 1000 at a first login offers offline entry in an OK/Cancel box. OK with a password that
// verifies against the saved row enters offline and counts nothing. Cancel counts one failure. OK
// with a password that does not verify shows the wrong-login text, sets the marker and counts a
// second failure, because the counter carries over between the blocks.
TEST_F(LoginTest, AlreadyLoggedInOffersOfflineEntryAtTheFirstLogin) {
    SaveLoginRow(QStringLiteral("admin"), Emulator::adminPassword(), Emulator::enterpriseId(), QString());
    ASSERT_TRUE(s_emu->addRule(loginRule(1000)));
    const QString pane = kPrefix + kAlreadyLoggedInText;

    {  // OK with a saved login that verifies: offline, nothing counted.
        auto c = makeController();
        ASSERT_EQ(c->load(), LoadResult::Open);
        m_prompter.clear();
        m_prompter.pushAnswer(MsgAnswer::Ok);
        fill(*c, Emulator::enterpriseId(), QStringLiteral("whoever"), Emulator::adminPassword());
        EXPECT_EQ(c->login(), LoginResult::HandedOver);
        // Three prompts appear in order: the logging-in status, the already-logged-in pane, then
        // the offer box.
        ASSERT_EQ(m_prompter.shown().size(), 3u);
        EXPECT_EQ(m_prompter.shown()[1].text, pane);
        EXPECT_EQ(m_prompter.shown()[2].text, kOfferOfflineText);
        EXPECT_EQ(m_prompter.shown()[2].buttons, MsgButtons::OkCancel);
        EXPECT_EQ(m_prompter.shown()[2].kind, QStringLiteral("warning"));
        EXPECT_TRUE(gOffline);
        // The typed user name is taken as is, because the offline check compares only the
        // enterprise ID and the password.
        EXPECT_EQ(gAccount, QStringLiteral("whoever"));
        EXPECT_EQ(LoginController::failedAttempts(), 0);
        EXPECT_EQ(m_mainShown, 1);
    }
    // Clears the offline session left by the first block. The static failure counter is not reset
    // here, so the third block sees the Cancel block's failure.
    ResetSession();
    {  // Cancel: one failure, no marker.
        auto c = makeController();
        ASSERT_EQ(c->load(), LoadResult::Open);
        m_prompter.clear();
        m_prompter.pushAnswer(MsgAnswer::Cancel);
        fill(*c, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword());
        EXPECT_EQ(c->login(), LoginResult::Waiting);
        // Only the offer box appears among the box texts; Cancel adds no further box.
        EXPECT_EQ(m_prompter.texts(), QStringList{kOfferOfflineText});
        EXPECT_FALSE(c->credentialsMarker());
        EXPECT_EQ(LoginController::failedAttempts(), 1);
    }
    {  // OK without a matching saved login: wrong credentials.
        auto c = makeController();
        ASSERT_EQ(c->load(), LoadResult::Open);
        m_prompter.clear();
        m_prompter.pushAnswer(MsgAnswer::Ok);
        fill(*c, Emulator::enterpriseId(), Emulator::adminAccount(), QStringLiteral("other"));
        EXPECT_EQ(c->login(), LoginResult::Waiting);
        // The wrong-login box follows the offer, and the pane carries the same text without an
        // attempts-left suffix.
        EXPECT_EQ(m_prompter.texts(), (QStringList{kOfferOfflineText, kWrongLoginText}));
        EXPECT_EQ(c->status(), kPrefix + kWrongLoginText);
        EXPECT_TRUE(c->credentialsMarker());
        EXPECT_EQ(LoginController::failedAttempts(), 2);
        EXPECT_FALSE(gOffline);
    }
}

// makeController(true) builds a re-login window. There, code 1000 shows just its box and pane,
// with no offline offer, no offline entry and no initSrv call.
TEST_F(LoginTest, AlreadyLoggedInAtReLoginShowsOnlyTheBox) {
    SaveLoginRow(QStringLiteral("admin"), Emulator::adminPassword(), Emulator::enterpriseId(), QString());
    ASSERT_TRUE(s_emu->addRule(loginRule(1000)));
    auto c = makeController(true);
    ASSERT_EQ(c->load(), LoadResult::Open);
    m_prompter.clear();
    fill(*c, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword());
    EXPECT_EQ(c->login(), LoginResult::Waiting);
    EXPECT_EQ(m_prompter.texts(), QStringList{kAlreadyLoggedInText});
    EXPECT_EQ(c->status(), kPrefix + kAlreadyLoggedInText);
    EXPECT_FALSE(gOffline);
    EXPECT_EQ(m_initSrv, 0);
}

// The same wrong password is tried three times, and the pane counts down the retries left 2, 1, 0.
// The third attempt returns EndProgram, shows the not-legal-user warning last and calls endProgram
// once.
TEST_F(LoginTest, ThreeWrongPasswordsEndTheProgram) {
    auto c = makeController();
    ASSERT_EQ(c->load(), LoadResult::Open);
    fill(*c, Emulator::enterpriseId(), Emulator::adminAccount(), QStringLiteral("wrong"));
    QStringList panes;
    LoginResult last = LoginResult::Waiting;
    for (int i = 0; i < 3; ++i) {
        last = c->login();
        panes << c->status();
        // Only the first two attempts must leave the window waiting; the third result is checked
        // after the loop.
        if (i < 2) {
            EXPECT_EQ(last, LoginResult::Waiting);
        }
    }
    EXPECT_EQ(panes, (QStringList{kPrefix + QStringLiteral("密码错误，您还能重试2次"),
                                  kPrefix + QStringLiteral("密码错误，您还能重试1次"),
                                  kPrefix + QStringLiteral("密码错误，您还能重试0次")}));
    EXPECT_EQ(last, LoginResult::EndProgram);
    EXPECT_EQ(m_prompter.texts().last(), kNotLegalUserText);
    EXPECT_EQ(m_prompter.shown().back().kind, QStringLiteral("warning"));
    EXPECT_EQ(m_ended, 1);
}

// Failures of different kinds share one counter. No connection, a closed connection, then a wrong
// password make three failures, and the third ends the program. The network failures set no
// marker.
TEST_F(LoginTest, TwoNetworkFailuresAndOneWrongPasswordEndIt) {
    auto c = makeController();
    ASSERT_EQ(c->load(), LoadResult::Open);
    fill(*c, Emulator::enterpriseId(), Emulator::adminAccount(), QStringLiteral("wrong"));
    {
        // TAVOSMS_ONLINE set to 0 makes the controller see no connection for this attempt only;
        // the guard restores the variable at the end of the block.
        EnvGuard offline("TAVOSMS_ONLINE", QByteArray("0"));
        EXPECT_EQ(c->login(), LoginResult::Waiting);
        EXPECT_EQ(c->status(), kPrefix + kNoInternetText);
    }
    // Closed without a reply (every retry of the transport too).
    ASSERT_TRUE(s_emu->addRule(QJsonObject{{"on", "SMSClientLogin"}, {"action", "close"}}));
    EXPECT_EQ(c->login(), LoginResult::Waiting);
    // The close rule has no times limit, so it is removed before the third attempt, which must
    // reach the login check and be rejected for its password.
    ASSERT_TRUE(s_emu->clearScript());
    EXPECT_EQ(c->status(), kPrefix + QStringLiteral("网络访问出现未知的错误，请稍后再试"));
    EXPECT_FALSE(c->credentialsMarker());
    EXPECT_EQ(m_ended, 0);

    EXPECT_EQ(c->login(), LoginResult::EndProgram);
    EXPECT_EQ(c->status(), kPrefix + QStringLiteral("密码错误，您还能重试0次"));
    EXPECT_EQ(m_prompter.texts(), (QStringList{kNoInternetText, QStringLiteral("网络访问出现未知的错误，请稍后再试"),
                                               QStringLiteral("密码错误"), kNotLegalUserText}));
    EXPECT_EQ(m_ended, 1);
}

// The failure count is static on LoginController. Two failures in a first window that has since
// been destroyed, plus one in a re-login window, make three and end the program.
TEST_F(LoginTest, TheCountGoesOnInAReLoginWindow) {
    {
        auto first = makeController();
        ASSERT_EQ(first->load(), LoadResult::Open);
        fill(*first, Emulator::enterpriseId(), Emulator::adminAccount(), QStringLiteral("wrong"));
        first->login();
        first->login();
    }
    auto again = makeController(true);
    ASSERT_EQ(again->load(), LoadResult::Open);
    fill(*again, Emulator::enterpriseId(), Emulator::adminAccount(), QStringLiteral("wrong"));
    EXPECT_EQ(again->login(), LoginResult::EndProgram);
    EXPECT_EQ(again->status(), kPrefix + QStringLiteral("密码错误，您还能重试0次"));
}

// A user name as saved in the Login row, and how load is expected to show it.
struct NameCase {
    const char* name;
    QString saved;
    QString shown;
};

class SavedNameTest : public LoginTest, public ::testing::WithParamInterface<NameCase> {};

// With note 1 saved, load shows the saved name and ID but leaves the password empty and remember
// unticked. It removes the substring Temp with matching case at every position: TempJoe becomes
// Joe, tempJoe stays as it is, and JoeTempTemp becomes Joe.
TEST_P(SavedNameTest, TempIsRemovedCaseSensitively) {
    SaveLoginRow(GetParam().saved, QString(), QStringLiteral("10001"), QStringLiteral("1"));
    auto c = makeController();
    ASSERT_EQ(c->load(), LoadResult::Open);
    EXPECT_EQ(c->userName(), GetParam().shown);
    EXPECT_EQ(c->enterpriseId(), QStringLiteral("10001"));
    EXPECT_FALSE(c->remember());
    EXPECT_TRUE(c->password().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, SavedNameTest,
    ::testing::Values(NameCase{"TempPrefix", QStringLiteral("TempJoe"), QStringLiteral("Joe")},
                      NameCase{"OtherCaseStays", QStringLiteral("tempJoe"), QStringLiteral("tempJoe")},
                      NameCase{"EveryOccurrence", QStringLiteral("JoeTempTemp"), QStringLiteral("Joe")}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST_F(LoginTest, RememberedLoginPreFillsAndUntickingForgetsIt) {
    // The keyring entry is keyed by enterprise ID and account together.
    const QString key = SavedLoginKey(Emulator::enterpriseId(), Emulator::adminAccount());
    // Each key derivation costs the whole work factor: a remembered login makes exactly one.
    long long derivations = passwordDerivationCount();
    {
        auto c = makeController();
        ASSERT_EQ(c->load(), LoadResult::Open);
        fill(*c, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword(), true);
        ASSERT_EQ(c->login(), LoginResult::HandedOver);
    }
    EXPECT_EQ(passwordDerivationCount() - derivations, 1);
    EXPECT_TRUE(gOnline);
    EXPECT_FALSE(gOffline);
    EXPECT_FALSE(gActiveID.isEmpty());
    EXPECT_EQ(gIsReport, 1);
    EXPECT_EQ(gUsID, Emulator::enterpriseId());
    EXPECT_EQ(gAccount, Emulator::adminAccount());
    EXPECT_EQ(m_mainShown, 1);
    ASSERT_TRUE(gDataSets && gDataSets->isOpen());
    // ReadStoredLogin fills the fields from the first row only, so rows == 1 is what shows no
    // second row was added.
    StoredLogin row = ReadStoredLogin();
    EXPECT_EQ(row.rows, 1);
    EXPECT_EQ(row.name, Emulator::adminAccount());
    EXPECT_EQ(row.lb, Emulator::enterpriseId());
    EXPECT_TRUE(row.note.isEmpty());
    EXPECT_TRUE(row.psw.isEmpty()) << "the store never holds the password itself";
    // The password kept for pre-filling lives only in the keyring.
    EXPECT_EQ(m_keyring.entries.value(key), Emulator::adminPassword());
    EXPECT_TRUE(OfflineVerifies(Emulator::enterpriseId(), Emulator::adminPassword()));

    {  // The next opening pre-fills everything; this time without the tick.
        auto c = makeController();
        ASSERT_EQ(c->load(), LoadResult::Open);
        EXPECT_TRUE(c->remember());
        EXPECT_EQ(c->password(), Emulator::adminPassword());
        EXPECT_EQ(c->userName(), Emulator::adminAccount());
        EXPECT_EQ(c->enterpriseId(), Emulator::enterpriseId());
        // Unticking a remembered login before logging in takes the forget path checked below.
        c->setRemember(false);
        derivations = passwordDerivationCount();
        ASSERT_EQ(c->login(), LoginResult::HandedOver);
        // With the box unticked no hash is derived, so this login spends none of the work factor.
        EXPECT_EQ(passwordDerivationCount() - derivations, 0);
    }
    // Forgetting removes the keyring entry and sets the row's note to 1.
    EXPECT_FALSE(m_keyring.entries.contains(key));
    row = ReadStoredLogin();
    EXPECT_EQ(row.rows, 1);
    EXPECT_EQ(row.note, QStringLiteral("1"));
    // The hash written while the box was ticked is kept.
    EXPECT_TRUE(OfflineVerifies(Emulator::enterpriseId(), Emulator::adminPassword()));

    // After the forget, load finds note 1 and no keyring entry, so nothing is pre-filled and the
    // box stays unticked.
    auto c = makeController();
    ASSERT_EQ(c->load(), LoadResult::Open);
    EXPECT_FALSE(c->remember());
    EXPECT_TRUE(c->password().isEmpty());

    // Ticked again over the saved row: one derivation again, and the new hash verifies.
    fill(*c, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword(), true);
    derivations = passwordDerivationCount();
    ASSERT_EQ(c->login(), LoginResult::HandedOver);
    EXPECT_EQ(passwordDerivationCount() - derivations, 1);
    EXPECT_TRUE(OfflineVerifies(Emulator::enterpriseId(), Emulator::adminPassword()));
}

// The store's commits so far: the file change counter of its header, which every committed
// write transaction moves on by one.
quint32 StoreCommits() {
    // The store file sits in the program folder; if it is missing or cannot be opened, the count
    // is 0.
    QFile file(AppPaths::programFile(QString::fromLatin1(kStoreFileName)));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray header = file.read(28);
    // A file shorter than the 28-byte header also gives 0.
    if (header.size() < 28) return 0;
    const auto* b = reinterpret_cast<const uchar*>(header.constData()) + 24;
    // Bytes 24 to 27 are read big-endian: 00 00 01 02 gives 258.
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

// This covers each combination of a new or saved row with a ticked or unticked box. A successful
// online login must move the commit counter by exactly one and derive a hash only when ticked.
// Afterwards the note is empty when ticked and 1 when not, and the offline check passes exactly
// when the box was ticked.
TEST_F(LoginTest, AnOnlineLoginCommitsItsRowOnce) {
    const struct {
        const char* name;
        bool savedBefore;
        bool remember;
    } cases[] = {
        {"new row, ticked", false, true},
        {"new row, unticked", false, false},
        {"saved row, ticked", true, true},
        {"saved row, unticked", true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts from a newly created store, so no row or counter value carries over
        // from the previous case.
        QFile::remove(m_home->file(QString::fromLatin1(kStoreFileName)));
        ASSERT_TRUE(CreateStore(m_home->file(QString::fromLatin1(kStoreFileName))));
        // A saved row that the login changes either way: remembered before, another password.
        if (k.savedBefore)
            SaveLoginRow(Emulator::adminAccount(), QStringLiteral("older"), Emulator::enterpriseId(), QString());
        auto c = makeController();
        ASSERT_EQ(c->load(), LoadResult::Open);
        // Taken after load, so only the login's own writes are measured.
        const quint32 commits = StoreCommits();
        fill(*c, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword(), k.remember);
        const long long derivations = passwordDerivationCount();
        ASSERT_EQ(c->login(), LoginResult::HandedOver);
        // The controller, the session data sets and the process-wide store are all released before
        // the header is read again.
        c.reset();
        gDataSets.reset();
        DataSets::closeProcessStore();
        EXPECT_EQ(StoreCommits() - commits, 1u);
        EXPECT_EQ(passwordDerivationCount() - derivations, k.remember ? 1 : 0);
        const StoredLogin row = ReadStoredLogin();
        EXPECT_EQ(row.rows, 1);
        EXPECT_EQ(row.note, k.remember ? QString() : QStringLiteral("1"));
        // In the saved-row, unticked case, the kept hash is that of the older password, so the
        // check with the admin password fails just as it does for a new unticked row.
        EXPECT_EQ(OfflineVerifies(Emulator::enterpriseId(), Emulator::adminPassword()), k.remember);
    }
}

// A ticked login by the sub account after a ticked admin login leaves a single keyring entry, the
// sub account's, and the first stored row now names the sub account.
TEST_F(LoginTest, AnotherUsersLoginReplacesTheRememberedEntry) {
    {
        auto c = makeController();
        ASSERT_EQ(c->load(), LoadResult::Open);
        fill(*c, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword(), true);
        ASSERT_EQ(c->login(), LoginResult::HandedOver);
    }
    auto c = makeController();
    ASSERT_EQ(c->load(), LoadResult::Open);
    fill(*c, Emulator::enterpriseId(), Emulator::subAccount(), Emulator::subPassword(), true);
    ASSERT_EQ(c->login(), LoginResult::HandedOver);
    EXPECT_EQ(m_keyring.entries.size(), 1);
    EXPECT_EQ(m_keyring.entries.value(SavedLoginKey(Emulator::enterpriseId(), Emulator::subAccount())),
              Emulator::subPassword());
    EXPECT_EQ(ReadStoredLogin().name, Emulator::subAccount());
}

TEST_F(LoginTest, WithoutAKeyringNothingIsRememberedButOfflineStillWorks) {
    // An unreachable keyring makes every keyring call fail for this test.
    m_keyring.reachable = false;
    {
        auto c = makeController();
        ASSERT_EQ(c->load(), LoadResult::Open);
        fill(*c, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword(), true);
        ASSERT_EQ(c->login(), LoginResult::HandedOver);
    }
    EXPECT_TRUE(ReadStoredLogin().psw.isEmpty());
    // The error log is named by date, so today's file must mention the keyring failure.
    EXPECT_TRUE(readText(ErrorLogPath(QDate::currentDate())).contains(QStringLiteral("keyring")));
    auto c = makeController();
    ASSERT_EQ(c->load(), LoadResult::Open);
    // No password was kept, so the box does not claim one was.
    EXPECT_FALSE(c->remember());
    EXPECT_TRUE(c->password().isEmpty());
    // Any user name works offline, which shows the password hash was still written to the store
    // without the keyring.
    fill(*c, Emulator::enterpriseId(), QStringLiteral("x"), Emulator::adminPassword(), true, true);
    EXPECT_EQ(c->login(), LoginResult::HandedOver);
    EXPECT_TRUE(gOffline);
}

// An unticked first login writes note 1 and no keyring entry. A later offline attempt with the
// same correct password is refused with the wrong-login text, so that login left nothing the
// offline check accepts.
TEST_F(LoginTest, FirstLoginWithoutRememberCannotBeFollowedByAnOfflineLogin) {
    {
        auto c = makeController();
        ASSERT_EQ(c->load(), LoadResult::Open);
        fill(*c, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword(), false);
        ASSERT_EQ(c->login(), LoginResult::HandedOver);
    }
    EXPECT_EQ(ReadStoredLogin().note, QStringLiteral("1"));
    EXPECT_TRUE(m_keyring.entries.isEmpty());
    // The session is cleared so gOffline reflects only the second attempt.
    ResetSession();
    auto c = makeController();
    ASSERT_EQ(c->load(), LoadResult::Open);
    fill(*c, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword(), false, true);
    EXPECT_EQ(c->login(), LoginResult::Waiting);
    EXPECT_EQ(m_prompter.texts().last(), kWrongLoginText);
    EXPECT_FALSE(gOffline);
}

// One offline attempt (enterprise ID, user name, password) and whether it should enter.
struct OfflineCase {
    const char* name;
    QString svi, user, psw;
    bool enters;
};

class OfflineLoginTest : public LoginTest, public ::testing::WithParamInterface<OfflineCase> {};

// Two rows are saved under 10001 with different passwords. Any user name enters when the
// enterprise ID and password match one saved row. On failure the attempt shows the wrong-login box
// and pane, sets the marker and counts once. Quotes in either field are compared as plain text and
// simply fail. No request reaches the emulator in any case.
TEST_P(OfflineLoginTest, EnterpriseIdAndPasswordDecide) {
    const OfflineCase& p = GetParam();
    SaveLoginRow(QStringLiteral("admin"), QStringLiteral("admin123"), QStringLiteral("10001"), QString());
    SaveLoginRow(QStringLiteral("sales01"), QStringLiteral("sales123"), QStringLiteral("10001"), QString());
    auto c = makeController();
    ASSERT_EQ(c->load(), LoadResult::Open);
    m_prompter.clear();
    fill(*c, p.svi, p.user, p.psw, false, true);
    const LoginResult r = c->login();
    if (p.enters) {
        EXPECT_EQ(r, LoginResult::HandedOver);
        EXPECT_TRUE(gOffline);
        EXPECT_FALSE(gOnline);
        // On success the session holds the typed values unchanged, and gIsReport stays 0 as for
        // every offline entry.
        EXPECT_EQ(gUsID, p.svi);
        EXPECT_EQ(gAccount, p.user);
        EXPECT_EQ(gPassword, p.psw);
        EXPECT_EQ(gIsReport, 0);
        EXPECT_EQ(m_mainShown, 1);
        EXPECT_TRUE(m_prompter.texts().isEmpty());
    } else {
        EXPECT_EQ(r, LoginResult::Waiting);
        EXPECT_EQ(m_prompter.texts(), QStringList{kWrongLoginText});
        EXPECT_EQ(c->status(), kPrefix + kWrongLoginText);
        EXPECT_TRUE(c->credentialsMarker());
        EXPECT_EQ(LoginController::failedAttempts(), 1);
        EXPECT_FALSE(gOffline);
    }
    EXPECT_TRUE(s_emu->requests(QStringLiteral("SMSClientLogin")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Attempts, OfflineLoginTest,
    ::testing::Values(OfflineCase{"AnyUserNameWithSavedIdAndPassword", "10001", "somebody", "admin123", true},
                      OfflineCase{"SecondSavedRowCountsToo", "10001", "admin", "sales123", true},
                      OfflineCase{"WrongPassword", "10001", "admin", "wrong", false},
                      OfflineCase{"WrongEnterpriseId", "10002", "admin", "admin123", false},
                      OfflineCase{"QuoteInPasswordIsJustWrong", "10001", "admin", "' Or ''='", false},
                      OfflineCase{"QuoteInEnterpriseIdIsJustWrong", "10001' Or ''='", "admin", "x", false}),
    [](const ::testing::TestParamInfo<OfflineCase>& info) { return std::string(info.param.name); });

// With the store closed and its file deleted, an offline attempt puts the wrong-login text in the
// pane only, with no box. It counts no failure and leaves the controls enabled.
TEST_F(LoginTest, OfflineWithoutTheStoreFileCountsNothing) {
    auto c = makeController();
    ASSERT_EQ(c->load(), LoadResult::Open);
    DataSets::closeProcessStore();
    ASSERT_TRUE(QFile::remove(m_home->file(QString::fromLatin1(kStoreFileName))));
    m_prompter.clear();
    fill(*c, QStringLiteral("10001"), QStringLiteral("admin"), QStringLiteral("admin123"), false, true);
    EXPECT_EQ(c->login(), LoginResult::Waiting);
    EXPECT_EQ(c->status(), kPrefix + kWrongLoginText);
    EXPECT_TRUE(m_prompter.texts().isEmpty());
    EXPECT_EQ(LoginController::failedAttempts(), 0);
    EXPECT_TRUE(c->controlsEnabled());
}

// In a re-login window, a successful online login calls initSrv instead of showing a main window,
// and gIsReport stays 0, where a first online login sets it to 1.
TEST_F(LoginTest, ReLoginHandsOverToTheRunningMainWindow) {
    auto c = makeController(true);
    ASSERT_EQ(c->load(), LoadResult::Open);
    fill(*c, Emulator::enterpriseId(), Emulator::subAccount(), Emulator::subPassword());
    ASSERT_EQ(c->login(), LoginResult::HandedOver);
    EXPECT_EQ(m_initSrv, 1);
    EXPECT_EQ(m_mainShown, 0);
    EXPECT_TRUE(gOnline);
    EXPECT_EQ(gIsReport, 0);
}

// With no connection, load fails in both windows. A first-login window returns EndProgram and
// calls endProgram. A re-login window returns CloseWindow and leaves m_ended at 1. Each shows the
// no-internet box once.
TEST_F(LoginTest, OpeningWithoutConnectionEndsTheFirstLoginButOnlyClosesAReLogin) {
    EnvGuard offline("TAVOSMS_ONLINE", QByteArray("0"));
    {
        auto c = makeController();
        EXPECT_EQ(c->load(), LoadResult::EndProgram);
        EXPECT_EQ(m_ended, 1);
    }
    {
        auto c = makeController(true);
        EXPECT_EQ(c->load(), LoadResult::CloseWindow);
        EXPECT_EQ(m_ended, 1);
    }
    EXPECT_EQ(m_prompter.texts(), (QStringList{kNoInternetText, kNoInternetText}));
}

// The index request is answered with the body x, which load reports with the no-server text. The
// split between EndProgram for a first login and CloseWindow for a re-login is the same as without
// a connection.
TEST_F(LoginTest, OpeningWhenNeitherHostAnswersEndsOrClosesTheSameWay) {
    ASSERT_TRUE(s_emu->addRule(QJsonObject{{"on", "index"}, {"action", "body"}, {"body", "x"}}));
    auto first = makeController();
    EXPECT_EQ(first->load(), LoadResult::EndProgram);
    auto again = makeController(true);
    EXPECT_EQ(again->load(), LoadResult::CloseWindow);
    EXPECT_EQ(m_ended, 1);
    EXPECT_EQ(m_prompter.texts(), (QStringList{kNoServerText, kNoServerText}));
}

// The store is replaced by a 4096-byte file that starts with that text and is padded with zero
// bytes. Load refuses it with a critical box naming StanDard.mdb, ends the program and leaves the
// file byte for byte as it was.
TEST_F(LoginTest, ARefusedStoreEndsTheProgramWithItsMessage) {
    DataSets::closeProcessStore();
    const QString path = m_home->file(QString::fromLatin1(kStoreFileName));
    ASSERT_TRUE(QFile::remove(path));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray("Standard Jet DB").leftJustified(4096, '\0'));
    old.close();
    // The snapshot taken before load is compared with the file afterwards.
    const QByteArray before = readText(path).toUtf8();

    auto c = makeController();
    EXPECT_EQ(c->load(), LoadResult::EndProgram);
    ASSERT_EQ(m_prompter.shown().size(), 2u);  // the idle status, then the box
    EXPECT_EQ(m_prompter.shown()[1].title, QStringLiteral("提示信息"));
    EXPECT_EQ(m_prompter.shown()[1].kind, QStringLiteral("critical"));
    EXPECT_TRUE(m_prompter.shown()[1].text.contains(QStringLiteral("StanDard.mdb")));
    EXPECT_EQ(m_ended, 1);
    EXPECT_EQ(readText(path).toUtf8(), before) << "the file is left untouched";
}

// One close: the argument passed to closeByUser, whether the window is a re-login, the expected
// result and how many times endProgram should have run.
struct CloseCase {
    const char* name;
    bool onlyWindow;
    bool isCall;
    CloseResult result;
    int ended;
};

class LoginCloseTest : public LoginTest, public ::testing::WithParamInterface<CloseCase> {};

// A first-login window closed while closeByUser is passed false ends the program. Passing true, or
// closing a re-login window, just closes the window.
TEST_P(LoginCloseTest, CloseBox) {
    const CloseCase& p = GetParam();
    auto c = makeController(p.isCall);
    ASSERT_EQ(c->load(), LoadResult::Open);
    EXPECT_EQ(c->closeByUser(p.onlyWindow), p.result);
    EXPECT_EQ(m_ended, p.ended);
}

INSTANTIATE_TEST_SUITE_P(
    Closing, LoginCloseTest,
    ::testing::Values(CloseCase{"FirstLoginLastWindowJustCloses", true, false, CloseResult::Close, 0},
                      CloseCase{"ReLoginClosesOnlyItself", false, true, CloseResult::Close, 0},
                      CloseCase{"OtherWindowsAtFirstLoginEndTheProgram", false, false, CloseResult::EndProgram, 1}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavo::test
