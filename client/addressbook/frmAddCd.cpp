/*
 * Builds the modal card editor, which has two tabs. The first holds the text boxes, sex, birthday
 * and note; the second holds custom fields taken from the column definitions. AddCd and EditCd
 * construct the dialog on the stack, EditCd also calls load to fill it, then both run exec and
 * return dctEdit only when the dialog was accepted. confirm checks the number, ID card and
 * duplicate number in that order, fills dctEdit keyed by field name, then accepts. Pressing Enter
 * in the note box also calls confirm.
 */
#include "client/addressbook/frmAddCd.h"

#include "client/widgets/AccessibleNames.h"
#include "client/widgets/BoundedText.h"
#include "platform/core/Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavo {

namespace {

// Text boxes of page 0: field, label, limit, shown.
struct Box {
    // Card field name; it is the key for both the map load reads and the dctEdit that confirm
    // writes.
    const char* field;
    const char* label;
    // Maximum length of the box; 0 means no limit is set.
    int limit;
    // When false, the box is created and filled but hidden and not laid out.
    bool shown;
};
// The order matters: the code reaches CellPhone, IDCard and Note by the positions 1, 3 and 6, and
// m_text[i] always pairs with kBoxes[i].
const Box kBoxes[] = {
    {"Name", "姓    名：", 10, true},    {"CellPhone", "手机号码：", 11, true}, {"City", "城    市：", 10, false},
    {"IDCard", "身份证号：", 18, false}, {"Company", "单位公司：", 30, false},  {"Duty", "职   务：", 20, false},
    {"Note", "备    注：", 0, true},     {"Title", "称    呼：", 10, false},
};

// Custom values take at most 120 characters.
class LimitDelegate final : public BoundedTextDelegate {
public:
    using BoundedTextDelegate::BoundedTextDelegate;
    // The 120 limit is applied only when the base delegate's editor is a QLineEdit. Other editors
    // are returned unchanged.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        QWidget* w = BoundedTextDelegate::createEditor(parent, o, i);
        if (auto* line = qobject_cast<QLineEdit*>(w)) line->setMaxLength(120);
        return w;
    }
};

}  // namespace

frmAddCd::frmAddCd(Deps deps, const Recordset& columns, QWidget* owner) : QDialog(owner), m_deps(std::move(deps)) {
    setObjectName(QStringLiteral("frmAddCd"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("ctCd"));
    auto* page0 = new QWidget(m_tabs);
    auto* form = new QFormLayout(page0);
    // One QLineEdit is made per kBoxes entry, including Note. The Note line is hidden, and the
    // visible note is m_note, which confirm reads for index 6 instead.
    for (int i = 0; i < int(std::size(kBoxes)); ++i) {
        auto* line = new QLineEdit(page0);
        line->setObjectName(QStringLiteral("txtEdit%1").arg(i));
        // The number box is held to 11 digits by its validator alone, so a longer paste is
        // refused whole instead of cut to a wrong number, and a stored longer one shows as it is.
        if (kBoxes[i].limit > 0 && i != 1) line->setMaxLength(kBoxes[i].limit);
        m_text.append(line);
        const QString caption = QString::fromUtf8(kBoxes[i].label);
        line->setAccessibleName(SpokenLabel(caption));  // a box not laid out still says what it holds
        if (i == 1) {
            // The number is the one box the card cannot be saved without.
            auto* row = new QHBoxLayout;
            row->addWidget(line, 1);
            auto* required = new QLabel(QStringLiteral("必填"), page0);
            required->setObjectName(QStringLiteral("lblRequired"));
            row->addWidget(required);
            form->addRow(LabelFor(caption, line, page0), row);
        } else if (kBoxes[i].shown && i != 6) {
            form->addRow(LabelFor(caption, line, page0), line);
        }
        // Hidden boxes still exist, so load can fill them and confirm still writes their values,
        // including stored ID card, city and company values.
        if (!kBoxes[i].shown || i == 6) line->hide();
    }
    // Only digits reach the number box, typed or pasted.
    m_text[1]->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,11}")), m_text[1]));
    m_sex = new QComboBox(page0);
    m_sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    // Starts with no sex chosen. If it stays that way, confirm stores an empty Sex text.
    m_sex->setCurrentIndex(-1);
    form->addRow(LabelFor(QStringLiteral("性    别："), m_sex, page0), m_sex);
    m_state = new QComboBox(page0);
    m_state->addItems({QStringLiteral("订阅"), QStringLiteral("退订"), QStringLiteral("无效")});
    // The state box and its label stay hidden. They still carry a loaded card's state through to
    // dctEdit.
    m_state->hide();
    LabelFor(QStringLiteral("状态："), m_state, page0)->hide();
    m_hasBirthday = new QCheckBox(page0);
    m_birthday = new QDateEdit(QDate(1980, 1, 1), page0);
    m_birthday->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The date is editable only while the checkbox is ticked. The toggled connection keeps the two
    // in step, and the date defaults to 1980-01-01.
    m_birthday->setEnabled(false);
    connect(m_hasBirthday, &QCheckBox::toggled, m_birthday, &QWidget::setEnabled);
    auto* birthRow = new QHBoxLayout;
    birthRow->addWidget(m_hasBirthday);
    birthRow->addWidget(m_birthday, 1);
    QLabel* birthLabel = LabelFor(QStringLiteral("生   日："), m_birthday, page0);
    // The checkbox has no label of its own, so it reuses the accessible name that LabelFor gave
    // the date editor.
    m_hasBirthday->setAccessibleName(birthLabel->buddy()->accessibleName());
    form->addRow(birthLabel, birthRow);
    m_note = new QPlainTextEdit(page0);
    m_note->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The filter turns Enter in the note into a confirm; see eventFilter.
    m_note->installEventFilter(this);
    form->addRow(LabelFor(QStringLiteral("备    注："), m_note, page0), m_note);
    m_tabs->addTab(page0, QStringLiteral("名片资料"));

    m_custom = new QTableWidget(0, 2, m_tabs);
    m_custom->setObjectName(QStringLiteral("vfgCd"));
    m_custom->setAccessibleName(QStringLiteral("自定义资料"));
    m_custom->horizontalHeader()->hide();
    m_custom->verticalHeader()->hide();
    // No header row is shown; a reader is told what each column holds all the same.
    m_custom->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("资料名称")));
    m_custom->setHorizontalHeaderItem(1, new QTableWidgetItem(QStringLiteral("资料内容")));
    m_custom->horizontalHeader()->setStretchLastSection(true);
    m_custom->setItemDelegate(new BoundedTextDelegate(m_custom));
    m_custom->setItemDelegateForColumn(1, new LimitDelegate(m_custom));
    // The filter is set on defs, so the caller's columns recordset keeps its own view.
    Recordset defs = columns.clone();
    defs.setFilter(Predicate::equal(QStringLiteral("fldType"), 1) &&
                   Predicate::equal(QStringLiteral("tblName"), QStringLiteral("tblCdDat")));
    // Each definition row with fldType 1 for table tblCdDat becomes one custom row: vwName is its
    // caption, and fldName is stored as the key that load and confirm use.
    for (defs.moveFirst(); !defs.eof(); defs.moveNext()) {
        const int r = m_custom->rowCount();
        m_custom->insertRow(r);
        auto* caption = new QTableWidgetItem(defs.text(u"vwName"));
        // The caption cell is enabled only: it cannot be edited or selected, so only the value
        // column takes input.
        caption->setFlags(Qt::ItemIsEnabled);
        caption->setData(Qt::UserRole, defs.text(u"fldName"));
        m_custom->setItem(r, 0, caption);
        m_custom->setItem(r, 1, new QTableWidgetItem(QString()));
    }
    const bool custom = m_custom->rowCount() > 0;
    m_tabs->addTab(m_custom, custom ? QStringLiteral("自定义资料") : QStringLiteral("自定义资料(无自定义)"));
    // Without custom fields the tab is disabled, and confirm then writes no custom keys.
    m_tabs->setTabEnabled(1, custom);
    NameByCurrentTab(m_tabs);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("xbOK"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("xbCancel"));
    connect(ok, &QPushButton::clicked, this, &frmAddCd::confirm);
    connect(cancel, &QPushButton::clicked, this, &frmAddCd::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);
    setWindowTitle(QStringLiteral("添加名片"));
    m_state->setCurrentIndex(0);
    // Typing starts in 姓名, not on the page tabs that come first in the focus chain.
    m_text[0]->setFocus(Qt::OtherFocusReason);
}

bool frmAddCd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_note && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Returning true consumes the key, so no newline reaches the note, even when confirm
            // refuses.
            confirm();  // Enter confirms, in the note box too
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAddCd::load(const QVariantMap& card) {
    setWindowTitle(QStringLiteral("修改名片"));
    // Reads each kBoxes field from the card; a missing key gives an empty text.
    for (int i = 0; i < m_text.size(); ++i)
        m_text[i]->setText(card.value(QString::fromUtf8(kBoxes[i].field)).toString());
    m_note->setPlainText(card.value(QStringLiteral("Note")).toString());
    // The loaded number and ID card are kept so that confirm can skip checks on values the user
    // left unchanged.
    m_loadedNumber = m_text[1]->text();
    m_loadedIdCard = m_text[3]->text();
    const QString sex = card.value(QStringLiteral("Sex")).toString();
    // An unknown sex text gives -1 from findText, which leaves no item chosen.
    m_sex->setCurrentIndex(sex.isEmpty() ? -1 : m_sex->findText(sex));
    const int state = card.value(QStringLiteral("State")).toInt();
    // Any state outside 0 to 2 is shown as 0.
    m_state->setCurrentIndex(state >= 0 && state <= 2 ? state : 0);
    const QDateTime birthday = card.value(QStringLiteral("Birthday")).toDateTime();
    m_hasBirthday->setChecked(birthday.isValid());
    // An invalid birthday leaves the checkbox unticked and the editor on its default date.
    if (birthday.isValid()) m_birthday->setDate(birthday.date());
    for (int r = 0; r < m_custom->rowCount(); ++r)
        m_custom->item(r, 1)->setText(card.value(m_custom->item(r, 0)->data(Qt::UserRole).toString()).toString());
}

void frmAddCd::refuse(const QString& text, QWidget* box) {
    m_deps.prompter.warn(text);
    // Focus and selection are set only when the box is a QLineEdit.
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        line->setFocus();
        line->selectAll();
    }
}

bool frmAddCd::confirm() {
    const QString number = m_text[1]->text();
    // The validator already allows digits only, so this rejects short numbers. For example, a
    // 10-digit 1380013800 is refused.
    if (number.size() != 11) {
        refuse(QStringLiteral("手机号码必须为11位数字"), m_text[1]);
        return false;
    }
    // The ID card box is not shown: a stored value is checked only when it was changed.
    const QString idCard = m_text[3]->text();
    // An empty ID card is allowed, and so is an unchanged one. For example, a stored 17-character
    // value passes as long as it is not edited, but changing it to 16 characters is refused.
    if (idCard != m_loadedIdCard && !idCard.isEmpty() && idCard.size() != 15 && idCard.size() != 18) {
        refuse(QStringLiteral("身份证号码必须为15位或是18位"), m_text[3]);
        return false;
    }
    // The store is asked only when the number differs from the one loaded and a numberTaken
    // callback was given. A new card always differs, because nothing was loaded.
    if (number != m_loadedNumber && m_deps.numberTaken && m_deps.numberTaken(number)) {
        // Switches to the first tab so the refused number box is visible.
        m_tabs->setCurrentIndex(0);
        refuse(QStringLiteral("输入的手机号码已存在，请重新输入。"), m_text[1]);
        return false;
    }
    // Clearing first means an earlier refused attempt leaves no keys behind.
    dctEdit.clear();
    for (int i = 0; i < m_text.size(); ++i) {
        const QString field = QString::fromUtf8(kBoxes[i].field);
        // Text values are trimmed; custom values below are stored as typed.
        dctEdit.insert(field, i == 6 ? m_note->toPlainText().trimmed() : m_text[i]->text().trimmed());
    }
    dctEdit.insert(QStringLiteral("Sex"), m_sex->currentText());
    // An unset state index of -1 is stored as 0.
    dctEdit.insert(QStringLiteral("State"), std::max(0, m_state->currentIndex()));
    dctEdit.insert(QStringLiteral("Birthday"),
                   m_hasBirthday->isChecked() ? QVariant(QDateTime(m_birthday->date(), QTime(0, 0))) : QVariant());
    if (m_tabs->isTabEnabled(1))
        for (int r = 0; r < m_custom->rowCount(); ++r)
            dctEdit.insert(m_custom->item(r, 0)->data(Qt::UserRole).toString(), m_custom->item(r, 1)->text());
    accept();
    return true;
}

std::optional<QVariantMap> frmAddCd::AddCd(Deps deps, const Recordset& columns, QWidget* owner) {
    frmAddCd dialog(std::move(deps), columns, owner);
    // A rejected or closed dialog returns nullopt; only accept leaves dctEdit to return.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.dctEdit;
}

std::optional<QVariantMap> frmAddCd::EditCd(Deps deps, const QVariantMap& card, const Recordset& columns,
                                            QWidget* owner) {
    frmAddCd dialog(std::move(deps), columns, owner);
    // load runs before exec so the dialog opens with the card's values and the loaded number and
    // ID card are recorded.
    dialog.load(card);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.dctEdit;
}

}  // namespace tavo
