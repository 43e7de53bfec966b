#pragma once

// The birthday settings "生日设置": the time of day from which the day's greetings go out, the
// greeting text (at most 300 characters) and, carried through unchanged, the salutation option.
// OK writes the option rows that exist (BtdSend as "HH:mm", BtdContent, InTil) and the session
// copies; a missing row is not created. A text holding a character the service's code page
// cannot carry is refused, the characters named.

#include <QDialog>
#include <QTime>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;

namespace tavo {

class DataSets;
class IPrompter;

// The widget-free part: reading and writing the three option rows.
class BtdSettings {
public:
    struct Values {
        QTime send{9, 0};
        QString content;
        int inTil = 0;
    };
    explicit BtdSettings(DataSets& store) : m_store(store) {}
    // The stored values; a missing row leaves its default.
    Values load();
    // Writes the rows that exist and the session copies. The refusal or error text, or an
    // empty text when saved.
    QString save(const Values& v);

private:
    DataSets& m_store;
};

class frmBtd : public QDialog {
    Q_OBJECT
public:
    frmBtd(IPrompter& prompter, DataSets& store, QWidget* owner = nullptr);

    // Shows the dialog modally over owner.
    static void MeShow(IPrompter& prompter, DataSets& store, QWidget* owner);

    QTimeEdit* dtpSend;
    QPlainTextEdit* txtContent;
    QCheckBox* chkTil;
    QPushButton* xbOK;
    QPushButton* xbCancel;

    void xbOK_Click();

private:
    IPrompter& m_prompter;
    BtdSettings m_settings;
    int m_inTil = 0;
};

}  // namespace tavo
