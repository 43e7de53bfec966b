#pragma once

// The logic of the login window: the saved login, the online login through the service's
// login page, the offline login against the logins saved on this computer, the failed-attempt
// count, and the hand-over that opens the process store and shows the main window.

#include "client/protocol/CheckServer.h"
#include "platform/store/Recordset.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tavo {

class clsAccess;
class DataSets;
class HttpSync;
class IKeyring;
class IPrompter;
class IUrlFetcher;

// The enterprise ID that enters offline mode without an account on a new installation.
inline const QString kOfflineEnterpriseId = QStringLiteral("482736");
inline const QString kIdleStatusText = QStringLiteral("提示信息：输入登录信息，点击\"登录\"进入本系统");
inline const QString kLoggingInStatusText = QStringLiteral("提示信息：正在进行登录处理,请稍候……");
inline const QString kWrongLoginText = QStringLiteral("用户名或密码错误");
inline const QString kNotLegalUserText = QStringLiteral("您不是一个合法用户，系统即将关闭");
inline const QString kEmptyEnterpriseText = QStringLiteral("登陆帐号不能为空");
inline const QString kEmptyUserText = QStringLiteral("用户名不能为空");
inline const QString kAlreadyLoggedInText = QStringLiteral("当前用户已登录，请1分钟后再登录");
inline const QString kOfferOfflineText =
    QStringLiteral("当前用户已登录，请1分钟后再登录，您希望先脱机登录进入系统吗？");

// What the login page's result code shows: the pane text (without the "提示信息：" prefix),
// the box and whether it counts as wrong credentials.
struct LoginCodeMessage {
    QString text;
    bool marker = false;
};
LoginCodeMessage LoginCodeText(qint32 code);

class LoginController : public QObject {
    Q_OBJECT
public:
    struct Deps {
        IPrompter* prompter = nullptr;
        IKeyring* keyring = nullptr;
        // The window's fetcher for the login page and the certificate check; nullptr: one of
        // the controller's own.
        IUrlFetcher* fetcher = nullptr;
        int probeTimeoutMs = kProbeTimeoutMs;
        // The re-install window shown modally over the login window; returns its isOK.
        std::function<bool()> showReinstall;
        // The hand-over: the first login shows the main window, a re-login calls its InitSrv.
        std::function<void()> showMainWindow;
        std::function<void()> initSrv;
        // Ends the program at once.
        std::function<void()> endProgram;
        // Called in place of the login's turn that paints the status text (tests act there).
        std::function<void()> repaint;
    };

    enum class LoadResult {
        Open,         // show the window
        CloseWindow,  // a re-login that cannot go on: only the login window closes
        EndProgram,   // the program has been ended
    };
    enum class LoginResult {
        Waiting,     // the window stays open for another try
        HandedOver,  // logged in (online or offline); the window closes
        EndProgram,  // the program has been ended
    };
    enum class CloseResult { Close, EndProgram };
    // The box a refusal puts the focus back on.
    enum class Field { None, EnterpriseId, UserName, Password };
    Q_ENUM(Field)

    // isCall: opened by the main window for a re-login.
    explicit LoginController(Deps deps, bool isCall = false, QObject* parent = nullptr);
    ~LoginController() override;

    bool isCall() const { return m_isCall; }

    // Opening: status text, stored mode, store and saved login, options, certificate check.
    LoadResult load();
    // The login button. When the window waits again, focusRequested names the box at fault.
    LoginResult login();
    // The close box; onlyWindowLoaded: no other window of the program is loaded.
    CloseResult closeByUser(bool onlyWindowLoaded);
    // After the security settings window closed.
    void afterSecuritySettings();

    // The boxes of the window.
    QString enterpriseId() const { return m_enterpriseId; }
    QString userName() const { return m_userName; }
    QString password() const { return m_password; }
    bool remember() const { return m_remember; }
    bool offline() const { return m_offline; }
    void setEnterpriseId(const QString& v) { m_enterpriseId = v; }
    void setUserName(const QString& v) { m_userName = v; }
    void setPassword(const QString& v) { m_password = v; }
    void setRemember(bool v) { m_remember = v; }
    void setOffline(bool v) { m_offline = v; }

    QString status() const { return m_status; }
    bool controlsEnabled() const { return m_controlsEnabled; }
    // Set by the first wrong credentials; kept while the window is loaded.
    bool credentialsMarker() const { return m_marker; }

    // Failed attempts of this process: a re-login goes on counting.
    static int failedAttempts();
    static void ResetFailedAttemptsForTests();

    // The connection text of the program folder's store.
    static QString ConnectionString();

signals:
    void fieldsChanged();
    void statusChanged(const QString& text);
    void controlsEnabledChanged(bool enabled);
    // After a refusal: the box whose text caused it (None: no box is at fault).
    void focusRequested(tavo::LoginController::Field field);

private:
    LoadResult loadSteps();
    LoginResult loginSteps();
    LoginResult process();
    LoginResult afterFailure();
    LoginResult handOver();
    LoginResult endProgram();
    LoadResult endOrClose();
    void enterOffline(bool withIdentity);
    void openStore();
    void saveLogin();
    void writeLoginRow(Recordset& rs, QString* oldKey);
    void releaseStore();
    void setStatus(const QString& text);
    void setControlsEnabled(bool enabled);
    bool noSavedLogin() const;
    IUrlFetcher& fetcher();

    Deps m_deps;
    bool m_isCall = false;
    std::unique_ptr<DataSets> m_ds;
    RecordsetPtr m_logins;
    std::unique_ptr<clsAccess> m_access;
    std::unique_ptr<HttpSync> m_ownFetcher;

    QString m_enterpriseId = kOfflineEnterpriseId;
    QString m_userName;
    QString m_password;
    bool m_remember = false;
    bool m_offline = false;
    QString m_status;
    bool m_controlsEnabled = true;
    bool m_marker = false;
    Field m_fault = Field::None;
};

}  // namespace tavo
