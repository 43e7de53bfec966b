/*
 * Builds the three option pages and wires every widget to OptionsController. User changes go one
 * way, widget signal to setter. Controller state comes back the other way, changed() to showState,
 * which writes every widget with its signals blocked so nothing echoes back. The widgets,
 * connections and eventFilter all use the member pointers set by the page builders, so the pages
 * are built before anything is connected. load() runs only after all connections exist.
 */
#include "client/shell/options/frmOpt.h"

#include "client/shell/options/OptionsController.h"
#include "client/widgets/AccessibleNames.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tavo {

namespace {

// tCt has no length limit of its own, so the tCt textChanged handler cuts the answer text to this
// many characters.
constexpr int kAnswerMax = 300;

// Sets the object name and hands the same pointer back, so a widget can be created, named and
// stored in one expression.
template <typename W>
W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

// "[0-9]*" also matches the empty text, so the box may be left empty and the controller receives
// "". With maxLength 2 (txtHis) the box holds at most 99.
QLineEdit* digitsBox(QWidget* parent, int maxLength, const char* name) {
    auto* box = named(new QLineEdit(parent), name);
    box->setMaxLength(maxLength);
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
    box->setFixedWidth(48);
    return box;
}

}  // namespace

frmOpt::frmOpt(std::unique_ptr<OptionsController> controller, QWidget* parent)
    : QDialog(parent), m_controller(std::move(controller)) {
    setObjectName(QStringLiteral("frmOpt"));
    setWindowTitle(QStringLiteral("选项"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog#frmOpt { background: #BFDBFF; }"));

    ctOpt = named(new QTabWidget(this), "ctOpt");
    ctOpt->addTab(buildGeneralPage(), QStringLiteral("常规设置"));
    ctOpt->addTab(buildReplyPage(), QStringLiteral("回复短信设置"));
    ctOpt->addTab(buildServerPage(), QStringLiteral("连接"));
    NameByCurrentTab(ctOpt);

    xpOK = named(new QPushButton(QStringLiteral("确定(&O)"), this), "xpOK");
    xbCancel = named(new QPushButton(QStringLiteral("取消(&C)"), this), "xbCancel");
    xpOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(xpOK);
    buttons->addWidget(xbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ctOpt);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    OptionsController* c = m_controller.get();
    connect(chkBtdAuto, &QCheckBox::toggled, c, &OptionsController::setBtdAuto);
    connect(chkHisBak, &QCheckBox::toggled, c, &OptionsController::setHisBak);
    connect(chkAuto, &QCheckBox::toggled, c, &OptionsController::setAutoStart);
    connect(txtHis, &QLineEdit::textChanged, c, &OptionsController::setHisText);
    connect(txtRev, &QLineEdit::textChanged, c, &OptionsController::setRevText);
    connect(txtIsb, &QLineEdit::textChanged, c, &OptionsController::setIsbText);
    connect(chkAutoSend, &QCheckBox::toggled, c, &OptionsController::setAutoSend);
    // toggled fires for the button turned off as well as the one turned on. Only the "on" edge is
    // forwarded, so switching from rbAll to rbOffline gives a single setForwardChoice(2).
    connect(rbAll, &QRadioButton::toggled, this, [c](bool on) {
        if (on) c->setForwardChoice(1);
    });
    connect(rbOffline, &QRadioButton::toggled, this, [c](bool on) {
        if (on) c->setForwardChoice(2);
    });
    connect(tPhone, &QLineEdit::textChanged, c, &OptionsController::setPhoneText);
    connect(chkAutoRe, &QCheckBox::toggled, c, &OptionsController::setAutoAnswer);
    // Pasting 305 characters leaves 300. The text is put back under a blocker so this handler does
    // not run again. The cursor is moved to the end because setPlainText leaves it at the start.
    connect(tCt, &QPlainTextEdit::textChanged, this, [this, c] {
        QString text = tCt->toPlainText();
        if (text.size() > kAnswerMax) {
            text.truncate(kAnswerMax);
            QSignalBlocker block(tCt);
            tCt->setPlainText(text);
            tCt->moveCursor(QTextCursor::End);
        }
        c->setAnswerText(text);
    });
    // showState's setCurrentIndex also emits currentChanged. While m_showing is set that echo is
    // dropped, so a refresh never calls back into showPage.
    connect(ctOpt, &QTabWidget::currentChanged, c, [this, c](int page) {
        if (!m_showing) c->showPage(page);
    });
    connect(udHisUp, &QPushButton::clicked, this, [this] { stepHis(1); });
    connect(udHisDown, &QPushButton::clicked, this, [this] { stepHis(-1); });
    connect(xpBtd, &QPushButton::clicked, c, &OptionsController::birthdaySettings);
    // When ok() returns false the dialog stays open, so the user can correct the field the
    // controller focused.
    connect(xpOK, &QPushButton::clicked, this, [this] {
        if (m_controller->ok()) accept();
    });
    connect(xbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(c, &OptionsController::changed, this, &frmOpt::showState);
    // Only the history box honours selectAll. Every field not named here, which is Ct, goes to
    // tCt.
    connect(c, &OptionsController::focusRequested, this, [this](OptionsController::Field field, bool selectAll) {
        if (field == OptionsController::Field::His) {
            txtHis->setFocus();
            if (selectAll) txtHis->selectAll();
        } else if (field == OptionsController::Field::Isb) {
            txtIsb->setFocus();
        } else if (field == OptionsController::Field::Phone) {
            tPhone->setFocus();
        } else {
            tCt->setFocus();
        }
    });
    // A QPlainTextEdit receives its mouse presses on its viewport widget, so that is where the
    // filter goes; tPhone gets them itself.
    tPhone->installEventFilter(this);
    tCt->viewport()->installEventFilter(this);

    // load() runs with all connections in place, so any changed() it emits already refreshes the
    // widgets. showState then shows the state even if load emits nothing.
    m_controller->load();
    showState();
}

frmOpt::~frmOpt() = default;

QWidget* frmOpt::buildGeneralPage() {
    auto* page = new QWidget;
    chkBtdAuto = named(new QCheckBox(QStringLiteral("自动发送生日短信"), page), "chkBtdAuto");
    xpBtd = named(new QPushButton(QStringLiteral("设置"), page), "xpBtd");
    chkHisBak = named(new QCheckBox(QStringLiteral("历史记录清除前自动备份"), page), "chkHisBak");
    chkAuto = named(new QCheckBox(QStringLiteral("开机自动运行"), page), "chkAuto");
    txtHis = digitsBox(page, 2, "txtHis");
    udHisUp = named(new QPushButton(QStringLiteral("▲"), page), "udHisUp");
    udHisDown = named(new QPushButton(QStringLiteral("▼"), page), "udHisDown");
    // Without focus and auto-default, clicking a step button leaves the focus in txtHis, and Enter
    // keeps going to xpOK.
    for (QPushButton* b : {udHisUp, udHisDown}) {
        b->setFixedSize(22, 14);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    txtRev = digitsBox(page, 3, "txtRev");
    txtIsb = named(new QLineEdit(page), "txtIsb");
    txtIsb->setMaxLength(15);

    auto* grid = new QGridLayout(page);
    grid->addWidget(chkBtdAuto, 0, 0, 1, 2);
    grid->addWidget(xpBtd, 0, 2);
    grid->addWidget(chkHisBak, 1, 0, 1, 3);
    grid->addWidget(chkAuto, 2, 0, 1, 3);
    auto* his = new QHBoxLayout;
    auto* hisLabel = new QLabel(QStringLiteral("设置历史记录的保存期限："), page);
    his->addWidget(hisLabel);
    his->addWidget(txtHis);
    auto* upDown = new QVBoxLayout;
    upDown->setSpacing(0);
    upDown->addWidget(udHisUp);
    upDown->addWidget(udHisDown);
    his->addLayout(upDown);
    auto* hisUnit = new QLabel(QStringLiteral("天(&D)"), page);
    hisUnit->setBuddy(txtHis);
    // Read by what it holds and in what unit; its step buttons by what they change.
    const QString hisName = SpokenLabel(hisLabel->text());
    txtHis->setAccessibleName(hisName + QStringLiteral("（天）"));
    udHisUp->setAccessibleName(QStringLiteral("增加") + hisName);
    udHisDown->setAccessibleName(QStringLiteral("减少") + hisName);
    his->addWidget(hisUnit);
    his->addStretch();
    grid->addLayout(his, 3, 0, 1, 3);
    // The poll spacing is kept as it is; the box and its labels are not shown.
    auto* rev = new QHBoxLayout;
    auto* revLabel = new QLabel(QStringLiteral("获取接收记录的时间间隔："), page);
    auto* revUnit = new QLabel(QStringLiteral("分钟(&M)"), page);
    rev->addWidget(revLabel);
    rev->addWidget(txtRev);
    rev->addWidget(revUnit);
    txtRev->setAccessibleName(SpokenLabel(revLabel->text()) + QStringLiteral("（分钟）"));
    // The hidden widgets stay in the layout and connected, so txtRev still receives revText in
    // showState and passes edits through setRevText.
    for (QWidget* w : {static_cast<QWidget*>(revLabel), static_cast<QWidget*>(txtRev), static_cast<QWidget*>(revUnit)})
        w->hide();
    grid->addLayout(rev, 4, 0, 1, 3);
    auto* isb = new QHBoxLayout;
    auto* isbLabel = new QLabel(QStringLiteral("短信落款："), page);
    NameByLabel(isbLabel, txtIsb);
    isb->addWidget(isbLabel);
    isb->addWidget(txtIsb);
    grid->addLayout(isb, 5, 0, 1, 3);
    grid->setRowStretch(6, 1);
    return page;
}

QWidget* frmOpt::buildReplyPage() {
    auto* page = new QWidget;
    chkAutoSend = named(new QCheckBox(QStringLiteral("启用回复短信自动转发功能"), page), "chkAutoSend");
    gbZf = named(new QGroupBox(QStringLiteral("转发设置"), page), "gbZf");
    rbAll = named(new QRadioButton(QStringLiteral("全部转发"), gbZf), "rbAll");
    rbOffline = named(new QRadioButton(QStringLiteral("离线转发"), gbZf), "rbOffline");
    // The group makes rbAll and rbOffline exclusive. Neither is checked at first, which matches
    // forward choice 0.
    auto* group = new QButtonGroup(gbZf);
    group->addButton(rbAll);
    group->addButton(rbOffline);
    tPhone = named(new QLineEdit(gbZf), "tPhone");
    tPhone->setMaxLength(11);
    auto* zf = new QGridLayout(gbZf);
    zf->addWidget(rbAll, 0, 0);
    zf->addWidget(rbOffline, 0, 1);
    auto* phoneLabel = named(new QLabel(QStringLiteral("短信转发手机号码:"), gbZf), "lblT");
    NameByLabel(phoneLabel, tPhone);
    zf->addWidget(phoneLabel, 1, 0);
    zf->addWidget(tPhone, 1, 1);
    chkAutoRe = named(new QCheckBox(QStringLiteral("启用回复短信自动应答"), page), "chkAutoRe");
    tCt = named(new QPlainTextEdit(page), "tCt");
    tCt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tCt->setFixedHeight(60);
    tCt->setAccessibleName(QStringLiteral("自动应答内容"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(chkAutoSend);
    layout->addWidget(gbZf);
    layout->addWidget(chkAutoRe);
    layout->addWidget(tCt);
    return page;
}

QWidget* frmOpt::buildServerPage() {
    auto* page = new QWidget;
    txtServer = named(new QLineEdit(page), "txtServer");
    txtServer->setMaxLength(50);
    // The address can only be changed by showState, from serverText.
    txtServer->setEnabled(false);
    auto* layout = new QVBoxLayout(page);
    auto* serverLabel = new QLabel(QStringLiteral("设置服务器地址："), page);
    NameByLabel(serverLabel, txtServer);
    layout->addWidget(serverLabel);
    layout->addWidget(txtServer);
    layout->addStretch();
    return page;
}

// Each widget is written under a QSignalBlocker so its setter is not called again. Texts are
// replaced only when they differ: when the user types "4" into txtHis, changed() brings back "4"
// and the box keeps its cursor.
void frmOpt::showState() {
    const OptionsController& c = *m_controller;
    m_showing = true;
    const auto setChecked = [](QAbstractButton* b, bool on) {
        QSignalBlocker block(b);
        b->setChecked(on);
    };
    const auto setText = [](QLineEdit* e, const QString& t) {
        if (e->text() == t) return;
        QSignalBlocker block(e);
        e->setText(t);
    };
    setChecked(chkBtdAuto, c.btdAuto());
    xpBtd->setEnabled(c.btdButtonEnabled());
    setChecked(chkHisBak, c.hisBak());
    setChecked(chkAuto, c.autoStart());
    chkAuto->setEnabled(c.autoStartEnabled());
    setText(txtHis, c.hisText());
    setText(txtRev, c.revText());
    setText(txtIsb, c.isbText());
    setText(txtServer, c.serverText());
    setChecked(chkAutoSend, c.autoSend());
    chkAutoSend->setEnabled(c.autoSendEnabled());
    gbZf->setEnabled(c.forwardGroupEnabled());
    // Choice 0 leaves both buttons as they are.
    if (c.forwardChoice() == 1) setChecked(rbAll, true);
    if (c.forwardChoice() == 2) setChecked(rbOffline, true);
    setText(tPhone, c.phoneText());
    setChecked(chkAutoRe, c.autoAnswer());
    chkAutoRe->setEnabled(c.autoAnswerEnabled());
    tCt->setEnabled(c.answerBoxEnabled());
    // The same comparison applies here, since setPlainText would move the cursor and clear undo
    // for text that has not changed.
    if (tCt->toPlainText() != c.answerText()) {
        QSignalBlocker block(tCt);
        tCt->setPlainText(c.answerText());
    }
    if (ctOpt->currentIndex() != c.currentPage()) ctOpt->setCurrentIndex(c.currentPage());
    m_showing = false;
}

// Text that does not parse, such as "", counts as 30, and the result is clamped to
// kHisMin..kHisMax. Traces: "" with -1 gives "29", "60" with +1 stays "60", and "5" with +1 gives
// "7". setText is not blocked here, so textChanged passes the new value to setHisText.
void frmOpt::stepHis(int delta) {
    bool ok = false;
    int days = txtHis->text().toInt(&ok);
    if (!ok) days = 30;
    txtHis->setText(QString::number(qBound(kHisMin, days + delta, kHisMax)));
}

// Only presses are reported, and the event is not consumed, so the box still gets the click and
// its cursor.
bool frmOpt::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && (watched == tPhone || watched == tCt->viewport()))
        m_controller->replyBoxClicked();
    return QDialog::eventFilter(watched, event);
}

}  // namespace tavo
