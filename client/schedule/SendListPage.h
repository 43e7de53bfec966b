#pragma once

// A records tab of the pending or the timed list: the main window's list view with the
// list's two commands below it ("取消发送", "清空列表").

#include <QWidget>

#include <functional>

class QPushButton;

namespace tavo {

class ListView;

class SendListPage : public QWidget {
    Q_OBJECT
public:
    // cancelName, clearName: the object names of the two buttons (xpCancelSend / xpCls on the
    // pending page, xpTCSend / xpTCls on the timed page). The list view is taken over.
    SendListPage(ListView* list, const QString& cancelName, const QString& clearName, std::function<void()> onCancel,
                 std::function<void()> onClear, QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* clearButton() const { return m_clear; }

private:
    QPushButton* m_cancel;
    QPushButton* m_clear;
};

}  // namespace tavo
