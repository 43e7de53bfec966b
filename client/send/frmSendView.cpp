/*
 * Builds the phone-shaped preview dialog and binds it to a SendViewController, which holds the
 * paging and sending logic. The constructor reads the controller's current screen text, page label
 * and spinner visibility once. It then connects the controller's change signals to the widgets and
 * the buttons' clicks to the controller's handlers. Only after that does it call Form_Load, so
 * anything Form_Load emits already reaches the widgets. Closing through the close box runs
 * Form_Unload in closeEvent; SendVeiwSms also runs Form_Unload once exec returns, then hands back
 * the controller's confirmed flag.
 */
#include "client/send/frmSendView.h"

#include "client/shell/mainwindow/MainWindowHost.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavo {

frmSendView::frmSendView(SendViewController::Deps deps, QWidget* owner)
    : QDialog(owner), m_controller(std::move(deps)) {
    setWindowTitle(QStringLiteral("发送预览"));
    // Replaces the default flags: a fixed-size dialog with only a title and a close box.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(282, 398);  // 4230 x 5970 twips
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xBF, 0xDB, 0xFF));
    setPalette(pal);

    GroupBox1 = new QGroupBox(QStringLiteral("发送预览"), this);
    // The telephone: a dark rounded body with the screen in its upper half.
    auto* phone = new QFrame(GroupBox1);
    phone->setObjectName(QStringLiteral("Image1"));
    phone->setStyleSheet(QStringLiteral("#Image1 { background: #30343a; border-radius: 22px; }"));
    TxtSend = new QPlainTextEdit(phone);
    TxtSend->setReadOnly(true);
    TxtSend->setAccessibleName(QStringLiteral("短信内容"));  // the phone's screen: no label beside it
    TxtSend->setFrameShape(QFrame::NoFrame);
    TxtSend->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    TxtSend->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #D8E2E3; }"));
    QFont f(QStringLiteral("宋体"));
    f.setPointSizeF(10.5);
    TxtSend->setFont(f);
    // The screen starts with the controller's current text; later changes arrive through
    // screenChanged.
    TxtSend->setPlainText(m_controller.screen());

    Label1 = new QLabel(QStringLiteral("第"), phone);
    lblNum = new QLabel(m_controller.pageLabel(), phone);
    Label3 = new QLabel(QStringLiteral("条"), phone);
    for (QLabel* l : {Label1, lblNum, Label3}) l->setStyleSheet(QStringLiteral("color: #e8e8e8;"));
    UpDownPage = new QWidget(phone);
    UpButton = new QToolButton(UpDownPage);
    UpButton->setArrowType(Qt::UpArrow);
    DownButton = new QToolButton(UpDownPage);
    DownButton->setArrowType(Qt::DownArrow);
    UpButton->setAccessibleName(QStringLiteral("上一条"));
    DownButton->setAccessibleName(QStringLiteral("下一条"));
    auto* ud = new QVBoxLayout(UpDownPage);
    ud->setContentsMargins(0, 0, 0, 0);
    ud->setSpacing(0);
    ud->addWidget(UpButton);
    ud->addWidget(DownButton);
    // The up/down pair is shown from the start only if the controller says so;
    // spinnerVisibleChanged and spinnerEnabledChanged update it afterwards.
    UpDownPage->setVisible(m_controller.spinnerVisible());

    auto* indicator = new QHBoxLayout;
    indicator->addStretch();
    indicator->addWidget(Label1);
    indicator->addWidget(lblNum);
    indicator->addWidget(Label3);
    indicator->addWidget(UpDownPage);
    indicator->addStretch();
    auto* phoneLayout = new QVBoxLayout(phone);
    phoneLayout->setContentsMargins(16, 28, 16, 36);
    phoneLayout->addWidget(TxtSend, 1);
    phoneLayout->addLayout(indicator);
    auto* groupLayout = new QVBoxLayout(GroupBox1);
    groupLayout->addWidget(phone);

    xpSend = new QPushButton(QStringLiteral("立即发送"), this);
    xpEnd = new QPushButton(QStringLiteral("关闭预览"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(xpSend);
    buttons->addWidget(xpEnd);
    buttons->addStretch();
    auto* main = new QVBoxLayout(this);
    main->addWidget(GroupBox1, 1);
    main->addLayout(buttons);

    SendViewController* c = &m_controller;
    connect(c, &SendViewController::screenChanged, TxtSend, &QPlainTextEdit::setPlainText);
    connect(c, &SendViewController::pageLabelChanged, lblNum, &QLabel::setText);
    // The indicator's three labels are shown and hidden together, so "第 n 条" never appears in
    // part.
    connect(c, &SendViewController::indicatorVisibleChanged, this, [this](bool v) {
        Label1->setVisible(v);
        lblNum->setVisible(v);
        Label3->setVisible(v);
    });
    connect(c, &SendViewController::spinnerVisibleChanged, UpDownPage, &QWidget::setVisible);
    connect(c, &SendViewController::spinnerEnabledChanged, UpDownPage, &QWidget::setEnabled);
    // A close requested by the controller goes through close(), so closeEvent and its Form_Unload
    // run.
    connect(c, &SendViewController::closeRequested, this, &QWidget::close);
    connect(UpButton, &QToolButton::clicked, c, &SendViewController::UpClick);
    connect(DownButton, &QToolButton::clicked, c, &SendViewController::DownClick);
    connect(xpSend, &QPushButton::clicked, c, &SendViewController::xpSend_Click);
    connect(xpEnd, &QPushButton::clicked, c, &SendViewController::xpEnd_Click);

    // Called last, because every signal connection above must exist before the controller starts
    // emitting.
    m_controller.Form_Load();
}

frmSendView::~frmSendView() = default;

void frmSendView::closeEvent(QCloseEvent* event) {
    m_controller.Form_Unload();
    QDialog::closeEvent(event);
}

bool frmSendView::SendVeiwSms(QWidget* frmName, SendViewController::Deps deps) {
    // Without a caller window, the main window owns the dialog.
    QWidget* owner = frmName ? frmName : loadedMainWindow();
    frmSendView view(std::move(deps), owner);
    view.exec();
    // exec can also end through accept or reject, which do not pass through closeEvent, so the
    // controller is unloaded here before its confirmed flag is taken.
    view.m_controller.Form_Unload();
    return view.m_controller.takeConfirmed();
}

}  // namespace tavo
