/*
 * Sets up the custom data import dialog as a view over an AddCstController that it owns. Browse,
 * sheet choice, grid edits and the buttons go to the controller. refresh then redraws the grid
 * from the controller's mapping. m_filling keeps those redraws, and the writes that undo an edit,
 * from reaching onEdited as if the user had typed them. OK hands the CstTableModel the dialog was
 * given to the controller, and the dialog closes only if the controller accepts.
 */
#include "client/send/frmAddCst.h"

#include "client/send/AddCstController.h"
#include "client/widgets/AccessibleNames.h"
#include "client/widgets/BoundedText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavo {

namespace {

// The Excel column's editor: a drop-down of the sheet's columns once a sheet is chosen,
// free text before.
class ExcelColumnDelegate final : public BoundedTextDelegate {
public:
    ExcelColumnDelegate(AddCstController& c, QObject* parent) : BoundedTextDelegate(parent), m_c(c) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // A negative sheet index means no sheet is chosen yet, so the cell takes free text.
        if (m_c.currentSheet() < 0) return BoundedTextDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        // The empty first item lets the cell be set back to no column.
        box->addItem(QString());
        box->addItems(m_c.excelColumns());
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // A value that is not among the columns leaves the box on the empty first item.
            box->setCurrentText(index.data().toString());
            return;
        }
        BoundedTextDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, box->currentText());
            return;
        }
        BoundedTextDelegate::setModelData(editor, model, index);
    }

private:
    AddCstController& m_c;
};

}  // namespace

frmAddCst::frmAddCst(IPrompter& prompter, CstTableModel& table, QWidget* owner)
    : QDialog(owner), m_c(std::make_unique<AddCstController>(AddCstController::Deps{prompter})), m_table(table) {
    setWindowTitle(QStringLiteral("加载数据"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* fileLabel = new QLabel(QStringLiteral("请选择要发送号码的文件名："), this);
    FedtFileName = new QLineEdit(this);
    FedtFileName->setReadOnly(true);
    xpBrowse = new QPushButton(QStringLiteral("浏览"), this);
    auto* sheetLabel = new QLabel(QStringLiteral("选择工作表："), this);
    CmbSheelName = new QComboBox(this);
    CmbSheelName->setObjectName(QStringLiteral("CmbSheelName"));
    CmbSheelName->setEditable(true);
    CmbSheelName->setEditText(QStringLiteral("请选择"));
    // Editable with a read-only line edit, so the box shows "请选择" without it being an item or
    // typeable.
    CmbSheelName->lineEdit()->setReadOnly(true);
    NameByLabel(fileLabel, FedtFileName);
    NameByLabel(sheetLabel, CmbSheelName);

    vfgCd = new QTableWidget(0, 2, this);
    vfgCd->setObjectName(QStringLiteral("vfgCd"));
    vfgCd->setAccessibleName(QStringLiteral("数据列"));
    vfgCd->setHorizontalHeaderLabels({kAddCstNameHeader, kAddCstExcelHeader});
    vfgCd->verticalHeader()->setVisible(false);
    vfgCd->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    vfgCd->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    vfgCd->setSelectionMode(QAbstractItemView::SingleSelection);
    // Moving onto a cell or typing in it starts an edit, so the grid works like a form.
    vfgCd->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                           QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    vfgCd->setTabKeyNavigation(true);
    vfgCd->setWordWrap(true);
    vfgCd->setItemDelegate(new BoundedTextDelegate(vfgCd));
    vfgCd->setItemDelegateForColumn(1, new ExcelColumnDelegate(*m_c, vfgCd));
    lblTil = new QLabel(kAddCstInstructions, this);
    xbAdd = new QPushButton(QStringLiteral("添加列"), this);
    xpDel = new QPushButton(QStringLiteral("删除列"), this);
    xpOK = new QPushButton(QStringLiteral("确定"), this);
    xbCancel = new QPushButton(QStringLiteral("取消"), this);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(FedtFileName, 1);
    fileRow->addWidget(xpBrowse);
    auto* sheetRow = new QHBoxLayout;
    sheetRow->addWidget(sheetLabel);
    sheetRow->addWidget(CmbSheelName, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(xbAdd);
    buttons->addWidget(xpDel);
    buttons->addStretch();
    buttons->addWidget(xpOK);
    buttons->addWidget(xbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fileLabel);
    layout->addLayout(fileRow);
    layout->addLayout(sheetRow);
    layout->addWidget(vfgCd, 1);
    layout->addWidget(lblTil);
    layout->addLayout(buttons);
    resize(520, 460);

    connect(xpBrowse, &QPushButton::clicked, this, [this] {
        m_c->xpBrowse_Click();
        showBook();
    });
    // activated fires only on a user choice, so showBook's setCurrentIndex does not call
    // chooseSheet again.
    connect(CmbSheelName, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        m_c->chooseSheet(index);
        refresh();
    });
    connect(vfgCd, &QTableWidget::cellChanged, this, &frmAddCst::onEdited);
    connect(xbAdd, &QPushButton::clicked, this, [this] {
        // The returned row is scrolled to only after refresh, because the items for it exist only
        // then.
        const int row = m_c->xbAdd_Click();
        refresh();
        vfgCd->scrollToItem(vfgCd->item(row, 0), QAbstractItemView::PositionAtTop);
    });
    connect(xpDel, &QPushButton::clicked, this, [this] {
        // currentRow is -1 when no row is current. The grid is redrawn only when the controller
        // reports a deletion.
        if (m_c->xpDel_Click(vfgCd->currentRow())) refresh();
    });
    connect(xpOK, &QPushButton::clicked, this, [this] {
        // The dialog stays open when the controller refuses the mapping.
        if (m_c->xpOK_Click(m_table)) accept();
    });
    // QDialog::reject is virtual, so this click still reaches frmAddCst::reject and its cancel.
    connect(xbCancel, &QPushButton::clicked, this, &QDialog::reject);
    // "确定" waits while a file is read (the window turns its event loop meanwhile).
    m_c->setReadingChanged([this](bool reading) { xpOK->setEnabled(!reading); });
    refresh();
    vfgCd->setCurrentCell(0, 1, QItemSelectionModel::NoUpdate);
}

frmAddCst::~frmAddCst() = default;

void frmAddCst::reject() {
    // Stops any sheet being read before the dialog closes.
    m_c->cancel();
    QDialog::reject();
}

void frmAddCst::showBook() {
    FedtFileName->setText(m_c->path());
    // A book without sheet entries leaves the combo and grid as they were; only the path is shown.
    if (m_c->sheetEntries().isEmpty()) return;
    CmbSheelName->clear();
    CmbSheelName->addItems(m_c->sheetEntries());
    // With no sheet chosen yet, the first entry is shown.
    CmbSheelName->setCurrentIndex(m_c->currentSheet() < 0 ? 0 : m_c->currentSheet());
    refresh();
}

void frmAddCst::refresh() {
    m_filling = true;
    const auto& rows = m_c->mapping();
    // Each refresh replaces every item, so any earlier item pointer is stale afterwards.
    vfgCd->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        auto* name = new QTableWidgetItem(rows[r].name);
        auto* excel = new QTableWidgetItem(rows[r].excel);
        // Cells the controller locks get only ItemIsEnabled, which makes them neither selectable
        // nor editable, and a blue background to show it.
        if (!AddCstController::editable(r, 0)) {
            name->setFlags(Qt::ItemIsEnabled);
            name->setBackground(QColor(171, 216, 252));
        }
        vfgCd->setItem(r, 0, name);
        vfgCd->setItem(r, 1, excel);
    }
    m_filling = false;
}

void frmAddCst::onEdited(int row, int column) {
    if (m_filling) return;
    // The item can be missing, and then the text passed on is empty.
    const QString text = vfgCd->item(row, column) ? vfgCd->item(row, column)->text() : QString();
    if (!m_c->afterEdit(row, column, text)) {
        // The edit is undone.
        m_filling = true;
        vfgCd->item(row, column)
            ->setText(column == 0 ? m_c->mapping().value(row).name : m_c->mapping().value(row).excel);
        m_filling = false;
    }
}

}  // namespace tavo
