#pragma once

// The start-up update window: hidden while it asks for the versions, shown only while the
// updater's own component downloads.

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tavo {

class UpdateController;

class frmUpdate final : public QWidget {
    Q_OBJECT
public:
    explicit frmUpdate(UpdateController& controller, QWidget* parent = nullptr);

    QProgressBar* pb() const { return m_pb; }
    QPushButton* pbOK() const { return m_pbOK; }
    QLabel* lblTil() const { return m_lblTil; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void unload();

    UpdateController& m_controller;
    QLabel* m_lblTil;
    QProgressBar* m_pb;
    QPushButton* m_pbOK;
    bool m_unloading = false;
};

// Start-up without "/Run": loads the update window over the real service, updater and login
// window. The window deletes itself when it unloads.
frmUpdate* ShowUpdateWindow();

}  // namespace tavo
