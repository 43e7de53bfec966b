#pragma once

// Records tab 0 "发送记录": the batch list and the detail list side by side with their
// buttons. A thin view over SendRecordLists; the two lists are the main window's.

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QSplitter;

namespace tavo {

class ListView;
class SendRecordLists;

class SendRecordsPage : public QWidget {
    Q_OBJECT
public:
    SendRecordsPage(SendRecordLists& lists, ListView* lvwMain, ListView* lvwSub, QWidget* parent = nullptr);

    QCheckBox* chkAll = nullptr;
    QCheckBox* chkQef = nullptr;
    QPushButton* xpClsAll = nullptr;
    QPushButton* xpClsRec = nullptr;
    QLabel* lblMx = nullptr;
    QPushButton* xpReSend = nullptr;
    QPushButton* xpDelSend = nullptr;
    QSplitter* elSendRec = nullptr;
    ListView* lvwMain = nullptr;
    ListView* lvwSub = nullptr;

signals:
    // The right mouse button was released over the batch list (global position).
    void batchMenuRequested(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void keepPaneWidth();
    SendRecordLists& m_lists;
};

}  // namespace tavo
