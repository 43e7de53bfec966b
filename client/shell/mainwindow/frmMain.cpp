/*
 * Builds the main window and wires it to a MainController that holds the program's logic. The
 * window shows what the controller signals: status texts, the current page, the task item, dialogs
 * and closing. User actions from the command bars, the task panel and F1 all go back through
 * WorkScope::runCommand. The frame's children are placed by hand: pixel sizes are turned into
 * twips, LayoutFrame computes the rectangles, and the results are turned back into pixels.
 * Minimising can hide the window in the tray, while a QEventLoopLocker keeps the program running
 * until it is restored or closed.
 */
#include "client/shell/mainwindow/frmMain.h"

#include "client/common/Session.h"
#include "client/common/WorkScope.h"
#include "client/shell/mainwindow/CommandBars.h"
#include "client/shell/mainwindow/CommandBarsModel.h"
#include "client/shell/mainwindow/TaskPanel.h"
#include "client/shell/mainwindow/frmAbout.h"
#include "client/shell/mainwindow/frmVote.h"
#include "client/widgets/AccessibleNames.h"
#include "client/widgets/ListModels.h"
#include "client/widgets/ListModelsView.h"
#include "client/widgets/SetupListColumns.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoopLocker>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace tavo {

namespace {

// The window's colours as designed.
const QColor kWindowColour(0xC3, 0xE3, 0xFA);

// Pages and tabs with no content of their own show only their caption, centred in grey. The page
// is returned without a parent and is owned by whatever it is added to.
QWidget* placeholder(const QString& caption) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(caption, page);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("QLabel { color: #7a8ca5; font-size: 14pt; }"));
    layout->addWidget(label);
    return page;
}

// Wraps content in a page with zero margins; adding it to the layout reparents the content to that
// page.
QWidget* holder(QWidget* content) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return page;
}

// A function-local static, built on first use, shared by SetMainWindowSetup and mainWindowSetup.
MainWindowSetup& setupSlot() {
    static MainWindowSetup setup;
    return setup;
}

}  // namespace

// Replaces the whole setup; nothing from the previous one is kept.
void SetMainWindowSetup(MainWindowSetup setup) {
    setupSlot() = std::move(setup);
}
const MainWindowSetup& mainWindowSetup() {
    return setupSlot();
}

// Integer division turns the design size from twips into pixels. For example, at 15 twips per
// pixel this gives 792 x 532.
QSize frmMain::designSize() {
    return {11880 / kTwipsPerPixel, 7980 / kTwipsPerPixel};
}

// The prompter and the program folder are read from env before env is moved into the controller.
// The controller must exist before buildFrame, whose connections target it. Its hooks point at
// this window's m_hooks.
frmMain::frmMain(MainEnvironment env, QWidget* parent) : QMainWindow(parent), m_prompter(env.prompter) {
    const QString programFolder = env.programFolder;
    env.hooks = &m_hooks;
    m_controller = new MainController(std::move(env), this);
    RegisterMainWindow(this);
    buildFrame();
    buildPages();
    buildStatusBar();
    connectController();

    // The local page loads only when a folder was given and the file exists. Only then does the
    // strip take focus, undoing the NoFocus set in buildFrame.
    if (!programFolder.isEmpty()) {
        const QString page = QDir(programFolder).filePath(QStringLiteral("QQ_Pages.htm"));
        if (QFileInfo(page).isFile()) {
            m_webPage->setSource(QUrl::fromLocalFile(page));
            m_webPage->setFocusPolicy(Qt::StrongFocus);
        }
    }
}

frmMain::~frmMain() = default;

void frmMain::buildFrame() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Orlo-Quenda"));
    setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    QFont f = font();
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK SC")});
    f.setPointSize(9);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kWindowColour);
    setPalette(pal);
    // Without auto-fill, the palette's Window colour would not paint the background.
    setAutoFillBackground(true);
    resize(designSize());
    // Centres on the primary screen's available area; if there is no primary screen, the window
    // keeps its position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }

    // The read-only notice box is fixed at 320 x 52 and handed to CommandBars.
    m_notice = new QPlainTextEdit(this);
    m_notice->setObjectName(QStringLiteral("tPublic"));
    m_notice->setAccessibleName(QStringLiteral("公告"));
    m_notice->setReadOnly(true);
    m_notice->setFrameShape(QFrame::NoFrame);
    m_notice->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_notice->setPlainText(QStringLiteral("Orlo公告：暂无公告\n"));
    m_notice->setFixedSize(320, 52);

    m_bars = new CommandBars(this, m_notice);
    // The user's commands never run inside the turn of a view (a directory read holds no
    // window so that the tree can stop it): such a command stops it and runs once it has
    // unwound, so the windows it opens find the store free.
    connect(m_bars, &CommandBars::executed, m_controller, [c = m_controller](const QString& caption, int id) {
        WorkScope::runCommand(c, [c, caption, id] { c->execute(caption, id); });
    });

    m_frameArea = new QWidget(this);
    m_frameArea->setObjectName(QStringLiteral("FrameArea"));
    // The frame area has no layout. This filter lets each resize of it reach layoutFrame, which
    // places the three children below.
    m_frameArea->installEventFilter(this);
    setCentralWidget(m_frameArea);
    m_taskPanel = new TaskPanel(m_frameArea);
    m_webPage = new QTextBrowser(m_frameArea);
    m_webPage->setObjectName(QStringLiteral("WbrQQ_Page"));
    m_webPage->setOpenExternalLinks(true);
    // Without its page the strip is empty: it takes no Tab then, as there is nothing to read.
    m_webPage->setAccessibleName(QStringLiteral("本地网页"));
    m_webPage->setFocusPolicy(Qt::NoFocus);
    m_pages = new QStackedWidget(m_frameArea);
    m_pages->setObjectName(QStringLiteral("ctSM"));
    // A task item click goes through runCommand in the same way as a command from the bars.
    connect(m_taskPanel, &TaskPanel::itemClicked, m_controller,
            [c = m_controller](int item) { WorkScope::runCommand(c, [c, item] { c->taskItemClick(item); }); });

    // The help file is the program's: F1 opens it, as the help command does.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, m_controller,
            [c = m_controller] { WorkScope::runCommand(c, [c] { c->runHandler(QStringLiteral("mnuCt")); }); });

    // The tray icon uses the window's icon and title. It stays hidden until changeEvent sends the
    // window to the tray.
    m_tray = new QSystemTrayIcon(windowIcon(), this);
    m_tray->setToolTip(windowTitle());
    // Any kind of activation (click, double click or other) brings the window back.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this] { RestoreFromTray(); });
}

void frmMain::buildPages() {
    // Makes one model and one view for each record list definition, both keyed by its list name.
    // The models belong to the window. The views belong to whichever page or tab receives them.
    for (const RecordListColumns& def : RecordListColumnDefs()) {
        auto* model = new ListModel(this);
        auto* view = new ListView;
        view->setObjectName(def.list);
        view->setAccessibleName(RecordListName(def.list));
        view->setListModel(model);
        m_listModels.insert(def.list, model);
        m_listViews.insert(def.list, view);
    }
    // An unknown name gives a null model from value().
    SetupListColumns([this](const QString& name) { return m_listModels.value(name); });

    m_recordTabs = new QTabWidget;
    m_recordTabs->setObjectName(QStringLiteral("CbRecordSMS"));
    auto* batches = new QSplitter(Qt::Vertical);
    // The first records tab stacks lvwMain over lvwSub in a vertical splitter.
    batches->addWidget(m_listViews.value(QStringLiteral("lvwMain")));
    batches->addWidget(m_listViews.value(QStringLiteral("lvwSub")));
    m_recordTabs->addTab(batches, MainController::recordTabCaption(0));
    m_recordTabs->addTab(placeholder(MainController::recordTabCaption(1)), MainController::recordTabCaption(1));
    m_recordTabs->addTab(holder(m_listViews.value(QStringLiteral("lvwTSendLst"))), MainController::recordTabCaption(2));
    m_recordTabs->addTab(holder(m_listViews.value(QStringLiteral("lvwSendLst"))), MainController::recordTabCaption(3));
    m_recordTabs->addTab(holder(m_listViews.value(QStringLiteral("lvwQef"))), MainController::recordTabCaption(4));
    m_recordTabs->addTab(placeholder(MainController::recordTabCaption(5)), MainController::recordTabCaption(5));
    // The report tab starts hidden; reportTabVisibleChanged shows it or hides it again later.
    m_recordTabs->setTabVisible(MainController::kReportTab, false);
    NameByCurrentTab(m_recordTabs);
    connect(m_recordTabs, &QTabWidget::currentChanged, m_controller, &MainController::recordTabChanged);

    // Pages are added in order 0 to kPageCount - 1, so a stack index equals a controller page
    // number. This is what lets pageSelected set the index directly.
    for (int i = 0; i < MainController::kPageCount; ++i) {
        QWidget* page = nullptr;
        if (i == MainController::kRecordsPage) {
            page = holder(m_recordTabs);
        } else if (i == MainController::kReminderPage) {
            page = holder(m_listViews.value(QStringLiteral("lvwPlan")));
        } else if (i == 10 || i == 11) {
            auto* browser = new QTextBrowser;
            browser->setAccessibleName(MainController::pageCaption(i));
            page = holder(browser);
        } else {
            page = placeholder(MainController::pageCaption(i));
        }
        page->setObjectName(QStringLiteral("ctSM_page%1").arg(i));
        m_pages->addWidget(page);
    }
}

void frmMain::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(true);
    // Pane 0 holds the state text at a fixed 55 px. Pane 1 is framed with an 80 px minimum and is
    // not connected here. Pane 2 shows the security text and takes the spare width.
    for (int i = 0; i < 3; ++i) {
        m_panes[i] = new QLabel(bar);
        m_panes[i]->setObjectName(QStringLiteral("StatusPane%1").arg(i));
    }
    m_panes[0]->setFixedWidth(55);
    m_panes[0]->setFrameShape(QFrame::NoFrame);
    m_panes[1]->setFrameShape(QFrame::StyledPanel);
    m_panes[1]->setMinimumWidth(80);
    m_panes[2]->setFrameShape(QFrame::StyledPanel);
    bar->addWidget(m_panes[0]);
    bar->addWidget(m_panes[1]);
    bar->addWidget(m_panes[2], 1);
}

void frmMain::connectController() {
    MainController* c = m_controller;
    connect(c, &MainController::stateTextChanged, m_panes[0], &QLabel::setText);
    connect(c, &MainController::securityTextChanged, m_panes[2], &QLabel::setText);
    connect(c, &MainController::accountCommandsEnabledChanged, m_bars, &CommandBars::setAccountCommandsEnabled);
    connect(c, &MainController::reportTabVisibleChanged, this,
            [this](bool visible) { m_recordTabs->setTabVisible(MainController::kReportTab, visible); });
    connect(c, &MainController::pageSelected, m_pages, &QStackedWidget::setCurrentIndex);
    connect(c, &MainController::taskItemSelected, m_taskPanel, &TaskPanel::setCurrentItem);
    connect(c, &MainController::windowEnabledChanged, this, &QWidget::setEnabled);
    connect(c, &MainController::dialogRequested, this, &frmMain::openDialog);
    connect(c, &MainController::helpRequested, this,
            [](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); });
    // The flag is set before close(), so closedByUser reports false and the controller does not
    // ask the user.
    connect(c, &MainController::unloadRequested, this, [this] {
        m_closingByCode = true;
        close();
    });
}

void frmMain::load() {
    m_controller->load();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    // The event is always passed on; the filter only adds the relayout.
    if (watched == m_frameArea && event->type() == QEvent::Resize) layoutFrame();
    return QMainWindow::eventFilter(watched, event);
}

// With 15 twips per pixel, a frame area 800 px wide becomes 12000 twips. Each rectangle is divided
// back to pixels, and a widget whose rectangle is empty keeps its old geometry.
void frmMain::layoutFrame() {
    const int tw = kTwipsPerPixel;
    const FrameLayout l =
        LayoutFrame(0, 0, m_frameArea->width() * tw, m_frameArea->height() * tw, m_taskPanel->height() * tw);
    const auto place = [tw](QWidget* w, const std::optional<TwipRect>& r) {
        if (r) w->setGeometry(r->left / tw, r->top / tw, r->width / tw, r->height / tw);
    };
    place(m_taskPanel, l.taskPanel);
    place(m_webPage, l.webPage);
    place(m_pages, l.pages);
}

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // m_sizedToPages makes the growing below run only on the first show.
    if (m_sizedToPages) return;
    m_sizedToPages = true;
    // The design size was drawn for narrower fonts and flatter controls than this platform's:
    // when a page needs more room than the frame gives it, start that much larger instead of
    // squeezing its controls. The frame's proportions still come from its layout.
    layoutFrame();
    const QSize need = m_pages->minimumSizeHint();
    const int dw = std::max(0, need.width() - m_pages->width());
    const int dh = std::max(0, need.height() - m_pages->height());
    // If the pages need 700 x 450 and have 640 x 460, then dw is 60 and dh is 0. The window grows
    // 60 px wider and is centred again.
    if (dw == 0 && dh == 0) return;
    resize(width() + dw, height() + dh);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

// A null page or an out-of-range index does nothing. The new page is inserted before the old one,
// the old one is removed and deleted later, and if the old page was current the new one becomes
// current.
void frmMain::setPageWidget(int index, QWidget* page) {
    if (!page || index < 0 || index >= m_pages->count()) return;
    QWidget* old = m_pages->widget(index);
    const bool current = m_pages->currentIndex() == index;
    m_pages->insertWidget(index, page);
    m_pages->removeWidget(old);
    old->deleteLater();
    if (current) m_pages->setCurrentIndex(index);
}

QWidget* frmMain::pageWidget(int index) const {
    return m_pages->widget(index);
}
int frmMain::currentPage() const {
    return m_pages->currentIndex();
}

void frmMain::setRecordTabWidget(int tab, QWidget* content) {
    if (!content || tab < 0 || tab >= m_recordTabs->count()) return;
    // Replacing a tab must not look like the user choosing another one.
    const QSignalBlocker block(m_recordTabs);
    // Position, visibility, caption and current tab all survive the swap.
    const int current = m_recordTabs->currentIndex();
    const bool visible = m_recordTabs->isTabVisible(tab);
    const QString caption = m_recordTabs->tabText(tab);
    QWidget* old = m_recordTabs->widget(tab);
    m_recordTabs->removeTab(tab);
    m_recordTabs->insertTab(tab, content, caption);
    m_recordTabs->setTabVisible(tab, visible);
    m_recordTabs->setCurrentIndex(current);
    // Lists that the old content held stay with the window.
    for (ListView* v : std::as_const(m_listViews)) {
        // Record list views inside the old content move to the window and are hidden. Without
        // this, deleteLater would destroy them, and m_listViews would hold dangling pointers.
        if (old->isAncestorOf(v)) {
            v->setParent(this);
            v->hide();
        }
    }
    old->deleteLater();
}

ListModel* frmMain::listModel(const QString& name) const {
    return m_listModels.value(name);
}
ListView* frmMain::listView(const QString& name) const {
    return m_listViews.value(name);
}
QMenu* frmMain::contextMenu(int id) const {
    return m_bars->contextMenu(id);
}
QAction* frmMain::contextMenuItem(int menuId, int position) const {
    return m_bars->contextMenuItem(menuId, position);
}
void frmMain::showContextMenu(int id, const QPoint& globalPos, QWidget* over) const {
    m_bars->showContextMenu(id, globalPos, over);
}

QString frmMain::statusPaneText(int pane) const {
    // Any pane number outside 0 to 2 gives an empty string.
    return pane >= 0 && pane < 3 ? m_panes[pane]->text() : QString();
}

// Each dialog runs modally on the stack and is gone when exec returns. Any other name is ignored.
void frmMain::openDialog(const QString& name) {
    if (name == QLatin1String("frmAbout")) {
        frmAbout dialog(this, m_prompter);
        dialog.exec();
    } else if (name == QLatin1String("frmVote")) {
        frmVote dialog(this, nullptr, m_voteDeps);
        dialog.exec();
    }
}

bool frmMain::trayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool frmMain::closedByUser(const QCloseEvent* event) const {
    // True only for a close from the window system that unloadRequested did not start.
    return event->spontaneous() && !m_closingByCode;
}

void frmMain::closeEvent(QCloseEvent* event) {
    // The close box or the window manager asks the user; a close by code does not.
    if (!m_controller->queryClose(closedByUser(event))) {
        event->ignore();
        return;
    }
    hide();
    removeTrayIcon();
    event->accept();
    m_controller->unloaded();
}

void frmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    if (windowState() & Qt::WindowMinimized) {
        // Into the tray wherever there is one, whatever is open: a window that waits is modal to
        // this window, never to the tray icon, so the icon's click always brings it back.
        if (m_controller->minimiseToTray(trayAvailable())) {
            // A single locker is kept while in the tray, so hiding the last window does not end
            // the event loop.
            if (!m_inTray) m_inTray = std::make_unique<QEventLoopLocker>();
            m_tray->show();
            // The hide is deferred to the event loop. It is skipped if the window is no longer
            // minimised by then.
            QTimer::singleShot(0, this, [this] {
                if (windowState() & Qt::WindowMinimized) hide();
            });
        }
    } else {
        // Records whether the window was maximised, for RestoreFromTray.
        m_restoreState = windowState() & Qt::WindowMaximized;
    }
}

void frmMain::RestoreFromTray() {
    // Always: a reminder or a box open on the window came into the tray with it, and comes back
    // above it, still holding it (StackOver), so it is answered first.
    if (m_restoreState & Qt::WindowMaximized) {
        showMaximized();
    } else {
        showNormal();
    }
    raise();
    activateWindow();
    // Only once the window shows again may the tray's hold on the program go.
    removeTrayIcon();
}

void frmMain::removeTrayIcon() {
    // Outside the tray this hides an already hidden icon and resets an empty pointer.
    if (m_tray) m_tray->hide();
    m_inTray.reset();
}

void frmMain::SwapImage(QLabel* target, const QLabel* source) {
    // The previous target loses its picture before the new one is set. A null target leaves no
    // image remembered.
    if (m_image) m_image->setPixmap(QPixmap());
    if (target) target->setPixmap(source ? source->pixmap() : QPixmap());
    m_image = target;
    // Shown at once, before the work that follows it, without letting anything else run.
    if (target) target->repaint();
}

void frmMain::ClearImage() {
    // The label stays remembered as m_image; only its picture is cleared.
    if (m_image && !m_image->pixmap().isNull()) m_image->setPixmap(QPixmap());
}

}  // namespace tavo
