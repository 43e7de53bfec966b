/*
 * Shows the card import dialog, where the user picks a file and a worksheet, maps each card field
 * to a sheet column, checks a preview and confirms. The widgets only pass input to a
 * CardImportController and redraw from its signals. pathChanged fills the file box, and
 * sheetsChanged and mappingChanged refill the combo and the mapping grid. busyChanged and
 * readingChanged enable or disable the window and its OK button. The preview table shows the
 * controller's own preview model, and OK closes the window only when import succeeds.
 */
#include "client/addressbook/FrmAddMpDr.h"

#include "client/addressbook/CardImportPlan.h"
#include "client/widgets/AccessibleNames.h"
#include "client/widgets/BoundedText.h"
#include "client/widgets/Scopes.h"
#include "client/widgets/Twips.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTableView>
#include <QTableWidget>

namespace tavo {

namespace {

// Each value is converted separately by integer division, so fractions of a pixel are dropped from
// every edge and size.
QRect twips(int left, int top, int width, int height) {
    return {left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel};
}

// Column 1 of the mapping grid offers the sheet's column names and nothing else.
class SheetColumnDelegate final : public BoundedTextDelegate {
public:
    SheetColumnDelegate(CardImportController& c, QObject* parent) : BoundedTextDelegate(parent), m_c(c) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // No column other than 1 gets an editor, so the caption column stays read-only under
        // AllEditTriggers.
        if (index.column() != 1) return nullptr;
        auto* box = new QComboBox(parent);
        box->addItems(m_c.sheetColumns());
        // A name picked from the list is taken at once.
        auto* self = const_cast<SheetColumnDelegate*>(this);
        connect(box, &QComboBox::activated, self, [self, box] {
            emit self->commitData(box);
            emit self->closeEditor(box);
        });
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        // A text not among the sheet's columns gives index -1 and no selection. The list opens
        // straight away.
        box->setCurrentIndex(box->findText(index.data().toString()));
        box->showPopup();
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        // With nothing picked the cell keeps its text, so an empty combo never blanks a mapping.
        if (box->currentIndex() >= 0) model->setData(index, box->currentText());
    }

private:
    CardImportController& m_c;
};

}  // namespace

FrmAddMpDr::FrmAddMpDr(Deps deps, const Recordset& columns, const Recordset& directories, const QString& targetCode,
                       QWidget* owner)
    : QDialog(owner), m_c(std::move(deps), columns, directories, targetCode) {
    setObjectName(QStringLiteral("FrmAddMpDr"));
    setWindowTitle(QStringLiteral("名片导入"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // Every size and position is given in twips and divided down, just as twips() does.
    setFixedSize(6900 / kTwipsPerPixel, 6780 / kTwipsPerPixel);

    auto* label1 = new QLabel(QStringLiteral("请选择要发送号码的文件名："), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(twips(405, 225, 4000, 330));
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("FedtFileName"));
    m_file->setReadOnly(true);
    m_file->setGeometry(twips(360, 660, 4695, 360));
    auto* browse = namedButton(this, "xpBrowse", QStringLiteral("浏览"));
    browse->setGeometry(twips(5310, 630, 960, 420));
    auto* label2 = new QLabel(QStringLiteral("工作表："), this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setGeometry(twips(360, 1170, 915, 330));
    m_sheets = new QComboBox(this);
    m_sheets->setObjectName(QStringLiteral("CmbSheelName"));
    m_sheets->setPlaceholderText(QStringLiteral("请选择"));
    m_sheets->setGeometry(twips(1080, 1140, 2850, 360));
    NameByLabel(label1, m_file);
    NameByLabel(label2, m_sheets);

    m_mapping = new QTableWidget(ImportColumns, 2, this);
    m_mapping->setObjectName(QStringLiteral("vfgCd"));
    m_mapping->setAccessibleName(QStringLiteral("导入列"));
    m_mapping->setGeometry(twips(315, 1620, 6315, 1560));
    m_mapping->horizontalHeader()->hide();
    m_mapping->verticalHeader()->hide();
    m_mapping->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_mapping->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The six rows fit the grid without scrolling.
    m_mapping->verticalHeader()->setMinimumSectionSize(8);
    // The grid's height in pixels, less 4, is split evenly among the ImportColumns rows.
    m_mapping->verticalHeader()->setDefaultSectionSize((1560 / kTwipsPerPixel - 4) / ImportColumns);
    m_mapping->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mapping->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mapping->setColumnWidth(0, 3000 / kTwipsPerPixel);
    m_mapping->horizontalHeader()->setStretchLastSection(true);
    // The grid shows no header row; a reader is told what each column holds all the same.
    m_mapping->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("名片字段")));
    m_mapping->setHorizontalHeaderItem(1, new QTableWidgetItem(QStringLiteral("工作表的列")));
    m_mapping->setItemDelegate(new SheetColumnDelegate(m_c, m_mapping));
    // A press in the grid starts editing at once.
    m_mapping->setEditTriggers(QAbstractItemView::AllEditTriggers);
    for (int r = 0; r < ImportColumns; ++r) {
        auto* caption = new QTableWidgetItem(kImportCaptions.at(r));
        // Captions are enabled only, neither selectable nor editable.
        caption->setFlags(Qt::ItemIsEnabled);
        caption->setBackground(palette().button());
        m_mapping->setItem(r, 0, caption);
        m_mapping->setItem(r, 1, new QTableWidgetItem);
    }

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("pbProc"));
    m_bar->setAccessibleName(QStringLiteral("名片导入进度"));
    m_bar->setGeometry(twips(315, 3285, 6315, 255));
    // Progress is counted out of 1000; the bar stays hidden until the controller asks for it.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->hide();

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("vfgView"));
    m_view->setAccessibleName(QStringLiteral("文件内容"));
    m_view->setGeometry(twips(270, 3645, 6405, 2475));
    m_view->setModel(&m_c.preview());
    m_view->setItemDelegate(new BoundedTextDelegate(m_view));
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 4);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The birthday column is wide enough for a whole "yyyy-MM-dd".
    const int widths[] = {600, 1380, 1290, 495, 1380, 675, 2235};
    // The loop runs through ImportColumns inclusive, so the preview has one column more than the
    // mapping has rows, and widths needs that many entries.
    for (int c = 0; c <= ImportColumns; ++c) m_view->setColumnWidth(c, widths[c] / kTwipsPerPixel);

    m_ok = namedButton(this, "btnOK", QStringLiteral("确定"));
    m_ok->setGeometry(twips(1935, 6255, 1215, 390));
    auto* cancel = namedButton(this, "btnCancel", QStringLiteral("取消"));
    cancel->setGeometry(twips(3600, 6255, 1210, 390));
    // Among the three buttons, only 确定 keeps auto-default.
    browse->setAutoDefault(false);
    cancel->setAutoDefault(false);

    connect(browse, &QPushButton::clicked, &m_c, &CardImportController::browse);
    connect(m_ok, &QPushButton::clicked, this, &FrmAddMpDr::btnOK_Click);
    connect(cancel, &QPushButton::clicked, this, &FrmAddMpDr::reject);
    connect(m_sheets, &QComboBox::activated, &m_c, &CardImportController::chooseSheet);
    connect(&m_c, &CardImportController::pathChanged, m_file, &QLineEdit::setText);
    connect(&m_c, &CardImportController::sheetsChanged, this, &FrmAddMpDr::refreshSheets);
    connect(&m_c, &CardImportController::mappingChanged, this, &FrmAddMpDr::refreshMapping);
    // Only column 1 holds user choices; the captions in column 0 are fixed.
    connect(m_mapping, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == 1) m_c.setMapping(item->row(), item->text());
    });
    // While the controller is busy, the whole dialog is disabled, buttons included.
    connect(&m_c, &CardImportController::busyChanged, this, [this](bool busy) { setEnabled(!busy); });
    // The preview of a file still being read is not whole: "确定" waits for it.
    connect(&m_c, &CardImportController::readingChanged, m_ok, [this](bool reading) { m_ok->setEnabled(!reading); });
    connect(&m_c, &CardImportController::progressVisible, m_bar, &QWidget::show);
    connect(&m_c, &CardImportController::progressValue, m_bar, &QProgressBar::setValue);
}

void FrmAddMpDr::refreshSheets() {
    // The combo raises no signals while it is emptied and refilled.
    const QSignalBlocker quiet(m_sheets);
    m_sheets->clear();
    m_sheets->addItems(m_c.sheetNames());
    m_sheets->setCurrentIndex(m_c.sheetIndex());
}

void FrmAddMpDr::refreshMapping() {
    // Without the blocker, each setText would emit itemChanged and send the same mapping straight
    // back to setMapping.
    const QSignalBlocker quiet(m_mapping);
    const QStringList mapping = m_c.mapping();
    // value returns an empty string for rows past the end of the list.
    for (int r = 0; r < ImportColumns; ++r) m_mapping->item(r, 1)->setText(mapping.value(r));
}

// Esc and the close button also reach this override, so the controller is cancelled on every way
// out except a successful OK.
void FrmAddMpDr::reject() {
    m_c.cancel();
    QDialog::reject();
}

void FrmAddMpDr::btnOK_Click() {
    // A failed import leaves the dialog open for another try.
    if (m_c.import()) accept();
}

bool FrmAddMpDr::SelCardMpDr(Deps deps, const Recordset& columns, const Recordset& directories,
                             const QString& targetCode, QWidget* owner) {
    FrmAddMpDr window(std::move(deps), columns, directories, targetCode, owner);
    window.exec();
    // The answer comes from the controller, not from the value exec returns.
    return window.m_c.result();
}

}  // namespace tavo
