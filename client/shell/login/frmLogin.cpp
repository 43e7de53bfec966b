/*
 * Builds the login dialog and keeps it in step with a LoginController that does the actual work.
 * The constructor fills any empty dependency with the running program's default, creates the
 * controller, builds the widgets and wires the controller's signals to them. From then on the
 * controller pushes status text, enabled state, field values and focus requests to the view.
 * Before a login the view copies its boxes into the controller, and a HandedOver result ends the
 * dialog as Accepted. ShowLoginWindow opens it modelessly for the first login and
 * ShowReLoginWindow modally for a re-login, and each shows it only when the controller's load
 * returns Open.
 */
#include "client/shell/login/frmLogin.h"

#include "client/shell/login/Keyring.h"
#include "client/shell/login/frmCer.h"
#include "client/shell/login/frmSafeSet.h"
#include "client/shell/mainwindow/MainWindowHost.h"
#include "client/shell/startup/mdlMain.h"
#include "client/widgets/AccessibleNames.h"
#include "platform/gui/QtPrompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tavo {
namespace {

// The security button sits on a panel whose left edge lies beyond the window's width: it
// exists but is not in the visible part of the window. It is hidden as well, so that a screen
// reader, which would find it at its place beyond the window's edge, does not show it either.
constexpr int kWindowWidth = 336;
constexpr int kHiddenPanelLeft = 424;

}  // namespace

frmLogin::frmLogin(bool isCall, QWidget* parent, LoginController::Deps deps) : QDialog(parent) {
    setObjectName(QStringLiteral("frmLogin"));
    // Each default is set only when the caller left that dependency empty, so a caller can replace
    // any one of them and keep the rest. The re-install default captures this, so the certificate
    // window opens over the login window.
    if (!deps.prompter) deps.prompter = &appPrompter();
    if (!deps.keyring) deps.keyring = &appKeyring();
    if (!deps.showReinstall) deps.showReinstall = [this] { return ShowCerWindow(this); };
    if (!deps.showMainWindow) deps.showMainWindow = [] { showMainWindow(); };
    if (!deps.initSrv) deps.initSrv = [] { initSrvMainWindow(); };
    if (!deps.endProgram) deps.endProgram = [] { EndProgram(); };
    // The controller is created before buildUi, and the widgets are built before the connections
    // below. A controller signal therefore always finds the boxes and the status label it writes
    // to.
    m_controller = std::make_unique<LoginController>(std::move(deps), isCall);

    buildUi();
    connect(m_controller.get(), &LoginController::statusChanged, this,
            [this](const QString& text) { m_pane->setText(text); });
    connect(m_controller.get(), &LoginController::controlsEnabledChanged, this, &frmLogin::setControlsEnabled);
    connect(m_controller.get(), &LoginController::fieldsChanged, this, &frmLogin::showFields);
    connect(m_controller.get(), &LoginController::focusRequested, this, [this](LoginController::Field field) {
        // Back to the box at fault, its text selected for retyping; with none at fault, back to
        // the button, so Enter tries again.
        QLineEdit* edit = field == LoginController::Field::EnterpriseId ? txtSvi
                          : field == LoginController::Field::UserName   ? txtUser
                          : field == LoginController::Field::Password   ? txtPsw
                                                                        : nullptr;
        if (!edit) {
            Login->setFocus();
            return;
        }
        edit->setFocus();
        edit->selectAll();
    });
    // Copies the controller's present values into the boxes and check boxes at once, rather than
    // waiting for a fieldsChanged signal.
    showFields();
}

frmLogin::~frmLogin() = default;

void frmLogin::buildUi() {
    setWindowTitle(QStringLiteral("Quenda－用户登录"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* body = new QWidget(this);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(36, 24, 36, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);

    auto makeEdit = [body](const QString& name) {
        auto* e = new QLineEdit(body);
        e->setObjectName(name);
        e->setFrame(true);
        e->setMinimumWidth(170);
        return e;
    };
    txtSvi = makeEdit(QStringLiteral("txtSvi"));
    // Only digits (and deletion) go into the enterprise ID.
    txtSvi->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), txtSvi));
    txtUser = makeEdit(QStringLiteral("txtUser"));
    txtPsw = makeEdit(QStringLiteral("txtPsw"));
    txtPsw->setEchoMode(QLineEdit::Password);
    txtPsw->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // '*'

    const auto addField = [body, grid](const QString& caption, QLineEdit* edit, int row) {
        auto* label = new QLabel(caption, body);
        NameByLabel(label, edit);
        grid->addWidget(label, row, 0, Qt::AlignRight);
        grid->addWidget(edit, row, 1);
    };
    addField(QStringLiteral("企 业 ID："), txtSvi, 0);
    addField(QStringLiteral("用 户 名："), txtUser, 1);
    addField(QStringLiteral("登陆密码："), txtPsw, 2);

    chkRemb = new QCheckBox(QStringLiteral("记住密码"), body);
    chkRemb->setObjectName(QStringLiteral("chkRemb"));
    chkOffLog = new QCheckBox(QStringLiteral("脱机登录"), body);
    chkOffLog->setObjectName(QStringLiteral("chkOffLog"));
    auto* checks = new QHBoxLayout;
    checks->addWidget(chkRemb);
    checks->addSpacing(16);
    checks->addWidget(chkOffLog);
    checks->addStretch();
    grid->addLayout(checks, 3, 1);

    Login = new QPushButton(QStringLiteral("登录"), body);
    Login->setObjectName(QStringLiteral("Login"));
    Login->setDefault(true);
    Login->setMinimumWidth(90);
    grid->addWidget(Login, 4, 1, Qt::AlignLeft);
    outer->addWidget(body);

    cbSM = new QStatusBar(this);
    cbSM->setObjectName(QStringLiteral("cbSM"));
    cbSM->setSizeGripEnabled(false);
    m_pane = new QLabel(cbSM);
    m_pane->setObjectName(QStringLiteral("pane0"));
    cbSM->addWidget(m_pane, 1);
    outer->addWidget(cbSM);

    xpSafe = new QPushButton(QStringLiteral("安全设置"), this);
    xpSafe->setObjectName(QStringLiteral("xpSafe"));
    xpSafe->setFocusPolicy(Qt::NoFocus);
    // The button is in no layout, so the layout neither moves it nor counts it in the window's
    // size hint.
    xpSafe->setGeometry(kHiddenPanelLeft, 24, 80, 26);
    xpSafe->hide();

    // The tab chain runs ID, user name, password, the two check boxes, then Login. xpSafe takes no
    // focus at all.
    setTabOrder(txtSvi, txtUser);
    setTabOrder(txtUser, txtPsw);
    setTabOrder(txtPsw, chkRemb);
    setTabOrder(chkRemb, chkOffLog);
    setTabOrder(chkOffLog, Login);

    // Only the three line edits are watched; eventFilter selects their text when they get the
    // focus.
    for (QLineEdit* e : {txtSvi, txtUser, txtPsw}) e->installEventFilter(this);
    connect(Login, &QPushButton::clicked, this, &frmLogin::onLoginClicked);
    connect(xpSafe, &QPushButton::clicked, this, &frmLogin::onSafeClicked);

    // The width is fixed and the height comes from the layout, so this must stay after every
    // control is added. The window is then centered on the primary screen's available area; with
    // no primary screen it is not moved.
    setFixedSize(kWindowWidth, sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    txtSvi->setFocus();
}

bool frmLogin::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // A box that gets the focus with text in it has its whole text selected.
        if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && !edit->text().isEmpty())
            QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
    }
    return QDialog::eventFilter(watched, event);
}

void frmLogin::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (!m_prepareMainWindow) return;
    // The flag is cleared before the call, so only the first paint after ShowLoginWindow set it
    // queues the work; later paints pass straight through.
    m_prepareMainWindow = false;
    // The main window's widgets are built while the user types, not after the login; this
    // only queues the work, so this first picture of the window reaches the screen first.
    prepareMainWindow();
}

void frmLogin::showFields() {
    txtSvi->setText(m_controller->enterpriseId());
    txtUser->setText(m_controller->userName());
    txtPsw->setText(m_controller->password());
    chkRemb->setChecked(m_controller->remember());
    chkOffLog->setChecked(m_controller->offline());
}

void frmLogin::takeFields() {
    // onLoginClicked calls this before login, so the controller works on what is on the screen
    // rather than on what showFields last wrote.
    m_controller->setEnterpriseId(txtSvi->text());
    m_controller->setUserName(txtUser->text());
    m_controller->setPassword(txtPsw->text());
    m_controller->setRemember(chkRemb->isChecked());
    m_controller->setOffline(chkOffLog->isChecked());
}

void frmLogin::setControlsEnabled(bool enabled) {
    // The three boxes, both check boxes and both buttons switch together. closeEvent reads the
    // controller's controlsEnabled to tell whether a login is still being processed.
    for (QWidget* w : {static_cast<QWidget*>(txtSvi), static_cast<QWidget*>(txtUser), static_cast<QWidget*>(txtPsw),
                       static_cast<QWidget*>(chkRemb), static_cast<QWidget*>(chkOffLog), static_cast<QWidget*>(Login),
                       static_cast<QWidget*>(xpSafe)})
        w->setEnabled(enabled);
}

LoginController::LoadResult frmLogin::loadWindow() {
    return m_controller->load();
}

void frmLogin::onLoginClicked() {
    takeFields();
    // Only HandedOver ends the dialog; any other result leaves it open for another try.
    // m_handedOver is set before done, so closeEvent, if it runs, neither blocks the close nor
    // reports it to the controller as the user's.
    if (m_controller->login() == LoginController::LoginResult::HandedOver) {
        m_handedOver = true;
        QDialog::done(QDialog::Accepted);
    }
}

void frmLogin::onSafeClicked() {
    // The settings window is modal, so afterSecuritySettings runs only after it has closed.
    ShowSafeSetWindow(this);
    m_controller->afterSecuritySettings();
}

bool frmLogin::otherWindowLoaded() const {
    // Counts the main window once it is loaded. Otherwise it counts any other visible top-level
    // window, and the dialog itself is excluded.
    if (loadedMainWindow()) return true;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isWindow() && w->isVisible()) return true;
    return false;
}

void frmLogin::reject() {
    // Esc: the same as the close box.
    close();
}

void frmLogin::closeEvent(QCloseEvent* event) {
    // While a login is being processed the window stays: its work still needs it.
    if (!m_handedOver && !m_controller->controlsEnabled()) {
        event->ignore();
        return;
    }
    // A close without a hand-over is reported to the controller, along with whether no other
    // window is open. For example, the first login closed before the main window loaded passes
    // true. The dialog ends Accepted only after a hand-over, which is what ShowReLoginWindow
    // tests.
    if (!m_handedOver) m_controller->closeByUser(!otherWindowLoaded());
    event->accept();
    QDialog::done(m_handedOver ? QDialog::Accepted : QDialog::Rejected);
}

frmLogin* ShowLoginWindow() {
    auto* window = new frmLogin(false);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // For any result but Open the window is deleted at once and never shown. Otherwise
    // WA_DeleteOnClose frees it when it is closed, so the returned pointer lives only until then.
    if (window->loadWindow() != LoginController::LoadResult::Open) {
        delete window;
        return nullptr;
    }
    // This is set before show so that the first paintEvent finds it. The flag is private and
    // reachable here because this function is a friend.
    window->m_prepareMainWindow = true;
    window->show();
    return window;
}

bool ShowReLoginWindow(QWidget* owner) {
    // The window is built with isCall true and the default dependencies, and it lives on the
    // stack. exec blocks until the dialog ends, and the result is Accepted only through a
    // hand-over.
    frmLogin window(true, owner);
    if (window.loadWindow() != LoginController::LoadResult::Open) return false;
    return window.exec() == QDialog::Accepted;
}

}  // namespace tavo
