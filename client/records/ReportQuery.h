#pragma once

// The delivery-report page (records tab 5 "状态报告"): the reports of the logged-in account
// within a time window, counted first and then fetched page by page (each page after the
// last ID of the one before), listed in the grid `VSFlexState`. One request is out at a
// time; the frame's `TmrReportcheck` (15 s) is both its time-out and the mark that a reply
// is awaited. QtCore only.

#include "client/records/RecordQuery.h"
#include "platform/store/Recordset.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

namespace tavo {

class GridModel;
class IClock;
class IPrompter;

inline constexpr int kReportGridRows = 50;
inline constexpr int kReportMaxAgeDays = 5;

class ReportQuery : public QObject {
    Q_OBJECT
public:
    struct Deps {
        IPrompter& prompter;
        const IClock& clock;
        QTimer& TmrReportcheck;
        GridModel& VSFlexState;
        // Posts a form body ("D=<hex>") to a page address without waiting; false when it
        // could not be sent. The reply comes back through xmlDState_RevStateFinish.
        std::function<bool(const QString& url, const QString& body)> post;
        SheetExport exportSheet;
        std::function<void(const QString&)> showRecord;
        // "D=<hex>" of a request text; default: the request sealing.
        std::function<QString(const QString&)> seal;
        // The top-level window the export keeps from the user's input while it writes.
        QObject* window = nullptr;
    };

    explicit ReportQuery(Deps deps, QObject* parent = nullptr);

    // ---- The pickers ----------------------------------------------------------------------
    QDate beginDate() const { return m_beginDate; }
    QTime beginTime() const { return m_beginTime; }
    QDate endDate() const { return m_endDate; }
    QTime endTime() const { return m_endTime; }
    void setBegin(QDate d, QTime t) {
        m_beginDate = d;
        m_beginTime = t;
    }
    void setEnd(QDate d, QTime t) {
        m_endDate = d;
        m_endTime = t;
    }

    // ---- The texts sent (nullopt when the account's ID or name cannot go into them) -----
    static std::optional<QString> countText(const QString& usId, const QString& account, const QString& begin,
                                            const QString& end);
    static QString pageText(qint32 lastId, const QString& usId, const QString& account, const QString& begin,
                            const QString& end);
    static QString timeText(QDate d, QTime t) {
        return d.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss"));
    }

    // ---- Calls and events ---------------------------------------------------------------------
    void SetReportDates();
    void ResetReportQuery();
    void PBtnQuery_Click();
    void xmlDState_RevStateFinish(const RecordsetPtr& recState, bool isSuccess);
    void TmrReportcheck_Timer();
    void PBtnDaoChu_Click();
    void VSFlexState_DblClick(int row);

    QString total() const { return QString::number(m_total); }
    bool buttonsEnabled() const { return m_buttons; }

signals:
    void datesChanged();
    void buttonsEnabledChanged(bool enabled);
    void totalChanged(const QString& text);
    void progressRange(int maximum);
    void progressValue(int value);

private:
    void setButtons(bool on);
    void endQuery();
    void refuse(const QString& text, const QString& title);
    bool postPage();
    void setGridRows(int rows);

    Deps m_deps;
    QDate m_beginDate, m_endDate;
    QTime m_beginTime{0, 0}, m_endTime{0, 0};
    QString m_countText, m_pageText, m_beginText, m_endText, m_phase;
    qint32 m_total = 0, m_fetched = 0, m_lastId = 0;
    bool m_buttons = true;
};

}  // namespace tavo
