/*
 * Builds the custom send page's widgets and wires them to CustomSendController, which owns the
 * table model, the template and the send state. Buttons forward to the controller's handlers, and
 * controller signals push the caption, template text, dates, enabling and focus back into the
 * widgets. Template text flows both ways: m_syncing keeps the text box from echoing a template the
 * controller just set, and line breaks are converted between the box's LF and the controller's CR
 * LF. buildWidgets runs before connectController because the connections use the widgets it
 * creates.
 */
#include "client/send/CustomPage.h"

#include "client/send/CstHighlighter.h"
#include "client/send/CustomSendController.h"
#include "client/widgets/AccessibleNames.h"
#include "client/widgets/BoundedText.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace tavo {

CustomPage::CustomPage(CustomSendController& controller, QWidget* parent) : QWidget(parent), m_c(controller) {
    buildWidgets();
    connectController();
}

CustomPage::~CustomPage() = default;

void CustomPage::buildWidgets() {
    lblTil2 = new QLabel(m_c.countCaption(), this);
    lblTil2->setProperty("tag", kCstCountHead);
    xbCstIn = new QPushButton(QStringLiteral("加载数据"), this);
    xbCstOut = new QPushButton(QStringLiteral("导出"), this);
    xpCstAdd = new QPushButton(QStringLiteral("添加"), this);
    xpCstDel = new QPushButton(QStringLiteral("删除"), this);
    xpCstCls = new QPushButton(QStringLiteral("清空"), this);
    zdyMpj = new QPushButton(QStringLiteral("名片夹"), this);
    auto* tools = new QHBoxLayout;
    tools->addWidget(lblTil2);
    tools->addStretch();
    for (QPushButton* b : {xbCstIn, xbCstOut, xpCstAdd, xpCstDel, xpCstCls, zdyMpj}) tools->addWidget(b);

    vfgCst = new QTableView(this);
    vfgCst->setObjectName(QStringLiteral("vfgCst"));
    vfgCst->setAccessibleName(SpokenLabel(kCstCountHead));
    // The grid shows the controller's own model, so cell edits reach it through
    // CstTableModel::setData.
    vfgCst->setModel(&m_c.table());
    vfgCst->setItemDelegate(new BoundedTextDelegate(vfgCst));
    vfgCst->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Whole rows are selected, several at a time; selectedRows reads them for deletion.
    vfgCst->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // AnyKeyPressed lets typing on a cell start editing it.
    vfgCst->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    vfgCst->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    vfgCst->horizontalHeader()->setDefaultSectionSize(110);
    vfgCst->verticalHeader()->setDefaultSectionSize(22);
    vfgCst->setWordWrap(false);
    // The selection stays visible when the table loses the focus.
    QPalette pal = vfgCst->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    vfgCst->setPalette(pal);

    lblLimit = new QLabel(QStringLiteral("(内容限长300)"), this);
    rtbCt = new QTextEdit(this);
    rtbCt->setObjectName(QStringLiteral("rtbCt"));
    rtbCt->setAccessibleName(QStringLiteral("短信模板"));
    rtbCt->setAcceptRichText(false);
    rtbCt->setTabChangesFocus(true);
    m_highlighter = new CstHighlighter(rtbCt->document());
    // Sets the headers the highlighter starts with; the signals connected later only cover changes
    // after this point.
    m_highlighter->setHeaders(m_c.table().data().headers);

    xbInDat = new QPushButton(QStringLiteral("插入数据"), this);
    xbSendPre = new QPushButton(QStringLiteral("发送预览"), this);
    xbStat = new QPushButton(QStringLiteral("发送统计"), this);
    chkCstTIsb = new QCheckBox(QStringLiteral("插入落款"), this);
    chkCstTime = new QCheckBox(QStringLiteral("定时发送"), this);
    chkCstSrv = new QCheckBox(QStringLiteral("脱机执行"), this);
    // The box takes the controller's setting but stays hidden.
    chkCstSrv->setChecked(m_c.wholeHourBox());
    chkCstSrv->setVisible(false);
    lblTil20 = new QLabel(QStringLiteral("发送日期："), this);
    lblTil19 = new QLabel(QStringLiteral("发送时间："), this);
    dtpCstSend = new QDateEdit(this);
    dtpCstSend->setCalendarPopup(true);
    dtpCstSend->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpCstSendT = new QTimeEdit(this);
    dtpCstSendT->setDisplayFormat(QStringLiteral("HH:mm"));
    NameByLabel(lblTil20, dtpCstSend);
    NameByLabel(lblTil19, dtpCstSendT);
    // The size hints give the width each editor asks for, and the layout may not shrink the date
    // and time editors below it.
    dtpCstSend->setMinimumWidth(dtpCstSend->sizeHint().width());
    dtpCstSendT->setMinimumWidth(dtpCstSendT->sizeHint().width());
    xbCstSend = new QPushButton(QStringLiteral("发    送"), this);
    // The date and time editors start disabled; timedBoxChanged turns them on.
    setTimedControls(false);

    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(lblLimit);
    templateRow->addStretch();
    templateRow->addWidget(xbInDat);
    templateRow->addWidget(xbSendPre);
    templateRow->addWidget(xbStat);

    auto* options = new QHBoxLayout;
    options->addWidget(chkCstTIsb);
    options->addWidget(chkCstTime);
    options->addWidget(chkCstSrv);
    options->addWidget(lblTil20);
    options->addWidget(dtpCstSend);
    options->addWidget(lblTil19);
    options->addWidget(dtpCstSendT);
    options->addStretch();
    options->addWidget(xbCstSend);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    // Stretch factors 3 and 2 share the extra height between the table and the template.
    layout->addWidget(vfgCst, 3);
    layout->addLayout(templateRow);
    layout->addWidget(rtbCt, 2);
    layout->addLayout(options);
}

void CustomPage::setTimedControls(bool on) {
    // The list's type is written out because a braced list of different pointer types cannot be
    // deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{dtpCstSend, dtpCstSendT, lblTil20, lblTil19}) w->setEnabled(on);
}

QList<int> CustomPage::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& i : vfgCst->selectionModel()->selectedRows()) rows << i.row();
    // Sorted, because the selection model lists rows in selection order, not table order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CustomPage::InsertCstField(const QString& field) {
    QTextCursor cursor = rtbCt->textCursor();
    QTextCharFormat black;
    // Both the inserted field and the format kept afterwards are black, so later typing does not
    // take the colour of the text at the caret.
    black.setForeground(QColor(0, 0, 0));
    cursor.insertText(field, black);
    rtbCt->setTextCursor(cursor);
    rtbCt->setCurrentCharFormat(black);
    // What the user types next goes on after the field, not to the button that inserted it.
    rtbCt->setFocus(Qt::OtherFocusReason);
}

void CustomPage::connectController() {
    CustomSendController& c = m_c;
    connect(&c, &CustomSendController::countCaptionChanged, lblTil2, &QLabel::setText);
    connect(&c, &CustomSendController::templateReplaced, this, [this](const QString& text) {
        // setPlainText emits textChanged. Without this flag, the handler connected below would
        // pass the text straight back to setTemplate.
        m_syncing = true;
        QString shown = text;
        // For example, "a\r\nb" is shown as "a\nb" and stored again as "a\r\nb" by the handler
        // below.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        rtbCt->setPlainText(shown);
        m_syncing = false;
    });
    connect(rtbCt, &QTextEdit::textChanged, this, [this] {
        if (m_syncing) return;
        // The template keeps CR LF line breaks, as the messages carry them.
        QString text = rtbCt->toPlainText();
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        m_c.setTemplate(text);
    });
    // Resets (replace, resetToInitial, clearRows) and header changes re-read the headers, so
    // placeholder colouring follows the current column names.
    auto headers = [this] { m_highlighter->setHeaders(m_c.table().data().headers); };
    connect(&c.table(), &QAbstractItemModel::modelReset, this, headers);
    connect(&c.table(), &QAbstractItemModel::headerDataChanged, this, headers);

    connect(xbCstIn, &QPushButton::clicked, &c, &CustomSendController::xbCstIn_Click);
    connect(xbCstOut, &QPushButton::clicked, &c, &CustomSendController::xbCstOut_Click);
    connect(xpCstAdd, &QPushButton::clicked, &c, &CustomSendController::xpCstAdd_Click);
    // The delete handler gets the selected positions in table order.
    connect(xpCstDel, &QPushButton::clicked, this, [this] { m_c.xpCstDel_Click(selectedRows()); });
    connect(xpCstCls, &QPushButton::clicked, &c, &CustomSendController::xpCstCls_Click);
    connect(zdyMpj, &QPushButton::clicked, &c, &CustomSendController::zdyMpj_Click);
    connect(&c, &CustomSendController::scrollToRow, this,
            [this](int row) { vfgCst->scrollTo(m_c.table().index(row, 0), QAbstractItemView::PositionAtTop); });
    connect(xbInDat, &QPushButton::clicked, this, [this] {
        // The field is inserted only when the controller returns one.
        if (const std::optional<QString> field = m_c.xbInDat_Click()) InsertCstField(*field);
    });
    connect(xbSendPre, &QPushButton::clicked, &c, &CustomSendController::xbSendPre_Click);
    connect(xbStat, &QPushButton::clicked, &c, &CustomSendController::xbStat_Click);
    connect(xbCstSend, &QPushButton::clicked, &c, &CustomSendController::xbCstSend_Click);
    connect(&c, &CustomSendController::sendEnabledChanged, xbCstSend, &QWidget::setEnabled);
    // While the page waits on the service its input waits too.
    connect(&c, &CustomSendController::waitingChanged, this, [this](bool waiting) { setEnabled(!waiting); });

    connect(chkCstTIsb, &QCheckBox::toggled, &c, &CustomSendController::chkCstTIsb_Click);
    connect(chkCstTime, &QCheckBox::toggled, &c, &CustomSendController::chkCstTime_Click);
    connect(&c, &CustomSendController::timedBoxChanged, this, [this](bool on) {
        // setChecked emits toggled when the state actually changes, so chkCstTime_Click also runs
        // for changes the controller starts.
        chkCstTime->setChecked(on);
        setTimedControls(on);
    });
    connect(dtpCstSend, &QDateEdit::dateChanged, &c, &CustomSendController::setSendDate);
    connect(dtpCstSendT, &QTimeEdit::timeChanged, &c, &CustomSendController::setSendTime);
    // Dates flow both ways; setDate emits dateChanged only when the date differs, which ends the
    // round trip.
    connect(&c, &CustomSendController::sendDateChanged, dtpCstSend, &QDateEdit::setDate);
    connect(&c, &CustomSendController::minSendDateChanged, dtpCstSend, &QDateEdit::setMinimumDate);
    connect(&c, &CustomSendController::sendTimeChanged, dtpCstSendT, &QTimeEdit::setTime);
    // Invalid stored values leave the editors at their defaults. Valid ones are sent back through
    // the connections above.
    if (c.sendDate().isValid()) dtpCstSend->setDate(c.sendDate());
    if (c.sendTime().isValid()) dtpCstSendT->setTime(c.sendTime());
    connect(&c, &CustomSendController::focusRequested, this, [this](CustomSendController::Field f) {
        // The template box selects all of its text so typing replaces it; any other field sends
        // the focus to the time editor.
        if (f == CustomSendController::Field::Template) {
            rtbCt->setFocus();
            rtbCt->selectAll();
        } else {
            dtpCstSendT->setFocus();
        }
    });
}

}  // namespace tavo
