/*
 * Drives the login window. load() opens the program folder's store, pre-fills the boxes from the
 * first saved Login row and the keyring, loads the SysOpt options and runs the certificate check.
 * login() checks the boxes, then either verifies the offline login against the store or calls the
 * service's login through clsAccess. Every refusal passes through afterFailure, which raises a
 * process-wide failure count. A success saves the login row and keyring entry, releases the
 * window's store and hands over to a fresh global DataSets before showing the main window or, for
 * a re-login, calling initSrv.
 */
#include "client/shell/login/LoginController.h"

#include "client/common/HandlerError.h"
#include "client/common/WorkScope.h"

#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"
#include "client/shell/login/CheckCertificate.h"
#include "client/shell/login/Keyring.h"
#include "client/shell/login/LoadOptions.h"
#include "client/shell/login/SafeSetController.h"
#include "client/widgets/BusyCursor.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace tavo {
namespace {

const QString kStatusPrefix = QStringLiteral("提示信息：");
const QString kFatalTitle = QStringLiteral("出错");
const QString kLoadErrorTitle = QStringLiteral("提示信息");

// The failed-attempt count lives as long as the program, across re-logins.
int gFailedAttempts = 0;

// A failure of the store inside the login's work; ends in the "serious error" box.
struct StoreFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QString storePath() {
    return AppPaths::programFile(QString::fromLatin1(kStoreFileName));
}

}  // namespace

// Maps a login-page result code to its pane text and marker. Marker true (1002, 9002, 9003, 9004)
// means wrong credentials: process() turns it into a retry count and arms the three-strike end.
// Code 1000 is handled on its own by process(), and any unlisted code gets the generic text with
// no marker.
LoginCodeMessage LoginCodeText(qint32 code) {
    switch (code) {
        case 1000:
            return {kAlreadyLoggedInText, false};
        case 1001:
            return {QStringLiteral("服务器没有生成连接标识ID"), false};
        case 1002:
            return {QStringLiteral("验证失败，请检查您的录入"), true};
        case 9002:
            return {QStringLiteral("错误的特服号或特服号不存在"), true};
        case 9003:
            return {QStringLiteral("错误的子帐户或子帐户不存在"), true};
        case 9004:
            return {QStringLiteral("密码错误"), true};
        default:
            return {QStringLiteral("网络访问出现未知的错误，请稍后再试"), false};
    }
}

// The prompter is the one dependency every path uses without a check, hence the assertion; each
// other dependency is tested before use.
LoginController::LoginController(Deps deps, bool isCall, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_isCall(isCall) {
    Q_ASSERT(m_deps.prompter);
}

LoginController::~LoginController() = default;

int LoginController::failedAttempts() {
    return gFailedAttempts;
}
void LoginController::ResetFailedAttemptsForTests() {
    gFailedAttempts = 0;
}

QString LoginController::ConnectionString() {
    return DataSets::ConnectionString(storePath());
}

// Prefers the injected fetcher; otherwise an HttpSync is created on first use and reused for both
// the login page and the certificate check.
IUrlFetcher& LoginController::fetcher() {
    if (m_deps.fetcher) return *m_deps.fetcher;
    if (!m_ownFetcher) m_ownFetcher = std::make_unique<HttpSync>();
    return *m_ownFetcher;
}

// Keeps the text, shows it through the prompter and signals the window, so the three stay in step.
void LoginController::setStatus(const QString& text) {
    m_status = text;
    m_deps.prompter->status(text);
    emit statusChanged(text);
}

void LoginController::setControlsEnabled(bool enabled) {
    m_controlsEnabled = enabled;
    emit controlsEnabledChanged(enabled);
}

// The Login recordset, obtained from m_ds, is dropped before the store's objects are destroyed;
// m_ds itself is kept and reused by openStore.
void LoginController::releaseStore() {
    m_logins.reset();
    if (m_ds) m_ds->DestroyCom();
}

LoginController::LoginResult LoginController::endProgram() {
    if (m_deps.endProgram) m_deps.endProgram();
    return LoginResult::EndProgram;
}

LoginController::LoadResult LoginController::endOrClose() {
    // A re-login that cannot go on leaves the running main window alone.
    if (m_isCall) {
        releaseStore();
        return LoadResult::CloseWindow;
    }
    if (m_deps.endProgram) m_deps.endProgram();
    return LoadResult::EndProgram;
}

LoginController::LoadResult LoginController::load() {
    try {
        return loadSteps();
    } catch (const std::exception& e) {
        // A failure naming the store ends the program; any other ends the load where it was
        // and the window opens with what was done.
        const QString error = QString::fromStdString(e.what());
        if (!error.contains(QLatin1String(kStoreFileName))) return LoadResult::Open;
        m_deps.prompter->message(error, kLoadErrorTitle, MsgIcon::Critical);
        if (m_deps.endProgram) m_deps.endProgram();
        return LoadResult::EndProgram;
    }
}

// Steps run in order: idle status, the stored transmission mode into gEncrypt, the store and Login
// set, the saved login, the options, then the certificate check. The later steps use the m_ds and
// m_access made here.
LoginController::LoadResult LoginController::loadSteps() {
    setStatus(kIdleStatusText);
    gEncrypt = SafeSetController::StoredEncryptMode();

    m_ds = std::make_unique<DataSets>();
    const QString conn = ConnectionString();
    // A store that will not initialise throws instead of returning, so load() decides from the
    // error text whether to end the program.
    if (!m_ds->DatInit(conn) || !m_ds->DatQefInit(conn)) throw StoreFailure(m_ds->lastError().toStdString());
    m_logins = m_ds->GetRs(QStringLiteral("Login"));
    m_access = std::make_unique<clsAccess>();

    // Only the first saved row is read. A Note of "1" marks a login saved without its password, so
    // the keyring is not asked.
    if (m_logins && !m_logins->isEmpty()) {
        m_logins->moveFirst();
        const QString name = m_logins->text(u"Name");
        const QString lb = m_logins->text(u"LB");
        if (m_logins->text(u"Note") != QLatin1String("1")) {
            // The password itself is only ever in the keyring. The box is ticked only when the
            // keyring gives it back: a box ticked over an empty password would claim a
            // password was kept when none was.
            const std::optional<QString> kept =
                m_deps.keyring ? m_deps.keyring->readPassword(SavedLoginKey(lb, name)) : std::nullopt;
            if (kept) {
                m_remember = true;
                m_password = *kept;
            }
        }
        // Removes every case-sensitive "Temp" from the saved name before showing it; for example,
        // a stored "Temp01" shows as "01".
        m_userName = QString(name).remove(QStringLiteral("Temp"), Qt::CaseSensitive);
        m_enterpriseId = lb;
        emit fieldsChanged();
    }

    // A null SysOpt set still loads, with every option at its default. LoadOptions returns false
    // only when the connection or the address probe fails.
    const RecordsetPtr options = m_ds->GetRs(QStringLiteral("SysOpt"));
    if (!LoadOptions(options.get(), *m_deps.prompter, m_deps.probeTimeoutMs)) return endOrClose();

    // The certificate request runs only when CheckCertificate calls the lambda, using m_access and
    // the window's fetcher. Any result but Passed ends the program, or closes only the window for
    // a re-login.
    CertificateCheckEnv env;
    env.prompter = m_deps.prompter;
    env.cerCheck = [this] { return m_access->CerCheck(fetcher()); };
    env.showReinstall = m_deps.showReinstall;
    if (CheckCertificate(env) != CertCheckResult::Passed) return endOrClose();
    return LoadResult::Open;
}

bool LoginController::noSavedLogin() const {
    // Known to be empty; a set that could not be read does not count as a new installation.
    if (!m_ds) return false;
    const RecordsetPtr rs = m_ds->GetRs(QStringLiteral("Login"));
    return rs && rs->isEmpty();
}

// withIdentity false, the new-installation entry, clears the account globals; true copies the
// window's boxes so the session knows who logged in.
void LoginController::enterOffline(bool withIdentity) {
    gOffline = true;
    gOnline = false;
    gIsReport = 0;
    gUsID = withIdentity ? m_enterpriseId : QString();
    gAccount = withIdentity ? m_userName : QString();
    gPassword = withIdentity ? m_password : QString();
}

// Reuses the existing DataSets when there is one, since releaseStore destroys only its objects;
// each attempt re-initialises it against the store file.
void LoginController::openStore() {
    const QString conn = ConnectionString();
    if (!m_ds) m_ds = std::make_unique<DataSets>();
    if (!m_ds->DatInit(conn) || !m_ds->DatQefInit(conn)) throw StoreFailure(m_ds->lastError().toStdString());
}

// Clears the fault box before each attempt. focusRequested fires only when the window waits again,
// naming the box the failing step set, or None, as after a lost connection.
LoginController::LoginResult LoginController::login() {
    m_fault = Field::None;
    const LoginResult result = loginSteps();
    if (result == LoginResult::Waiting) emit focusRequested(m_fault);
    return result;
}

// Any exception here, including StoreFailure from openStore or handOver, restores the pointer,
// drops the Login set and ends the program after a critical box.
LoginController::LoginResult LoginController::loginSteps() {
    try {
        // The offline ID enters offline mode without an account only while no login is saved.
        // Otherwise an empty ID or user name is refused without counting a failure.
        if (m_enterpriseId == kOfflineEnterpriseId && noSavedLogin()) {
            enterOffline(false);
            return handOver();
        }
        if (m_enterpriseId.isEmpty()) {
            m_deps.prompter->message(kEmptyEnterpriseText, kProgramTitle, MsgIcon::None);
            m_fault = Field::EnterpriseId;
            return LoginResult::Waiting;
        }
        if (m_userName.isEmpty()) {
            m_deps.prompter->message(kEmptyUserText, kProgramTitle, MsgIcon::None);
            m_fault = Field::UserName;
            return LoginResult::Waiting;
        }
        // Controls stay disabled through process(). Every path there that returns Waiting
        // re-enables them first.
        setControlsEnabled(false);
        setStatus(kLoggingInStatusText);
        // The login is work: its one turn paints the status, and its requests wait inside it.
        WorkScope work(nullptr);
        if (m_deps.repaint)
            m_deps.repaint();
        else
            work.turn();
        SetScreenMousePointer(kPointerHourglass);
        const LoginResult result = process();
        SetScreenMousePointer(kPointerDefault);
        return result;
    } catch (const std::exception& e) {
        SetScreenMousePointer(kPointerDefault);
        m_logins.reset();
        m_deps.prompter->message(QStringLiteral("系统出现严重错误：") + QString::fromStdString(e.what()) +
                                     QStringLiteral("，请退出后再试一次。"),
                                 kFatalTitle, MsgIcon::Critical);
        return endProgram();
    }
}

// Offline mode checks the ID and password against the saved hashes. Online mode needs a
// connection, then sorts the login page's code into success, already logged in (1000), wrong
// credentials (marker) or any other error.
LoginController::LoginResult LoginController::process() {
    if (m_offline) {
        if (!QFileInfo(storePath()).isFile()) {
            setControlsEnabled(true);
            setStatus(kStatusPrefix + kWrongLoginText);
            m_fault = Field::Password;
            return LoginResult::Waiting;  // nothing counted
        }
        openStore();
        m_logins = m_ds->GetRs(QStringLiteral("Login"));
        // Compared with the saved salted hashes in code, never through a filter text.
        if (m_ds->CheckOfflineLogin(m_enterpriseId, m_password)) {
            enterOffline(true);
            return handOver();
        }
        setControlsEnabled(true);
        setStatus(kStatusPrefix + kWrongLoginText);
        m_deps.prompter->warn(kWrongLoginText);
        m_marker = true;
        m_fault = Field::Password;
        return afterFailure();
    }

    openStore();
    // gOffline is cleared even when the connection check that follows fails.
    gOffline = false;
    if (!IsOnline()) {
        setStatus(kStatusPrefix + kNoInternetText);
        m_deps.prompter->warn(kNoInternetText);
        setControlsEnabled(true);
        return afterFailure();
    }
    if (!m_access) m_access = std::make_unique<clsAccess>();
    const qint32 code = m_access->Login(fetcher(), m_enterpriseId, m_userName, m_password, QStringLiteral("1"));
    // On success, the session globals take the boxes' values before saveLogin writes the row and
    // keyring entry and handOver opens the process store.
    if (code == clsAccess::kOk) {
        gOnline = true;
        gAccount = m_userName;
        gUsID = m_enterpriseId;
        gPassword = m_password;
        saveLogin();
        return handOver();
    }

    const LoginCodeMessage msg = LoginCodeText(code);
    // Already logged in: a re-login only warns, while a first login offers the offline check.
    // Cancelling leaves the marker untouched, and the attempt still counts in afterFailure.
    if (code == 1000) {
        setStatus(kStatusPrefix + msg.text);
        if (m_isCall) {
            m_deps.prompter->warn(kAlreadyLoggedInText);
        } else if (m_deps.prompter->message(kOfferOfflineText, kProgramTitle, MsgIcon::Warning, MsgButtons::OkCancel) ==
                   MsgAnswer::Ok) {
            openStore();
            m_logins = m_ds->GetRs(QStringLiteral("Login"));
            if (m_ds->CheckOfflineLogin(m_enterpriseId, m_password)) {
                enterOffline(true);
                return handOver();
            }
            setStatus(kStatusPrefix + kWrongLoginText);
            m_deps.prompter->warn(kWrongLoginText);
            m_marker = true;
            m_fault = Field::Password;
        }
    } else if (msg.marker) {
        m_deps.prompter->warn(msg.text);
        // Attempts left before this one is counted; never shown below zero.
        const int left = std::max(0, 2 - gFailedAttempts);
        setStatus(kStatusPrefix + msg.text + QStringLiteral("，您还能重试") + QString::number(left) +
                  QStringLiteral("次"));
        m_marker = true;
        // 9002 blames the enterprise ID, 9003 the user name, and 1002 and 9004 the password.
        m_fault = code == 9002 ? Field::EnterpriseId : code == 9003 ? Field::UserName : Field::Password;
    } else {
        setStatus(kStatusPrefix + msg.text);
        m_deps.prompter->warn(msg.text);
    }
    setControlsEnabled(true);
    return afterFailure();
}

// Every failure counts, network ones included. The end comes only once this window set m_marker
// and the count reaches 3; for example, two network failures then one wrong password end the
// program on that third attempt.
LoginController::LoginResult LoginController::afterFailure() {
    ++gFailedAttempts;
    if (m_marker && gFailedAttempts >= 3) {
        m_deps.prompter->warn(kNotLegalUserText);
        SetScreenMousePointer(kPointerDefault);
        return endProgram();
    }
    return LoginResult::Waiting;
}

// Keeps a single saved login: the filter is cleared and the first row is overwritten, or a row is
// added when the set is empty. Before overwriting, the old row's keyring key is handed back to
// saveLogin.
void LoginController::writeLoginRow(Recordset& rs, QString* oldKey) {
    rs.clearFilter();
    rs.moveFirst();
    const bool add = rs.eof();
    if (oldKey && !add) *oldKey = SavedLoginKey(rs.text(u"LB"), rs.text(u"Name"));
    if (add) rs.addNew();
    rs.setValue(u"Name", m_userName);
    rs.setValue(u"LB", m_enterpriseId);
    if (m_remember) {
        // The store keeps only a salted hash of it, for the offline check.
        rs.setValue(u"Psw", m_password);
        rs.setValue(u"Note", QString());
    } else {
        // Psw stays as stored, so a password remembered before still verifies offline.
        rs.setValue(u"Note", QStringLiteral("1"));
    }
}

void LoginController::saveLogin() {
    if (!m_logins) m_logins = m_ds->GetRs(QStringLiteral("Login"));
    QString oldKey;
    // Written and committed once; a failed save does not stop the login, the log says why.
    if (m_logins) {
        writeLoginRow(*m_logins, &oldKey);
        if (!m_ds->DatSave(QStringLiteral("Login"), m_logins))
            logHandlerError(QStringLiteral("frmLogin"), QStringLiteral("Login"), 0, m_ds->lastError());
    }

    if (!m_deps.keyring) return;
    const QString key = SavedLoginKey(m_enterpriseId, m_userName);
    // After the ID or user name changes, the previous keyring entry is deleted. oldKey stays empty
    // when a row was added or the set was unavailable.
    if (!oldKey.isEmpty() && oldKey != key) m_deps.keyring->deletePassword(oldKey);
    if (m_remember) {
        // The saved hash still serves the offline login; only the pre-filling is lost, and the
        // box comes back unticked.
        if (!m_deps.keyring->writePassword(key, m_password))
            logHandlerError(QStringLiteral("frmLogin"), QStringLiteral("Login"), 0,
                            QStringLiteral("The desktop keyring is unavailable; the password was not remembered"));
    } else
        m_deps.keyring->deletePassword(key);  // unticking forgets it
}

// A process-wide DataSets, created once and kept across re-logins, is initialised with the same
// connection text. Its failure throws StoreFailure, which loginSteps turns into the fatal box.
LoginController::LoginResult LoginController::handOver() {
    releaseStore();
    gConnStr = ConnectionString();
    if (!gDataSets) gDataSets = std::make_shared<DataSets>();
    if (!gDataSets->DatInit(gConnStr) || !gDataSets->DatQefInit(gConnStr))
        throw StoreFailure(gDataSets->lastError().toStdString());
    if (m_isCall) {
        if (m_deps.initSrv) m_deps.initSrv();
    } else {
        if (m_deps.showMainWindow) m_deps.showMainWindow();
    }
    return LoginResult::HandedOver;
}

// When other windows are loaded, a re-login's close box closes only itself, while a first login's
// ends the program.
LoginController::CloseResult LoginController::closeByUser(bool onlyWindowLoaded) {
    if (onlyWindowLoaded) {
        // The program ends with its last window.
        releaseStore();
        return CloseResult::Close;
    }
    if (m_isCall) return CloseResult::Close;
    if (m_deps.endProgram) m_deps.endProgram();
    return CloseResult::EndProgram;
}

// Sets gServerUrl to the service base for the mode now in gEncrypt, which the settings window may
// have changed.
void LoginController::afterSecuritySettings() {
    SafeSetController::ApplyServiceAddress();
}

}  // namespace tavo
