#pragma once

// The updater's window: hidden until there is something to download, then a label, a
// progress bar and the cancel button.

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tavo::nimbrel {

class UpdaterController;

class frmMain final : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(UpdaterController& controller, QWidget* parent = nullptr);

    QProgressBar* pb() const { return m_pb; }
    QPushButton* pbOK() const { return m_pbOK; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    UpdaterController& m_controller;
    QLabel* m_lblTil;
    QProgressBar* m_pb;
    QPushButton* m_pbOK;
};

}  // namespace tavo::nimbrel
