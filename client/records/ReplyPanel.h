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
        std::function<void()> yield;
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
    void loadNames();
    const QHash<QString, QString>& names() const { return m_names; }
    void pbQef_Click();
    // The paged download (the window runs it inside its progress window).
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
    void setLabels(const QString& count, const QString& current);
    std::optional<QString> filterSql(const QString& head, std::optional<qint64> afterId) const;

    Deps m_deps;
    QString m_name, m_phone, m_count, m_current;
    QDate m_begin, m_end;
    QHash<QString, QString> m_names;
    QTimer m_delay;
    qint32 m_total = 0;
};

}  // namespace tavo
