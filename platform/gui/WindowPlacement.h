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
