#pragma once

// The logic of the options window, without widgets: the local option rows (birthday
// greetings, archive before purge, history days, signature), the autostart entry, and the
// reply options kept on the service (forwarding and automatic answer), read once shortly
// after the window opens and written by OK over the UDP SQL link.
//
// The window forwards its widgets' changes to the setters here and shows what the getters
// say whenever changed() is emitted.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace tavo {

class DataSets;
class IAutostart;
class IPrompter;
class ISqlExchange;
class Recordset;

inline const QString kOptionsTitle = QStringLiteral("选项设置");
inline const QString kHisTooFewText = QStringLiteral("历史记录保存的天数不能小于7天");
inline const QString kHisTooManyText = QStringLiteral("历史记录保存的天数不能超过60天");
inline const QString kBtdEmptyText = QStringLiteral("生日发送内容不能为空，请设置生日设置");
inline const QString kForwardEmptyText = QStringLiteral("启用回复短信自动转发功能，短信转发手机号码不能为空");
inline const QString kAnswerEmptyText = QStringLiteral("启用回复短信自动应答，应答内容不能为空");
inline const QString kRevOptSaveFailedText = QStringLiteral("回复短信设置保存到服务器失败，请稍后再试");
// Shown when no "Server" row names the service address.
inline const QString kDefaultServerText = QStringLiteral("https://sms.example.net/SMSService");

inline constexpr int kHisMin = 7;
inline constexpr int kHisMax = 60;
inline constexpr int kRevOptWaitMs = 5000;
inline constexpr int kRevOptReadDelayMs = 100;

class OptionsController : public QObject {
    Q_OBJECT
public:
    enum class Field { His, Isb, Phone, Ct };
    Q_ENUM(Field)

    struct Deps {
        IPrompter& prompter;
        DataSets& store;
        ISqlExchange& sql;
        IAutostart& autostart;
        // Whether the computer has a network connection.
        std::function<bool()> isOnline;
        // Shows the birthday settings window modally; it saves its own rows.
        std::function<void()> showBirthdaySettings;
        // The program's folder and its executable, for the autostart entry.
        QString programFolder;
        QString programPath;
        int waitMs = kRevOptWaitMs;
        int readDelayMs = kRevOptReadDelayMs;
    };

    explicit OptionsController(Deps deps, QObject* parent = nullptr);
    ~OptionsController() override;

    // The window's load: rows, page 0, the autostart state; online, the reply options are
    // read readDelayMs later (readReplyOptions).
    void load();
    // The one read of the reply options (public for tests).
    void readReplyOptions();

    // ---- What the window shows -------------------------------------------------------------
    bool btdAuto() const { return m_btdAuto; }
    bool btdButtonEnabled() const { return m_btdAuto; }
    bool hisBak() const { return m_hisBak; }
    bool autoStart() const { return m_autoStart; }
    bool autoStartEnabled() const { return !m_btdAuto; }
    QString hisText() const { return m_his; }
    QString revText() const { return m_rev; }
    QString isbText() const { return m_isb; }
    QString serverText() const { return m_server; }
    bool autoSend() const { return m_autoSend; }
    bool autoSendEnabled() const { return m_replyPageOnline; }
    bool forwardGroupEnabled() const { return m_replyPageOnline && m_autoSend; }
    // 0: neither option button, 1: rbAll, 2: rbOffline.
    int forwardChoice() const { return m_forwardChoice; }
    QString phoneText() const { return m_phone; }
    bool autoAnswer() const { return m_autoRe; }
    bool autoAnswerEnabled() const { return m_replyPageOnline; }
    bool answerBoxEnabled() const { return m_replyPageOnline && m_autoRe; }
    QString answerText() const { return m_ct; }
    int currentPage() const { return m_page; }
    bool repliesChanged() const { return m_repliesChanged; }
    QTimer& tmrDelay() { return m_tmrDelay; }

    // ---- What the user does ------------------------------------------------------------------
    void setBtdAuto(bool on);
    void setHisBak(bool on) { m_hisBak = on; }
    // A click on chkAuto: the entry is written or removed at once.
    void setAutoStart(bool on);
    void setHisText(const QString& t) { m_his = t; }
    void setRevText(const QString& t) { m_rev = t; }
    void setIsbText(const QString& t) { m_isb = t; }
    // Any change of a reply option marks the replies changed, so OK sends it to the service.
    void setAutoSend(bool on);
    void setForwardChoice(int choice);
    void setPhoneText(const QString& t);
    void setAutoAnswer(bool on);
    void setAnswerText(const QString& t);
    // A click into tPhone or tCt: the reply options count as changed too.
    void replyBoxClicked();
    void showPage(int page);
    // xpBtd.
    void birthdaySettings();
    // xpOK; true when the window closes. The signature and the reply options go out in
    // messages as they are saved, so the characters the service's code page cannot carry are
    // named, every refused field in one box, and nothing at all is saved or sent until they
    // are changed.
    bool ok();

signals:
    void changed();
    // Put the focus on a field, its whole text selected when selectAll.
    void focusRequested(OptionsController::Field field, bool selectAll);

private:
    void applyAutoStart(bool on);
    bool saveLocalRows();
    // Names the characters the code page cannot carry in each of the texts about to be saved
    // (the reply texts only when they go to the service), every field in one box, and shows
    // the first such field focused; true when there are any.
    bool unsendableRefused(const QString& revCode, const QString& reCt);
    bool saveRevOptToServer(qint32 isAll, const QString& revCode, const QString& reCt, bool deleteOnly);
    bool replyPageOnline() const;

    Deps m_deps;
    std::shared_ptr<Recordset> m_rows;
    QTimer m_tmrDelay;

    bool m_btdAuto = false;
    bool m_hisBak = false;
    bool m_autoStart = false;
    QString m_his = QStringLiteral("30");
    QString m_rev = QStringLiteral("60");
    QString m_isb;
    QString m_server = kDefaultServerText;

    bool m_replyPageOnline = false;
    bool m_autoSend = false;
    int m_forwardChoice = 0;
    QString m_phone;
    bool m_autoRe = false;
    QString m_ct;
    int m_page = 0;

    bool m_repliesChanged = false;
    qint32 m_isAll = 0;
};

}  // namespace tavo
