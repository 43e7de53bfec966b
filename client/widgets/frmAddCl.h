#pragma once

// The small dialog "增加目录" that asks the name of a new directory.

#include <QDialog>

#include <optional>

class QLineEdit;

namespace tavo {

class frmAddCl : public QDialog {
    Q_OBJECT
public:
    explicit frmAddCl(QWidget* owner = nullptr);

    // Shows the dialog modally over owner: the name as typed (not trimmed) when OK or Enter
    // ended it with some text, none when it was cancelled, closed or left empty.
    static std::optional<QString> AddCL(QWidget* owner);

    QLineEdit* txtName() const { return m_name; }
    // The name as typed when confirmed; empty otherwise.
    QString strName;

protected:
    void accept() override;

private:
    QLineEdit* m_name;
};

}  // namespace tavo
