#pragma once

// The logic of the monthly bill window `frmZd`: the month picker's range, the address of
// the service's bill page for the month picked, and the switch from the blank page to the
// browser page once exactly that address has loaded.

#include <QDate>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace tavo {

class IClock;
class IPrompter;

// <base>/TavoSMSJM/GetMonthBill.asp?ActiveID=<enterprise ID>&theYear=<yyyy>&theMonth=<m>
QString MonthBillUrl(const QString& serverUrl, const QString& usId, const QDate& month);

class BillController : public QObject {
    Q_OBJECT
public:
    struct Deps {
        IPrompter& prompter;
        const IClock& clock;
        std::function<bool()> isOnline;
        // Points the browser at an address.
        std::function<void(const QUrl&)> navigate;
    };

    static QDate earliestDate() { return QDate(2004, 7, 1); }

    explicit BillController(Deps deps, QObject* parent = nullptr);

    QDate latestDate() const;
    QDate date() const { return m_date; }
    // The picker's value, kept within its range.
    void setDate(const QDate& date);
    // 0: the blank page, 1: the browser.
    int currentPage() const { return m_page; }

    // xbQef.
    void query();
    // The browser finished loading `reached` (the address after any redirect).
    void navigationComplete(const QUrl& reached);

signals:
    void pageChanged(int page);
    void browserFocusRequested();

private:
    Deps m_deps;
    QDate m_date;
    int m_page = 0;
};

}  // namespace tavo
