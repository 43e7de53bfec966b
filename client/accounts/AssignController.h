#pragma once

// The logic of the quota window `frmAssign`: shows the account and the quota that can be
// assigned, sends the count typed, and on success reads the account list again into the
// account grid. While the window exists the main window's timed-send timer is held: it is
// stopped at opening when it runs, and started again at closing only when this window
// stopped it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace tavo {

class AccountGridModel;
class IAccountService;
class IPrompter;

inline constexpr int kCountMaxDigits = 10;
inline const QString kCountEmptyText = QStringLiteral("分配数量不能为空");
inline const QString kCountTooLargeText = QStringLiteral("分配数量不能大于2147483647");

class AssignController : public QObject {
    Q_OBJECT
public:
    struct Deps {
        IPrompter& prompter;
        IAccountService& service;
        AccountGridModel& grid;
        // Holds (true) the main window's timed send while the window is open, and lets it go
        // (false); may be empty.
        std::function<void(bool hold)> holdSendTick;
        std::function<bool()> isOnline;
        std::function<void()> pushBusyCursor;
        std::function<void()> popBusyCursor;
    };

    // The count as it goes to the service: the decimal text of the box's value (leading
    // zeros dropped); nullopt when the box is empty, holds anything but digits, or the value
    // is above 2147483647.
    static std::optional<QString> CountText(const QString& box);

    explicit AssignController(Deps deps, QObject* parent = nullptr);
    // Closes (and gives the timer back) when that has not happened yet.
    ~AssignController() override;

    // Loading for the account of grid row `row`; false when the window is not to be shown
    // (it has then been closed).
    bool load(int row);
    QString accountName() const { return m_name; }
    QString stockText() const { return m_stock; }

    // xpOK: true when the window closes.
    bool assign(const QString& countBox);
    // Closing by any way: the timer runs again when this window stopped it.
    void close();

signals:
    // The count box is to get the focus.
    void countFocusRequested();

private:
    Deps m_deps;
    bool m_holding = false;
    bool m_closed = false;
    QString m_name;
    QString m_stock;
};

}  // namespace tavo
