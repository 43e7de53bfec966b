#include "platform/gui/WindowPlacement.h"

#include <QList>

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace tavo {

namespace {

bool shown(const QWidget* w) {
    return w && w->isVisible() && !w->isMinimized();
}

// Whether window is a window of main: main is among its parents, or (made without one) it
// stands on main in the window system.
bool ofMainWindow(const QWidget* window, const QWidget* main) {
    for (const QWidget* w = window->parentWidget(); w; w = w->parentWidget())
        if (w == main) return true;
    const QWindow* handle = window->windowHandle();
    return !window->parentWidget() && handle && main->windowHandle() &&
           handle->transientParent() == main->windowHandle();
}

}  // namespace

QWidget* boxOwner(QWidget* preferred) {
    if (preferred && shown(preferred->window())) return preferred->window();
    if (QWidget* active = QApplication::activeWindow(); shown(active)) return active;
    if (QWidget* modal = QApplication::activeModalWidget(); shown(modal)) return modal;
    return nullptr;
}

QRect placementArea(const QWidget* owner) {
    const QWidget* window = owner ? owner->window() : nullptr;
    if (shown(window)) return window->frameGeometry();
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

namespace {

// The frame a window will have, and where its inside lies within that frame. Where the platform
// knows the frame already (a window framed by now, or a platform that draws no frame of its
// own), a move places that frame. Before the window manager has framed a new window, the
// platform knows none and a move places the window's inside: the frame is then taken as thick
// as the owner's and its top and left edges are added to the move (a window without decoration
// has no frame).
struct Frame {
    QSize size;
    QPoint inside;
};

Frame expectedFrame(QWidget* window, const QWidget* owner) {
    window->winId();  // the platform window, which says what it knows of the frame
    const QMargins known = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    Frame frame{window->size().grownBy(known), {}};
    if (known.isNull() && !window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        if (const QWidget* o = owner ? owner->window() : nullptr; shown(o)) {
            frame.size += o->frameGeometry().size() - o->geometry().size();
            frame.inside = o->geometry().topLeft() - o->frameGeometry().topLeft();
        }
    }
    return frame;
}

// Moves window so that its frame's top left corner is at topLeft, kept on the screen that
// holds `on`.
void moveFrameTo(QWidget* window, const Frame& frame, QPoint topLeft, const QPoint& on) {
    QScreen* screen = QGuiApplication::screenAt(on);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect desk = screen->availableGeometry();
        topLeft.setX(
            std::clamp(topLeft.x(), desk.left(), std::max(desk.left(), desk.right() + 1 - frame.size.width())));
        topLeft.setY(
            std::clamp(topLeft.y(), desk.top(), std::max(desk.top(), desk.bottom() + 1 - frame.size.height())));
    }
    // move() also marks the position as set by the program.
    window->move(topLeft + frame.inside);
}

}  // namespace

void centreOver(QWidget* window, const QWidget* owner) {
    if (!window) return;
    const QRect area = placementArea(owner);
    if (area.isEmpty()) return;
    const Frame frame = expectedFrame(window, owner);
    moveFrameTo(window, frame,
                QPoint(area.x() + (area.width() - frame.size.width()) / 2,
                       area.y() + (area.height() - frame.size.height()) / 2),
                area.center());
}

// ---- Stacking -------------------------------------------------------------------------------

QWidget* ProgramMainWindow() {
    QWidget* hidden = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QMainWindow*>(w) || w->parentWidget()) continue;
        if (w->isVisible()) return w;
        if (!hidden) hidden = w;
    }
    return hidden;
}

bool MainWindowInUse() {
    const QWidget* main = ProgramMainWindow();
    // Shown (or hidden) by the program: a window made and never shown has no such mark.
    return main && main->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

namespace {

// Set on a window while it is hidden and shown again to tell the window system of its new
// place in the stack: the windows stacked on it stay where they are.
const char* const kRestacking = "tavoRestacking";

bool isBox(StackKind kind) {
    return kind != StackKind::Dialog;
}

class StackKeeper;

// Every window stacked now, and the count of those ever stacked: the order they were opened in.
QList<StackKeeper*> gKeepers;
quint64 gOpened = 0;
bool gRestackDue = false;
bool gBringBackDue = false;

void bringBackSoon();

// Keeps a window stacked over its base: a child object of the window, so it goes with it.
class StackKeeper final : public QObject {
public:
    StackKeeper(QWidget* window, QList<QPointer<QWidget>> chain, StackKind kind)
        : QObject(window), m_window(window), m_chain(std::move(chain)), m_kind(kind), m_opened(++gOpened) {
        setObjectName(QStringLiteral("tavoStackKeeper"));
        window->installEventFilter(this);
        watchBase();
        gKeepers << this;
    }
    ~StackKeeper() override { gKeepers.removeOne(this); }

    static StackKeeper* of(const QWidget* window) {
        return window ? window->findChild<StackKeeper*>(QStringLiteral("tavoStackKeeper"), Qt::FindDirectChildrenOnly)
                      : nullptr;
    }

    QWidget* base() const { return m_chain.isEmpty() ? nullptr : m_chain.first().data(); }
    StackKind kind() const { return m_kind; }
    // The windows beneath this one, nearest first: its base, then what the base stands on.
    const QList<QPointer<QWidget>>& chain() const { return m_chain; }
    // Open: shown by the program and not yet closed, whether or not the window system shows it
    // now (its owner hidden in the tray, or minimised with it).
    bool isOpen() const { return m_shows > 0 && !m_window->isHidden(); }
    bool standsOn(const QWidget* w) const {
        return std::any_of(m_chain.begin(), m_chain.end(), [w](const QPointer<QWidget>& c) { return c == w; });
    }

    void place() {
        if (m_shows > 1) return;  // placed once; shown again only to restack
        QWidget* lower = base();
        const StackKeeper* under = of(lower);
        if (isBox(m_kind) && under && isBox(under->kind()) && shown(lower)) {
            // Down and right of the box beneath by the height of a title bar, so that its title
            // and left edge stay in sight.
            const QRect beneath = lower->frameGeometry();
            const int step = std::max(lower->geometry().top() - beneath.top(),
                                      m_window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, m_window));
            moveFrameTo(m_window, expectedFrame(m_window, lower), beneath.topLeft() + QPoint(step, step),
                        beneath.center());
        } else {
            centreOver(m_window, lower);
        }
    }

    // The windows that moved onto what is now beneath them, and every window stacked above
    // them, tell the window system their place again, in the order they were opened: each is
    // shown after the window it stands on was last shown (which may have had a new native
    // window made for it then), and the newest stays the program's newest modal window.
    static void restackDue() {
        gRestackDue = false;
        QList<QPointer<StackKeeper>> due;
        for (StackKeeper* k : gKeepers)
            if (k->m_moved) due << k;
        for (StackKeeper* k : gKeepers) {
            if (k->m_moved) continue;
            for (qsizetype i = 0; i < due.size(); ++i) {
                if (due[i] && k->standsOn(due[i]->m_window)) {
                    due << k;
                    break;
                }
            }
        }
        std::sort(due.begin(), due.end(), [](const QPointer<StackKeeper>& a, const QPointer<StackKeeper>& b) {
            return a->m_opened < b->m_opened;
        });
        for (const QPointer<StackKeeper>& k : due)
            if (k) k->restack();
        // The one answered first takes the input, whichever window the window system chose
        // when the window beneath went.
        if (due.isEmpty()) return;
        QWidget* front = QApplication::activeModalWidget();
        if (front && front->isVisible() && of(front) && QApplication::activeWindow() != front) front->activateWindow();
    }

    // The main window came back (shown, restored, activated): every window still open on it is
    // shown again above it, none minimised (a window manager may minimise a box with its owner,
    // or on its own despite the box's frame), in the order they were opened, and the one that
    // is answered first takes the input.
    static void bringBack() {
        gBringBackDue = false;
        QWidget* main = ProgramMainWindow();
        if (!main || !shown(main)) return;
        QList<QPointer<StackKeeper>> open;
        for (StackKeeper* k : gKeepers)
            if (k->isOpen() && k->standsOn(main)) open << k;
        // The dialogs that wait on the main window without being stacked by StackOver (the
        // batch window, the re-login window, a command's dialog) come back with it too.
        QList<QPointer<QWidget>> waiting;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != main && !w->isHidden() && w->windowModality() != Qt::NonModal && !of(w) && ofMainWindow(w, main))
                waiting << w;
        if (open.isEmpty() && waiting.isEmpty()) return;
        for (const QPointer<QWidget>& w : waiting) {
            if (!w) continue;
            if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            w->raise();
        }
        for (const QPointer<StackKeeper>& k : open)
            if (k && k->m_window->isMinimized())
                k->m_window->setWindowState(k->m_window->windowState() & ~Qt::WindowMinimized);
        // Those that still owe the window system their new place in the stack take it now.
        if (std::any_of(open.begin(), open.end(), [](const QPointer<StackKeeper>& k) { return k && k->m_moved; }))
            restackDue();
        for (const QPointer<StackKeeper>& k : open) {
            if (!k || !k->isOpen()) continue;
            k->stackOnBase();
            k->m_window->raise();
        }
        QWidget* front = QApplication::activeModalWidget();
        if ((!front || !front->isVisible()) && !open.isEmpty()) front = open.last() ? open.last()->m_window : nullptr;
        if (front && front->isVisible()) {
            front->raise();
            front->activateWindow();
        }
    }

    // Watches the program's main window for its coming back, once per main window.
    static void watchMain(QWidget* main);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Show) {
            // Before the window is mapped: the window system sees the window it stands on.
            if (++m_shows == 1) place();
            stackOnBase();
        } else if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous() &&
                   !m_window->property(kRestacking).toBool()) {
            // A window that waits went: an open box beneath it that still owes the window
            // system its new place can take it now without coming before a newer one.
            if (m_kind != StackKind::OpenBox) restackSoon();
        } else if (watched != m_window && event->type() == QEvent::Hide && !event->spontaneous() &&
                   !watched->property(kRestacking).toBool()) {
            baseGone();
        }
        return false;
    }

private:
    void watchBase() {
        QWidget* b = base();
        if (!b) return;
        b->installEventFilter(this);
        connect(b, &QObject::destroyed, this, [this] { baseGone(); });
    }

    void stackOnBase() {
        QWindow* handle = m_window->windowHandle();
        QWidget* b = base();
        if (handle && b && b->window()->windowHandle()) handle->setTransientParent(b->window()->windowHandle());
    }

    // The base went: the window moves onto the nearest window beneath that is still shown. When
    // none is (the main window hidden in the tray, or every window hidden, as at a quit), it
    // moves onto the main window all the same, and comes back with it.
    void baseGone() {
        qsizetype next = 1;
        while (next < m_chain.size() && !(m_chain[next] && m_chain[next]->isVisible())) ++next;
        if (next >= m_chain.size()) {
            next = 1;
            QWidget* main = ProgramMainWindow();
            while (next < m_chain.size() && !(main && m_chain[next] == main)) ++next;
            if (next >= m_chain.size()) return;
        }
        if (QWidget* b = base()) {
            b->removeEventFilter(this);
            disconnect(b, &QObject::destroyed, this, nullptr);
        }
        m_chain.remove(0, next);
        watchBase();
        stackOnBase();
        // The window system learns of a new place in the stack when the window is shown: it is
        // hidden and shown again where it is, once the window that went has gone.
        m_moved = true;
        restackSoon();
    }

    static void restackSoon() {
        if (gRestackDue || !std::any_of(gKeepers.begin(), gKeepers.end(), [](StackKeeper* k) { return k->m_moved; }))
            return;
        gRestackDue = true;
        QTimer::singleShot(0, qApp, &StackKeeper::restackDue);
    }

    // Whether a window that waits in a loop of its own, opened after this one, is still open:
    // it cannot be shown again, so this one must not be shown after it, where it would be
    // answered first.
    bool newerWaitingOpen() const {
        return std::any_of(gKeepers.begin(), gKeepers.end(), [this](const StackKeeper* k) {
            return k->m_opened > m_opened && k->m_kind != StackKind::OpenBox && k->isOpen();
        });
    }

    void restack() {
        if (!m_window->isVisible()) {
            m_moved = false;
            return;
        }
        stackOnBase();
        // A window in a loop of its own would end it when hidden: it keeps its old place with
        // the window system, and is still answered first. An open box with such a window
        // opened after it waits until that one has gone, and is only raised meanwhile.
        if (m_kind != StackKind::OpenBox || newerWaitingOpen()) {
            m_moved = m_moved && m_kind == StackKind::OpenBox;
            m_window->raise();
            return;
        }
        m_moved = false;
        const QPoint at = m_window->pos();
        m_window->setProperty(kRestacking, true);
        m_window->hide();
        m_window->move(at);
        m_window->show();
        m_window->setProperty(kRestacking, false);
    }

    QWidget* m_window;
    QList<QPointer<QWidget>> m_chain;
    StackKind m_kind;
    quint64 m_opened;
    int m_shows = 0;
    bool m_moved = false;
};

// A child of the main window that tells when it comes back: shown, no longer minimised, or made
// the active window.
class MainWatcher final : public QObject {
public:
    explicit MainWatcher(QWidget* main) : QObject(main), m_main(main) {
        setObjectName(QStringLiteral("tavoMainWatcher"));
        main->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_main) return false;
        switch (event->type()) {
            case QEvent::Show:
                bringBackSoon();
                break;
            case QEvent::WindowStateChange:
                if (!m_main->isMinimized()) bringBackSoon();
                break;
            case QEvent::ActivationChange:
                if (m_main->isActiveWindow()) bringBackSoon();
                break;
            default:
                break;
        }
        return false;
    }

private:
    QWidget* m_main;
};

void StackKeeper::watchMain(QWidget* main) {
    if (main && !main->findChild<MainWatcher*>(QStringLiteral("tavoMainWatcher"), Qt::FindDirectChildrenOnly))
        new MainWatcher(main);
}

// From the event loop, once the main window's show, restore or activation is done.
void bringBackSoon() {
    if (gBringBackDue) return;
    gBringBackDue = true;
    QTimer::singleShot(0, qApp, &StackKeeper::bringBack);
}

}  // namespace

void WaitOnMainWindow(QWidget* window) {
    if (!window || !window->isWindow() || window->windowModality() == Qt::WindowModal || !MainWindowInUse()) return;
    QWidget* main = ProgramMainWindow();
    if (window == main) return;
    if (!ofMainWindow(window, main)) {
        // Without a parent: the window system and the toolkit take the main window as the one
        // it stands on, so it is modal to it as well.
        if (window->parentWidget() || !main->windowHandle()) return;
        window->winId();
        if (QWindow* handle = window->windowHandle(); handle && !handle->transientParent())
            handle->setTransientParent(main->windowHandle());
        else if (!handle || handle->transientParent() != main->windowHandle())
            return;
    }
    window->setWindowModality(Qt::WindowModal);
    // A window already modal (exec() has marked it) does not pass the change on to its native
    // window by itself; before it is shown, that takes it.
    if (QWindow* handle = window->windowHandle(); handle && !handle->isVisible()) handle->setModality(Qt::WindowModal);
    // It comes back with the main window, as the boxes do.
    StackKeeper::watchMain(main);
}

void StackOver(QWidget* window, QWidget* base, StackKind kind) {
    if (!window) return;
    // The windows beneath, nearest first, down to the program's main window.
    QList<QPointer<QWidget>> chain;
    for (QWidget* w = base ? base->window() : nullptr; w;) {
        chain << w;
        if (const StackKeeper* under = StackKeeper::of(w)) {
            for (const QPointer<QWidget>& lower : under->chain())
                if (lower) chain << lower;
            break;
        }
        w = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    }
    QWidget* main = ProgramMainWindow();
    if (main && main != window && !chain.contains(main)) chain << main;
    // A window of the one window that stays, or of none: every other window beneath may be
    // closed by the program, and would take its child windows with it, unanswered.
    QWidget* owner = main != window ? main : nullptr;
    if (window->parentWidget() != owner) window->setParent(owner, window->windowFlags());
    new StackKeeper(window, std::move(chain), kind);
    if (owner) StackKeeper::watchMain(owner);
    // A window that waits blocks the program's windows, never the tray icon's.
    if (kind != StackKind::OpenBox) WaitOnMainWindow(window);
}

QWidget* StackBase(const QWidget* window) {
    const StackKeeper* keeper = StackKeeper::of(window);
    return keeper ? keeper->base() : nullptr;
}

bool PlaceStacked(QWidget* window) {
    StackKeeper* keeper = StackKeeper::of(window);
    if (!keeper) return false;
    keeper->place();
    return true;
}

FocusReturn::FocusReturn() : m_window(QApplication::activeWindow()), m_focus(QApplication::focusWidget()) {}

FocusReturn::~FocusReturn() {
    if (!m_window || !shown(m_window) || !m_window->isEnabled()) return;
    if (QApplication::activeWindow() != m_window) {
        m_window->raise();
        m_window->activateWindow();
    }
    if (m_focus && m_focus->window() == m_window && m_focus->isVisible() && m_focus->isEnabled())
        m_focus->setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace tavo
