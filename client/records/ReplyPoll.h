#pragma once

// One due poll of the reply timer: the newest reply to the account's messages and the
// service's public notice, both over the UDP SQL link. A reply in a later minute than the
// newest one stored here is announced in the reply notice and stored when the notice came
// up. QtCore only.
//
// A poll is background work. Its queries do not wait in a turn of the event loop: each goes
// out and the poll goes on from the event loop when its answer or time-out comes, so the user
// keeps the window meanwhile and nothing the user starts runs on the poll's stack. The save of
// a new reply waits while the store is held; a quit ends the poll at once, and nothing is
// shown or saved after it.

#include "platform/store/Recordset.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavo {

class DataSets;

inline const QString kNewReplyText = QStringLiteral("您收到新的回复短信,请在回复记录中查看");
inline const QString kNoticePrefix = QStringLiteral("Orlo公告：");
inline const QString kNoNoticeText = QStringLiteral("Orlo公告：暂无公告");
inline constexpr qint32 kNewReplyShowMs = 60000;
inline constexpr int kNewestReplyWaitMs = 10000;
inline constexpr int kNoticeWaitMs = 8000;

// The reply time as the service writes it: "yyyy-MM-dd HH:mm:ss", "yyyy/M/d H:mm:ss" or ISO.
QDateTime ParseReplyTime(const QString& text);

class ReplyPoll : public QObject {
public:
    // What a query hands on: whether an answer came within the time-out, and its rows when
    // the answer was rows.
    using SqlAnswer = std::function<void(bool answered, RecordsetPtr rows)>;
    // One SQL text over the link, without waiting: answer runs once, from the event loop, when
    // the answer came or timeoutMs have passed; never once context is gone.
    using SqlQuery = std::function<void(QObject* context, const QString& sql, int timeoutMs, SqlAnswer answer)>;
    struct Deps {
        DataSets& store;
        SqlQuery query;
        std::function<bool()> isOnline;
        // The reply notice (text, display time): true when it came up.
        std::function<bool(const QString&, qint32)> displayAlert;
        // The notice box `tPublic`.
        std::function<void(const QString&)> setNotice;
        // ReceiveSMS of the service client: its result code and rows (Type, From, SMS,
        // ReceivedDate, ReceivedTime).
        std::function<qint32(RecordsetPtr* rows)> receiveSms;
        int replyWaitMs = kNewestReplyWaitMs;
        int noticeWaitMs = kNoticeWaitMs;
    };
    // completed: false when a step failed or the poll was stopped (the next tick polls again).
    using Ended = std::function<void(bool completed)>;

    explicit ReplyPoll(Deps deps, QObject* parent = nullptr);
    ~ReplyPoll() override;

    // Starts one poll; ended runs exactly once when it is over: within this call when it
    // needs no answer, else from the event loop. Returns false, and starts nothing, while a
    // poll is under way.
    bool poll(Ended ended);
    bool running() const { return m_run != nullptr; }

    // Stores the received messages of type 0 that ReceiveSMS hands out (nothing calls it
    // yet: the poll above is how replies arrive).
    void FetchReceivedSms(class IPrompter& prompter);

    // The two SQL texts, for the logged-in account (nullopt when its ID is not digits).
    static std::optional<QString> newestReplySql();
    static QString noticeSql() { return QStringLiteral("Select pInfo from tblPublicInfo"); }

private:
    struct Run;
    using Step = void (ReplyPoll::*)(bool answered, RecordsetPtr rows);

    // Runs one step of the poll under way (serial), if it still is.
    void step(quint64 serial, const std::function<void()>& work);
    void ask(const QString& sql, int timeoutMs, Step next);
    void replyAnswered(bool answered, RecordsetPtr rows);
    void storeReply();
    void askNotice();
    void noticeAnswered(bool answered, RecordsetPtr rows);
    void finish(bool completed);
    bool stopping() const;

    Deps m_deps;
    std::unique_ptr<Run> m_run;
    quint64 m_runs = 0;
};

}  // namespace tavo
