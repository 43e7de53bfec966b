#pragma once

// The about box: the program's title and version, and the system-information button.

#include <QDialog>

class QLabel;
class QPushButton;

namespace tavo {

class IPrompter;

class frmAbout : public QDialog {
    Q_OBJECT
public:
    // prompter nullptr: the program's own.
    explicit frmAbout(QWidget* owner = nullptr, IPrompter* prompter = nullptr);

    // "版本： " and major.minor.revision in decimal digits.
    static QString versionText(int major, int minor, int revision);

    // Starts the system-information tool. There is none on this platform, so the user is
    // told that system information is not available now.
    void StartSysInfo();

    QLabel* lblTitle() const { return m_title; }
    QLabel* lblVersion() const { return m_version; }
    QPushButton* cmdOK() const { return m_ok; }
    QPushButton* cmdSysInfo() const { return m_sysInfo; }

private:
    IPrompter* m_prompter;
    QLabel* m_title;
    QLabel* m_version;
    QPushButton* m_ok;
    QPushButton* m_sysInfo;
};

}  // namespace tavo
