#pragma once

// The client's main window: the command bars, the task panel with the local web page below
// it, the page control `ctSM` (pages change by code only) with the record tabs
// `CbRecordSMS` on page 4, the status bar and the tray icon. It is a thin view over
// MainController, which holds the logic.
//
// The pages of other folders are put in by the program: setPageWidget() replaces a page's
// placeholder, setRecordTabWidget() a record tab's content, and hooks() takes the calls the
// window makes into them. The six record lists with their columns are made here;
// listModel()/listView() hand them out to the pages that fill them.

#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/PageHooks.h"
#include "client/shell/mainwindow/frmVote.h"

#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QMenu;
class QAction;
class QPlainTextEdit;
class QStackedWidget;
class QSystemTrayIcon;
class QTabWidget;
class QTextBrowser;
class QEventLoopLocker;

namespace tavo {

class CommandBars;
class ListModel;
class ListView;
class TaskPanel;

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // env.hooks is ignored: the window owns its hooks (see hooks()).
    explicit frmMain(MainEnvironment env, QWidget* parent = nullptr);
    ~frmMain() override;

    // Runs the window's load (after the program has put its pages and hooks in).
    void load();
    // After a re-login.
    void InitSrv() { m_controller->InitSrv(); }

    PageHooks& hooks() { return m_hooks; }
    // What the usage-tips window is built with (the catalog puts in its tree loader).
    frmVote::Deps& voteDeps() { return m_voteDeps; }
    MainController& controller() { return *m_controller; }
    CommandBars& commandBars() { return *m_bars; }

    // ---- Pages --------------------------------------------------------------------------------------
    // Puts a widget in place of page `index` of `ctSM` (0-12); the window takes it over.
    void setPageWidget(int index, QWidget* page);
    QWidget* pageWidget(int index) const;
    int currentPage() const;
    // Puts a widget in place of a records tab's content (0-5); the window takes it over.
    void setRecordTabWidget(int tab, QWidget* content);
    QTabWidget* recordTabs() const { return m_recordTabs; }

    // The record lists by name (lvwMain, lvwSub, lvwQef, lvwSendLst, lvwTSendLst, lvwPlan).
    ListModel* listModel(const QString& name) const;
    ListView* listView(const QString& name) const;

    // The public notice box `tPublic` on the second tool bar.
    QPlainTextEdit* publicNotice() const { return m_notice; }
    // Context menus by id, their items by position (1 = first), and showing them.
    QMenu* contextMenu(int id) const;
    QAction* contextMenuItem(int menuId, int position) const;
    void showContextMenu(int id, const QPoint& globalPos, QWidget* over) const;

    // What the status bar panes show (0: session state, 1: empty, 2: security mode).
    QString statusPaneText(int pane) const;
    TaskPanel* taskPanel() const { return m_taskPanel; }

    // The tray icon (shown only while the window sits in the tray).
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    void removeTrayIcon();
    // Brings the window back from the tray, with the boxes and the reminder pop-up open on it.
    void RestoreFromTray();
    void SysTrayMouseEventHandler() { RestoreFromTray(); }

    // Routines no command reaches. SwapImage clears the picture of the image label the window
    // remembers, shows source's picture in target and remembers target; ClearImage clears
    // the remembered label's picture when it holds one.
    void SwapImage(QLabel* target, const QLabel* source);
    void ClearImage();
    QLabel* rememberedImage() const { return m_image; }

    // The window's design size in pixels (11880 x 7980 twips).
    static QSize designSize();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Whether a close comes from the user (the close box, the window manager) rather than
    // from code: only the window system's own close events do.
    virtual bool closedByUser(const QCloseEvent* event) const;
    // Whether the desktop has a system tray to minimise into.
    virtual bool trayAvailable() const;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildFrame();
    void buildPages();
    void buildStatusBar();
    void connectController();
    void layoutFrame();
    void openDialog(const QString& name);
    bool eventFilter(QObject* watched, QEvent* event) override;

    PageHooks m_hooks;
    frmVote::Deps m_voteDeps;
    MainController* m_controller = nullptr;
    CommandBars* m_bars = nullptr;
    QPlainTextEdit* m_notice = nullptr;
    QWidget* m_frameArea = nullptr;
    TaskPanel* m_taskPanel = nullptr;
    QTextBrowser* m_webPage = nullptr;
    QStackedWidget* m_pages = nullptr;
    bool m_sizedToPages = false;
    QTabWidget* m_recordTabs = nullptr;
    QLabel* m_panes[3] = {nullptr, nullptr, nullptr};
    QSystemTrayIcon* m_tray = nullptr;
    QHash<QString, ListModel*> m_listModels;
    QHash<QString, ListView*> m_listViews;
    Qt::WindowStates m_restoreState = Qt::WindowNoState;
    // Held while the window sits in the tray, so closing some other window then does not
    // count as closing the program's last window.
    std::unique_ptr<QEventLoopLocker> m_inTray;
    bool m_closingByCode = false;
    IPrompter* m_prompter = nullptr;
    QPointer<QLabel> m_image;
};

// The process has one main window: each frmMain makes itself the one that start-up, login
// and shutdown reach (MainWindowHost.h).
void RegisterMainWindow(frmMain* window);

// The program's part in building the main window: called once, after the window is made and
// before its load, to put in the pages and fill the hooks (client/app sets it).
using MainWindowSetup = std::function<void(frmMain& window)>;
void SetMainWindowSetup(MainWindowSetup setup);
const MainWindowSetup& mainWindowSetup();

}  // namespace tavo
