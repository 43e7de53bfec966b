/*
 * A fixed-width modal dialog with one name field and OK/Cancel buttons, which AddCL runs to ask
 * for a name. OK, which Enter also presses, goes through the overridden accept, and accept copies
 * the field's text into strName before the dialog closes. Cancel or closing the window leaves
 * strName empty. AddCL reads the name after exec returns and treats an empty name the same as a
 * cancel.
 */
#include "client/widgets/frmAddCl.h"

#include "client/widgets/AccessibleNames.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

frmAddCl::frmAddCl(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmAddCl"));
    setWindowTitle(QStringLiteral("增加目录"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("txtName"));
    QLabel* label = LabelFor(QStringLiteral("目录名称："), m_name, this);
    label->setObjectName(QStringLiteral("Label1"));
    // The field takes at most 20 characters, whether typed or pasted, so a returned name is never
    // longer than that.
    m_name->setMaxLength(20);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("xbOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("xbCancel"));
    connect(ok, &QPushButton::clicked, this, &frmAddCl::accept);
    connect(cancel, &QPushButton::clicked, this, &frmAddCl::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_name, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    setFixedWidth(320);
}

void frmAddCl::accept() {
    // The text is copied before QDialog::accept ends exec, so strName is already set when AddCL
    // reads it.
    strName = m_name->text();
    QDialog::accept();
}

std::optional<QString> frmAddCl::AddCL(QWidget* owner) {
    frmAddCl dialog(owner);
    // The dialog lives on the stack, so strName is read after exec while the object still exists;
    // a name that is empty, even after OK, gives nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.strName.isEmpty()) return std::nullopt;
    return dialog.strName;
}

}  // namespace tavo
