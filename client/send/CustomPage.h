#pragma once

// The custom group send page ("自定义群发", the compose page's second tab): the recipient table
// with its count label and tool row, the template with its coloured placeholders, the preview,
// statistics and send buttons, and the timed-send options. A thin view over
// CustomSendController.

#include <QWidget>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class QTextEdit;
class QTimeEdit;

namespace tavo {

class CstHighlighter;
class CustomSendController;

class CustomPage : public QWidget {
    Q_OBJECT
public:
    explicit CustomPage(CustomSendController& controller, QWidget* parent = nullptr);
    ~CustomPage() override;

    CustomSendController& controller() { return m_c; }
    // The data rows selected in the table, in table order.
    QList<int> selectedRows() const;
    // Puts "{name}" at the caret, coloured red, and types on in black after it: the template box
    // takes the focus with its caret after the field.
    void InsertCstField(const QString& field);

    QLabel* lblTil2 = nullptr;
    QPushButton* xbCstIn = nullptr;
    QPushButton* xbCstOut = nullptr;
    QPushButton* xpCstAdd = nullptr;
    QPushButton* xpCstDel = nullptr;
    QPushButton* xpCstCls = nullptr;
    QPushButton* zdyMpj = nullptr;
    QTableView* vfgCst = nullptr;
    QLabel* lblLimit = nullptr;
    QTextEdit* rtbCt = nullptr;
    QPushButton* xbInDat = nullptr;
    QPushButton* xbSendPre = nullptr;
    QPushButton* xbStat = nullptr;
    QCheckBox* chkCstTIsb = nullptr;
    QCheckBox* chkCstTime = nullptr;
    QCheckBox* chkCstSrv = nullptr;
    QLabel* lblTil20 = nullptr;
    QLabel* lblTil19 = nullptr;
    QDateEdit* dtpCstSend = nullptr;
    QTimeEdit* dtpCstSendT = nullptr;
    QPushButton* xbCstSend = nullptr;

private:
    void buildWidgets();
    void connectController();
    void setTimedControls(bool on);

    CustomSendController& m_c;
    CstHighlighter* m_highlighter = nullptr;
    bool m_syncing = false;
};

}  // namespace tavo
