#pragma once

// The monthly bill window "帐单查询": a month picker and the service's bill page shown in
// a browser view.

#include <QDialog>

#include <functional>
#include <memory>

class QDateEdit;
class QPushButton;
class QStackedWidget;
class QTextBrowser;

namespace tavo {

class BillController;
class BillPageLoader;
class IClock;
class IPrompter;

class frmZd : public QDialog {
    Q_OBJECT
public:
    frmZd(IPrompter& prompter, const IClock& clock, std::function<bool()> isOnline, QWidget* parent = nullptr);
    ~frmZd() override;

    BillController& controller() { return *m_controller; }
    BillPageLoader& loader() { return *m_loader; }

    QStackedWidget* ctQef = nullptr;
    QTextBrowser* wbQef = nullptr;
    QDateEdit* dtZd = nullptr;
    QPushButton* xbQef = nullptr;
    QPushButton* xbCancel = nullptr;

private:
    std::unique_ptr<BillController> m_controller;
    BillPageLoader* m_loader = nullptr;
};

}  // namespace tavo
