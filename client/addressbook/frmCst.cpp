#include "client/addressbook/frmCst.h"

#include "client/widgets/AccessibleNames.h"
#include "client/widgets/BoundedText.h"
#include "client/widgets/Scopes.h"
#include "client/widgets/Twips.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tavo {

namespace {

// The grid's edit hooks: an edit starts only when the rules allow it, and an edited text is
// committed only when they accept it. A refused text keeps its editor open: Enter or Tab there
// says why; the focus leaving it (a click on 取消, 删除 or elsewhere) takes it nowhere and says
// nothing, so those buttons work while a name is empty and OK says why once.
class EditRulesDelegate final : public BoundedTextDelegate {
public:
    EditRulesDelegate(CustomColumnsController& c, QObject* parent) : BoundedTextDelegate(parent), m_c(c) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const CustomColumnsController::EditStart start = m_c.beforeEdit(index.row(), index.column());
        if (!start.allowed) return nullptr;
        auto* line = new QLineEdit(parent);
        line->setFrame(false);
        if (start.maxLength > 0) line->setMaxLength(start.maxLength);
        line->setProperty("row", index.row());
        line->setProperty("column", index.column());
        return line;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        // The model itself refuses a text the rules do not accept.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) model->setData(index, line->text(), Qt::EditRole);
    }

protected:
    // The two left columns are fixed: shown like headers.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        BoundedTextDelegate::initStyleOption(option, index);
        if (index.column() <= CustomColumnsController::ColOriginalName)
            option->backgroundBrush = option->palette.button();
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        auto* line = qobject_cast<QLineEdit*>(object);
        if (!line) return BoundedTextDelegate::eventFilter(object, event);
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
                !accepted(line))
                return true;  // stays in editing
        } else if (event->type() == QEvent::FocusOut) {
            // The warning took the focus, or the text stays in its editor, uncommitted.
            if (m_checking ||
                !m_c.acceptable(line->property("row").toInt(), line->property("column").toInt(), line->text()))
                return true;
        }
        return BoundedTextDelegate::eventFilter(object, event);
    }

private:
    bool accepted(QLineEdit* line) {
        FlagScope checking(m_checking);
        return m_c.validateEdit(line->property("row").toInt(), line->property("column").toInt(), line->text());
    }

    CustomColumnsController& m_c;
    bool m_checking = false;
};

}  // namespace

frmCst::frmCst(Deps deps, QWidget* owner) : QDialog(owner), m_c(std::move(deps)) {
    setObjectName(QStringLiteral("frmCst"));
    setWindowTitle(QStringLiteral("自定义列设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(7530 / kTwipsPerPixel, 4785 / kTwipsPerPixel);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("ctCstCd"));
    m_grid = new QTableView(m_tabs);
    m_grid->setObjectName(QStringLiteral("vfgCd"));
    m_grid->setAccessibleName(QStringLiteral("自定义列"));
    m_grid->setModel(&m_c);
    m_grid->setItemDelegate(new EditRulesDelegate(m_c, m_grid));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    const int widths[] = {900, 1800, 0, 1800, 795, 1200};
    for (int c = 0; c < CustomColumnsController::ColCount; ++c) m_grid->setColumnWidth(c, widths[c] / kTwipsPerPixel);
    m_grid->setColumnHidden(CustomColumnsController::ColId, true);
    m_tabs->addTab(m_grid, QStringLiteral("名片管理"));
    NameByCurrentTab(m_tabs);

    auto* add = namedButton(this, "xbAdd", QStringLiteral("添加列(&A)"));
    auto* del = namedButton(this, "xpDel", QStringLiteral("删除(&D)"));
    auto* ok = namedButton(this, "xpOK", QStringLiteral("确定(&O)"));
    auto* cancel = namedButton(this, "xbCancel", QStringLiteral("取消(&C)"));
    for (QPushButton* b : {add, del, cancel}) b->setAutoDefault(false);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add, del, ok, cancel}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &frmCst::xbAdd_Click);
    connect(del, &QPushButton::clicked, this, &frmCst::xpDel_Click);
    connect(ok, &QPushButton::clicked, this, &frmCst::xpOK_Click);
    connect(cancel, &QPushButton::clicked, this, &frmCst::reject);
}

int frmCst::currentRow() const {
    return m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
}

void frmCst::editName(int row) {
    m_grid->setFocus();
    const QModelIndex at = m_c.index(row, CustomColumnsController::ColName);
    m_grid->setCurrentIndex(at);
    m_grid->edit(at);
}

void frmCst::xbAdd_Click() {
    editName(m_c.addColumn());
}

void frmCst::xpDel_Click() {
    m_c.deleteColumn(currentRow());
    m_grid->setFocus();
}

void frmCst::xpOK_Click() {
    // Leaving an editor commits its text; an editor still open holds a text not committed,
    // which must be mended first: the rules say why, and the editor takes the focus.
    for (QLineEdit* editor : m_grid->viewport()->findChildren<QLineEdit*>()) {
        if (!editor->isVisible()) continue;
        const QModelIndex at = m_c.index(editor->property("row").toInt(), editor->property("column").toInt());
        if (!m_c.validateEdit(at.row(), at.column(), editor->text()) || !m_c.setData(at, editor->text())) {
            editor->setFocus();
            return;
        }
    }
    int focus = -1;
    if (m_c.confirm(currentRow(), &focus)) {
        accept();
        return;
    }
    if (focus >= 0) editName(focus);
}

bool frmCst::SetCst(Deps deps, QWidget* owner) {
    frmCst window(std::move(deps), owner);
    window.m_c.LoadColumnSettings();
    window.exec();
    return window.m_c.saved();
}

}  // namespace tavo
