#pragma once

// Records tab 4 "发送记录" (the query): name, number, date range and state above the result
// list `lvwQef`, with its buttons. A thin view over RecordQuery; the list is the main
// window's.

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavo {

class ListView;
class RecordQuery;

class RecordQueryPage : public QWidget {
    Q_OBJECT
public:
    RecordQueryPage(RecordQuery& query, ListView* lvwQef, QWidget* parent = nullptr);

    QLineEdit* txtName = nullptr;
    QLineEdit* txtCp = nullptr;
    QDateEdit* dtpBegin = nullptr;
    QDateEdit* dtpEnd = nullptr;
    QComboBox* cmbState = nullptr;
    QPushButton* xpQef = nullptr;
    QPushButton* xpClsQef = nullptr;
    QPushButton* xpQefReSend = nullptr;
    QPushButton* xpQefOut = nullptr;
    QLabel* lblQef = nullptr;
    ListView* lvwQef = nullptr;

private:
    void showFields();
    RecordQuery& m_query;
};

}  // namespace tavo
