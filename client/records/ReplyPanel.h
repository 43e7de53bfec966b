#pragma once

// The received-replies panel (records tab 1 "回复记录", `ursRev`): the replies the service
// holds for the account within a date range, optionally of one number or one contact name;
// counted first, then fetched page by page with a page size that follows how fast the pages
// come; each shown with the contact name of its number from the local address book.
// QtCore only: the panel's widgets forward their events here.

#include "client/records/RecordQuery.h"
#include "platform/store/Recordset.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace tavo {

class DataSets;
class GridModel;
class IClock;
class IPrompter;
class WorkScope;

inline const QString kPhoneLengthText = QStringLiteral("手机号码必须为11位数字");
inline const QString kNetworkBlockedText = QStringLiteral("网络阻塞，请稍后再试");
inline const QString kNetworkErrorText = QStringLiteral("网络访问出错，请检查网络是否正常，稍后再试");
inline constexpr int kCountWaitSecs = 8;
inline constexpr int kPageWaitSecs = 12;
inline constexpr int kMaxPages = 2000;
inline constexpr int kPanelNameLength = 8;

// Rows asked for by a page, from the seconds since the previous page was asked (for the
// first page, the seconds since midnight; below 0 when midnight passed).
int ReplyPageSize(qint64 secondsSincePrevious);

class ReplyPanel : public QObject {
    Q_OBJECT
public:
    struct Deps {
        IPrompter& prompter;
        const IClock& clock;
        DataSets& store;
        GridModel& vfgRev;
        // Posts "D=<hex>" to GetData.asp and waits at most limitSecs (the window running);
        // the rows of the answer, or null when none came or it was no row set.
        std::function<RecordsetPtr(const QString& body, int limitSecs)> request;
        SheetExport exportSheet;
        std::function<void(const QString&)> showRecord;
        std::function<QString(const QString&)> seal;
        // Test hook: called at each turn of the names' read instead of turning the event loop
        // (tests act there).
        std::function<void()> yield;
        // The top-level window the names' read, a query's count and its download keep from the
        // user's input for their life.
        QObject* window = nullptr;
    };

    explicit ReplyPanel(Deps deps, QObject* parent = nullptr);

    // ---- Fields ----------------------------------------------------------------------------
    QString name() const { return m_name; }
    void setName(const QString& v) { m_name = v.left(kPanelNameLength); }
    QString phone() const { return m_phone; }
    // Keeps digits only, at most 11.
    void setPhone(const QString& v);
    QDate begin() const { return m_begin; }
    QDate end() const { return m_end; }
    void setBegin(QDate d) { m_begin = d; }
    void setEnd(QDate d) { m_end = d; }
    QString countLabel() const { return m_count; }
    QString currentLabel() const { return m_current; }

    // ---- The texts sent ------------------------------------------------------------------------
    std::optional<QString> GetCountSql() const;
    // top: "Top <n> "; afterId: 0 for the first page.
    std::optional<QString> GetPageSql(int top, qint64 afterId) const;

    // ---- Calls and events ------------------------------------------------------------------------
    // Reloads the name dictionary 300 ms later.
    void InitUser();
    // Reads the names of the address book's numbers; called again while it reads (its turns
    // of the event loop let the timer in), it reads once more when done.
    void loadNames();
    const QHash<QString, QString>& names() const { return m_names; }
    // A click while a query runs is dropped; while the names are read, it runs after them.
    void pbQef_Click();
    // The paged download of the query that asked for it (the window runs it inside its
    // progress window); one at a time.
    void DealRevQef();
    void pbOutExcel_Click();
    void vfgRev_DblClick(int row);
    QTimer& tmrDelay() { return m_delay; }

signals:
    void labelsChanged();
    void queryEnabledChanged(bool enabled);
    void phoneFocusRequested();
    // The progress window: shown modally for the download, whose end closes it.
    void downloadRequested(int maximum, int value);
    void progressValue(int value);
    void downloadFinished();

private:
    QString body(const QString& sql) const { return m_deps.seal(QStringLiteral("sData=") + sql); }
    // What a query asks for: the fields as they stood at its click. The download turns the
    // event loop, and fields changed meanwhile must not change the pages still to come.
    struct Filter {
        QString name, phone;
        QDate begin, end;
    };
    Filter fields() const { return {m_name, m_phone, m_begin, m_end}; }
    void setLabels(const QString& count, const QString& current);
    std::optional<QString> filterSql(const Filter& f, const QString& head, std::optional<qint64> afterId) const;
    std::optional<QString> countSql(const Filter& f) const;
    std::optional<QString> pageSql(const Filter& f, int top, qint64 afterId) const;
    void readNames(WorkScope& work);

    Deps m_deps;
    Filter m_asked;
    // The names are being read (the read turns the event loop): a reload asked meanwhile runs
    // after it, and so does a query, which needs the names.
    bool m_namesLoading = false;
    bool m_namesAgain = false;
    bool m_queryAfterNames = false;
    // A query (its count, then its download) is under way: another is dropped.
    bool m_querying = false;
    bool m_downloading = false;
    bool m_downloadDue = false;
    QString m_name, m_phone, m_count, m_current;
    QDate m_begin, m_end;
    QHash<QString, QString> m_names;
    QTimer m_delay;
    qint32 m_total = 0;
};

}  // namespace tavo
