#pragma once

// One due poll of the reply timer: the newest reply to the account's messages and the
// service's public notice, both over the UDP SQL link. A reply in a later minute than the
// newest one stored here is announced in the reply notice and stored when the notice came
// up. QtCore only.

#include "platform/store/Recordset.h"

#include <QDateTime>
#include <QString>

#include <functional>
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

class ReplyPoll {
public:
    // One SQL text over the link; *answered tells whether an answer came within timeoutMs,
    // the result holds its rows when the answer was rows.
    using SqlQuery = std::function<RecordsetPtr(const QString& sql, int timeoutMs, bool* answered)>;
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

    explicit ReplyPoll(Deps deps) : m_deps(std::move(deps)) {}

    // One poll; false when a step failed (the next tick polls again).
    bool poll();

    // Stores the received messages of type 0 that ReceiveSMS hands out (nothing calls it
    // yet: the poll above is how replies arrive).
    void FetchReceivedSms(class IPrompter& prompter);

    // The two SQL texts, for the logged-in account (nullopt when its ID is not digits).
    static std::optional<QString> newestReplySql();
    static QString noticeSql() { return QStringLiteral("Select pInfo from tblPublicInfo"); }

private:
    bool newestReply();
    Deps m_deps;
};

}  // namespace tavo
