/*
 * Builds the number import dialog and wires it both ways to its AddClNumController. Button clicks
 * and combo choices go to the controller's handlers. The controller's signals fill the path field
 * and the sheet and column lists, set which controls are enabled, and close the dialog. The
 * preview grid shows the controller's own preview model, so rows appear as the controller adds
 * them. SelCardMP runs one dialog modally on the stack, then takes the confirmation and the
 * numbers from its controller before the dialog is destroyed.
 */
#include "client/send/FrmAddClNum.h"

#include "client/widgets/AccessibleNames.h"
#include "client/widgets/UniformTableView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tavo {

FrmAddClNum::FrmAddClNum(AddClNumController::Deps deps, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_c(deps) {
    setObjectName(QStringLiteral("FrmAddClNum"));
    setWindowTitle(QStringLiteral("导入发送号码"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    FedtFileName = new QLineEdit(this);
    FedtFileName->setObjectName(QStringLiteral("FedtFileName"));
    layout->addWidget(LabelFor(QStringLiteral("请选择要发送号码的文件名："), FedtFileName, this));
    // The path arrives only through the controller's pathChanged, so the field is read-only.
    FedtFileName->setReadOnly(true);
    xpBrowse = new QPushButton(QStringLiteral("浏览"), this);
    xpBrowse->setObjectName(QStringLiteral("xpBrowse"));
    // Neither button is auto-default, so neither becomes the dialog's default button just by
    // taking focus.
    xpBrowse->setAutoDefault(false);
    fileRow->addWidget(FedtFileName, 1);
    fileRow->addWidget(xpBrowse);
    layout->addLayout(fileRow);

    auto* group = new QGroupBox(QStringLiteral("请选择导入的工作表和列："), this);
    auto* grid = new QGridLayout(group);
    auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumWidth(160);
        return c;
    };
    CmbSheelName = combo("CmbSheelName");
    CmbSheelName->setPlaceholderText(QStringLiteral("请选择"));
    CmbPhone = combo("CmbPhone");
    CmbUserName = combo("CmbUserName");
    // The column lists start disabled; only columnListsEnabledChanged and readingChanged switch
    // them on.
    CmbPhone->setEnabled(false);
    CmbUserName->setEnabled(false);
    grid->addWidget(LabelFor(QStringLiteral("工作表："), CmbSheelName, group), 0, 0);
    grid->addWidget(CmbSheelName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("（*必选项）"), group), 0, 2);
    grid->addWidget(LabelFor(QStringLiteral("号  码："), CmbPhone, group), 1, 0);
    grid->addWidget(CmbPhone, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("（*必选项）"), group), 1, 2);
    grid->addWidget(LabelFor(QStringLiteral("姓  名："), CmbUserName, group), 2, 0);
    grid->addWidget(CmbUserName, 2, 1);
    xpOK = new QPushButton(QStringLiteral("导入"), group);
    xpOK->setObjectName(QStringLiteral("xpOK"));
    xpOK->setAutoDefault(false);
    grid->addWidget(xpOK, 2, 3);
    layout->addWidget(group);

    vfgView = new UniformTableView(this);
    vfgView->setObjectName(QStringLiteral("vfgView"));
    vfgView->setAccessibleName(QStringLiteral("文件内容"));
    vfgView->setModel(m_c.preview());
    vfgView->setRowHeight(20);
    vfgView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vfgView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Twips of the designed grid at 15 to a pixel.
    vfgView->setColumnWidth(0, 68);
    vfgView->setColumnWidth(1, 160);
    vfgView->setColumnWidth(2, 167);
    layout->addWidget(vfgView, 1);
    resize(460, 480);

    connect(xpBrowse, &QPushButton::clicked, &m_c, &AddClNumController::xpBrowse_Click);
    connect(xpOK, &QPushButton::clicked, &m_c, &AddClNumController::xpOK_Click);
    // The controller closes the dialog through accept, which bypasses reject, so cancel is not
    // called on that path.
    connect(&m_c, &AddClNumController::closeRequested, this, &QDialog::accept);
    connect(&m_c, &AddClNumController::pathChanged, FedtFileName, &QLineEdit::setText);
    connect(&m_c, &AddClNumController::sheetsListed, this, [this](const QStringList& names, int current) {
        // Signals of the list are blocked while it is cleared and refilled, so neither step
        // reaches a listener.
        const QSignalBlocker block(CmbSheelName);
        CmbSheelName->clear();
        CmbSheelName->addItems(names);
        CmbSheelName->setCurrentIndex(current);
    });
    connect(&m_c, &AddClNumController::columnsListed, this, [this](const QStringList& names) {
        for (QComboBox* c : {CmbPhone, CmbUserName}) {
            const QSignalBlocker block(c);
            c->clear();
            c->addItems(names);
            // Index -1 leaves both column lists with nothing chosen after every new list, so the
            // columns must be picked again.
            c->setCurrentIndex(-1);
        }
    });
    connect(&m_c, &AddClNumController::columnListsEnabledChanged, this, [this](bool on) {
        // Both enable handlers also check the other state, so a column list is enabled only when
        // the controller allows it and no read runs, whichever signal comes last.
        CmbPhone->setEnabled(on && !m_c.reading());
        CmbUserName->setEnabled(on && !m_c.reading());
    });
    // "导入" and the column lists wait while a file or sheet is read.
    connect(&m_c, &AddClNumController::readingChanged, this, [this](bool reading) {
        xpOK->setEnabled(!reading);
        CmbPhone->setEnabled(!reading && m_c.columnListsEnabled());
        CmbUserName->setEnabled(!reading && m_c.columnListsEnabled());
    });
    // activated fires only on a user's choice, not on the setCurrentIndex calls above, so
    // refilling a list starts no controller handler.
    connect(CmbSheelName, &QComboBox::activated, &m_c, &AddClNumController::CmbSheelName_Click);
    connect(CmbPhone, &QComboBox::activated, &m_c, &AddClNumController::CmbPhone_Click);
    connect(CmbUserName, &QComboBox::activated, &m_c, &AddClNumController::CmbUserName_Click);
}

void FrmAddClNum::reject() {
    // Escape and the close button both go through reject, so cancel runs before the dialog closes.
    m_c.cancel();
    QDialog::reject();
}

bool FrmAddClNum::SelCardMP(AddClNumController::Deps deps, QWidget* owner, NumberPicks* dctAddClNum) {
    FrmAddClNum window(deps, owner);
    window.exec();
    // Without confirmation the result is left alone and *dctAddClNum untouched; a null dctAddClNum
    // still returns true when confirmed.
    if (!window.m_c.takeConfirmed()) return false;
    if (dctAddClNum) *dctAddClNum = window.m_c.takeResult();
    return true;
}

}  // namespace tavo
