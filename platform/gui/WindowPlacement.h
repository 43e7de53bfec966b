#pragma once

// Where the program's boxes and pop-ups go, and where the keyboard goes when they close: a
// box is centred over the window it speaks for (the screen's middle when none is shown), and
// the window that had the focus before a box or a picker opened gets it back afterwards.

#include <QPointer>
#include <QRect>

class QWidget;

namespace tavo {

// The window a box speaks for: `preferred` when it is shown, else the active window, else the
// window holding the program's modal state; null when none is shown.
QWidget* boxOwner(QWidget* preferred = nullptr);

// The rectangle a window is centred over: the frame of owner's window when it is shown, else
// the available area of its screen (or of the primary screen).
QRect placementArea(const QWidget* owner);

// Moves window so that its frame is centred over placementArea(owner) and lies on the screen.
// Works before the window is shown (its frame is then taken as the owner's) and marks the
// position as the program's own, so neither the toolkit nor the window manager replaces it.
void centreOver(QWidget* window, const QWidget* owner);

// The program's main window, the one window it never closes by code: a QMainWindow without a
// parent (the one shown, when there are more). Null when there is none.
QWidget* ProgramMainWindow();

// Whether the program runs in its main window: the window has been shown (it may be hidden in
// the tray now). Before that (the first login window, an upgrade's window) there is none to be
// modal to.
bool MainWindowInUse();

// A window that waits while the program runs in its main window is modal to that window, hidden
// or not, and so to every window of it, rather than to the whole program: it blocks what an
// application-modal window blocked (every window of the program's), but never the tray icon's,
// so a click on the icon always brings the main window back with the window above it. A dialog
// made without a parent is stood on the main window for it. Call it before the window is
// shown (it makes it modal), or from its Show event; it does nothing to the main window itself,
// to a window modal to a window already, and before the main window is in use. StackOver calls
// it for the windows that wait; WindowFrames for every other dialog in a loop of its own.
void WaitOnMainWindow(QWidget* window);

// Boxes and pop-ups stack on the window they speak for without being its children: a window the
// program closes by itself (a batch's window, the progress window, the re-login window, another
// box once answered) takes its child windows with it, unanswered. StackOver makes window (made
// without a parent, not yet shown) a window of the program's main window (of none when there is
// none), and stacks it over base through the window system alone, whatever base is (modal or
// not, with a parent or without): kept above base and, when window is modal, blocking base and
// the windows beneath it. When base goes (hidden or destroyed), window moves onto the window base
// stood on that is still shown, down to the main window (onto the main window, hidden or not,
// when none is shown: one in the tray), so it stays above what is then in front; the windows
// stacked on it are shown again after it, in the order they were opened, so each stays above the
// one beneath and the newest is answered first (an open box beneath a newer one that waits in its
// own loop, which cannot be shown again without ending it, is raised meanwhile and shown again
// once that one goes). Whenever the main window is shown, restored or activated, every window
// still open on it is shown again above it, none minimised, in the order they were opened, and
// the one answered first takes the input: none is left hidden with it. When first shown it is
// centred over base; a box or pop-up over another one is set down and right of it by the height
// of a title bar, so that the title and left edge of the one beneath stay in sight.
enum class StackKind {
    Dialog,      // a dialog that runs its own loop
    WaitingBox,  // a box that runs its own loop
    OpenBox,     // a box or pop-up that does not wait: shown again in its new place in the stack
};
void StackOver(QWidget* window, QWidget* base, StackKind kind);
// The window that StackOver stacked window on, as it is now; null for any other window.
QWidget* StackBase(const QWidget* window);
// Places window as StackOver does at its first show (a box does it again once it has its size:
// the place is kept from then on). Returns false, doing nothing, for a window not stacked.
bool PlaceStacked(QWidget* window);

// Remembers the active window and its focus widget and, when it goes, gives the focus back to
// them if they are still shown and enabled: a box or a picker that closes leaves the keyboard
// where it was, not on whatever window the window manager picks next.
class FocusReturn {
public:
    FocusReturn();
    ~FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
};

}  // namespace tavo
