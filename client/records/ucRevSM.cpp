/*
 * Builds the received-replies panel as a thin view over ReplyPanel. The reply grid sits above a
 * strip of name, phone and date filters with query and export buttons, and a row of count labels.
 * Each edit pushes its value into the panel as it changes. The panel's signals update the count
 * labels, enable the query button, focus the phone field and ask for a download. runDownload opens
 * the modal progress window frmGetInfoMsg and starts ReplyPanel::DealRevQef from inside its event
 * loop. Progress signals move the bar, and downloadFinished closes the window. frmGetInfoMsg
 * ignores close requests and Esc, so only the end of the download closes it.
 */
#include "client/records/ucRevSM.h"

#include "client/records/ReplyPanel.h"
#include "client/widgets/AccessibleNames.h"
#include "client/widgets/ListModelsView.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>

namespace tavo {

namespace {

// The width a line edit needs to show `digits` digits whole, in its own font and style.
int widthForDigits(QLineEdit* edit, int digits) {
    // The style's frame width is taken into account so the result matches how the line edit is
    // actually drawn.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    const QMargins margins = edit->textMargins();
    // The line edit keeps 2 pixels on each side of its text and a pixel for the cursor.
    const int text = edit->fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('0'))) + margins.left() +
                     margins.right() + 2 * 2 + 1;
    // The style adds its frame and padding around the text width to give the widget's outer width.
    return edit->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, edit->sizeHint().height()), edit)
        .width();
}

}  // namespace

frmGetInfoMsg::frmGetInfoMsg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmGetInfoMsg"));
    setModal(true);
    auto* label = new QLabel(QStringLiteral("正在从服务器获取数据,请不要进行其他操作,稍候片刻..."));
    label->setStyleSheet(QStringLiteral("color: red"));
    pbProc = new QProgressBar;
    pbProc->setObjectName(QStringLiteral("pbProc"));
    pbProc->setAccessibleName(QStringLiteral("获取数据进度"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(pbProc);
}

void frmGetInfoMsg::closeEvent(QCloseEvent* event) {
    // Closing from the window system is refused as well.
    event->ignore();
}

ucRevSM::ucRevSM(ReplyPanel& panel, GridModel& grid, QWidget* parent) : QWidget(parent), m_panel(panel) {
    setObjectName(QStringLiteral("ursRev"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(191, 219, 255));
    setPalette(p);
    vfgRev = new GridView;
    vfgRev->setObjectName(QStringLiteral("vfgRev"));
    vfgRev->setAccessibleName(QStringLiteral("回复记录"));
    vfgRev->setGridModel(&grid);
    // Column widths in twips divided by 15: 133, 80, 100 and 320 pixels.
    const int widths[] = {1995, 1200, 1500, 4800};
    for (int c = 0; c < 4; ++c) vfgRev->setColumnWidth(c, widths[c] / 15);
    tName = new QLineEdit;
    tName->setObjectName(QStringLiteral("tName"));
    tName->setMaxLength(kPanelNameLength);
    tPhone = new QLineEdit;
    tPhone->setObjectName(QStringLiteral("tPhone"));
    // A mobile number has 11 digits.
    tPhone->setMaxLength(11);
    // Room for a whole mobile number, whatever the strip around it leaves.
    tPhone->setMinimumWidth(widthForDigits(tPhone, 11));
    // Both dates start from the panel's current range.
    dtpBegin = new QDateEdit(panel.begin());
    dtpBegin->setObjectName(QStringLiteral("dtpBegin"));
    dtpBegin->setCalendarPopup(true);
    dtpBegin->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
    dtpEnd = new QDateEdit(panel.end());
    dtpEnd->setObjectName(QStringLiteral("dtpEnd"));
    dtpEnd->setCalendarPopup(true);
    dtpEnd->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
    pbQef = new QPushButton(QStringLiteral("开始查询"));
    pbQef->setObjectName(QStringLiteral("pbQef"));
    pbOutExcel = new QPushButton(QStringLiteral("导出记录"));
    pbOutExcel->setObjectName(QStringLiteral("pbOutExcel"));
    lblCount = new QLabel;
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblCurr = new QLabel;
    lblCurr->setObjectName(QStringLiteral("lblCurr"));

    auto* strip = new QHBoxLayout;
    strip->addWidget(LabelFor(QStringLiteral("姓名："), tName));
    strip->addWidget(tName);
    strip->addWidget(LabelFor(QStringLiteral("手机号码："), tPhone));
    strip->addWidget(tPhone);
    strip->addWidget(LabelFor(QStringLiteral("开始时间："), dtpBegin));
    strip->addWidget(dtpBegin);
    strip->addWidget(LabelFor(QStringLiteral("结束时间："), dtpEnd));
    strip->addWidget(dtpEnd);
    strip->addWidget(pbQef);
    strip->addWidget(pbOutExcel);
    auto* counts = new QHBoxLayout;
    counts->addWidget(new QLabel(QStringLiteral("查询记录总数：")));
    counts->addWidget(lblCount);
    counts->addWidget(new QLabel(QStringLiteral("已加载数量：")));
    counts->addWidget(lblCurr);
    counts->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(vfgRev, 1);
    layout->addLayout(strip);
    layout->addLayout(counts);

    connect(tName, &QLineEdit::textChanged, &m_panel, [this](const QString& t) { m_panel.setName(t); });
    connect(tPhone, &QLineEdit::textChanged, &m_panel, [this](const QString& t) {
        m_panel.setPhone(t);
        // The panel may keep the phone in a different form from what was typed; that form is
        // written back, and the textChanged it causes then finds the two equal, so the loop stops
        // there.
        if (tPhone->text() != m_panel.phone()) tPhone->setText(m_panel.phone());
    });
    connect(dtpBegin, &QDateEdit::dateChanged, &m_panel, [this](QDate d) { m_panel.setBegin(d); });
    connect(dtpEnd, &QDateEdit::dateChanged, &m_panel, [this](QDate d) { m_panel.setEnd(d); });
    connect(pbQef, &QPushButton::clicked, &m_panel, &ReplyPanel::pbQef_Click);
    connect(pbOutExcel, &QPushButton::clicked, this, [this] {
        // The button stays disabled for as long as pbOutExcel_Click runs, so a click delivered
        // during it cannot start a second export.
        pbOutExcel->setEnabled(false);
        m_panel.pbOutExcel_Click();
        pbOutExcel->setEnabled(true);
    });
    connect(vfgRev, &QAbstractItemView::doubleClicked, &m_panel,
            [this](const QModelIndex& i) { m_panel.vfgRev_DblClick(i.isValid() ? i.row() + 1 : 0); });
    connect(&m_panel, &ReplyPanel::labelsChanged, this, [this] {
        lblCount->setText(m_panel.countLabel());
        lblCurr->setText(m_panel.currentLabel());
    });
    connect(&m_panel, &ReplyPanel::queryEnabledChanged, pbQef, &QWidget::setEnabled);
    connect(&m_panel, &ReplyPanel::phoneFocusRequested, tPhone, [this] {
        tPhone->setFocus();
        tPhone->selectAll();
    });
    connect(&m_panel, &ReplyPanel::downloadRequested, this, &ucRevSM::runDownload);
}

void ucRevSM::runDownload(int maximum, int value) {
    // The download runs from a one-shot timer inside the progress window's modal loop, so
    // the window is up before the first page is asked for.
    frmGetInfoMsg dialog(window());
    // A range of 0..0 would make the bar a busy indicator; at least 1 keeps a normal bar, e.g.
    // maximum 0 → 0..1.
    dialog.pbProc->setRange(0, std::max(maximum, 1));
    dialog.pbProc->setValue(value);
    QPointer<frmGetInfoMsg> d(&dialog);
    const auto progress = connect(&m_panel, &ReplyPanel::progressValue, &dialog, [d](int v) {
        // QProgressBar ignores a value past its maximum; clamping shows a full bar instead.
        if (d) d->pbProc->setValue(std::min(v, d->pbProc->maximum()));
    });
    const auto done = connect(&m_panel, &ReplyPanel::downloadFinished, &dialog, &QDialog::accept);
    // The timer is parented to the dialog, so it cannot fire once the dialog is gone;
    // downloadFinished then accepts from inside this exec loop.
    QTimer::singleShot(100, &dialog, [this] { m_panel.DealRevQef(); });
    dialog.exec();
    disconnect(progress);
    disconnect(done);
}

}  // namespace tavo
