#pragma once

// "短信重发" and "重发": the records chosen in a record list are sent again as one new batch.
// Offline they wait as pending records; online each goes to the service on its own and is
// stored as sent or failed. Numbers whose card is now unsubscribed or invalid are passed
// over. QtCore only.

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QTimer;

namespace tavo {

class DataSets;
class IClock;
class IPrompter;
class ListModel;

inline const QString kResendNotLoggedInText = QStringLiteral("当前没有登录，不能发送短消息");
inline const QString kResendNoConnectionText = QStringLiteral("请确保您已经连上Internet");
inline const QString kResendNothingSelectedText = QStringLiteral("请先选择要重发的短消息");
inline const QString kResendQueuedText = QStringLiteral("被选中的这条（些）短消息已加入到待发短信列表");
inline const QString kResendSentText = QStringLiteral("被选中的这条（些）短消息已发送到服务器");
inline const QString kResendFailedText = QStringLiteral("被选中的这条（些）短消息发送失败");
inline const QString kResendProgressText = QStringLiteral("正在发送短信，请稍候...");

// The two service calls of a resend.
class IResendService {
public:
    virtual ~IResendService() = default;
    // The stock of the account into *stock; the result code (0 success).
    virtual qint32 stock(qint32* stock) = 0;
    // One message to one number; the result code (0 sent).
    virtual qint32 sendSms(const QString& phone, const QString& text) = 0;
};

class RecordResend : public QObject {
    Q_OBJECT
public:
    struct Deps {
        IPrompter& prompter;
        const IClock& clock;
        DataSets& store;
        IResendService& service;
        // The pending and timed send: held (false) while records are sent, switched on (true)
        // afterwards.
        std::function<void(bool on)> setSendTimer;
        std::function<bool()> isOnline;
        // Numbers of the cards that may not receive messages (state other than 0).
        std::function<QSet<QString>()> barredNumbers;
        // Test hook: called at each turn instead of turning the event loop (tests act there).
        std::function<void()> yield;
        // The top-level window the run keeps from the user's input for its life.
        QObject* window = nullptr;
    };

    explicit RecordResend(Deps deps, QObject* parent = nullptr);

    // Resends the rows selected in a list of the record layout (number in column
    // "手机号码", text in "短信内容").
    void ResendSelected(const ListModel& list);

signals:
    void windowEnabledChanged(bool enabled);
    void progressShown(const QString& label);
    void progressValue(int value);
    void progressClosed();
    // The run ended (not for the refusal without a login): the lists reload the batches.
    void finished();

private:
    Deps m_deps;
    bool m_running = false;
};

}  // namespace tavo
