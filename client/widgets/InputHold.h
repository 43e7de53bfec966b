#pragma once

// Keeps the user's hands off a window while its work turns the event loop.
//
// Long work in the main window disables it and lets the loop turn, so it keeps painting and
// the program's timers run. Disabling alone is not enough: a timer may enable the window
// again in the middle, and a disabled window still takes the close request. While a hold is
// on, every click, key, wheel turn, shortcut, context menu and close request meant for the
// window or any widget in it is dropped, as a disabled window drops its clicks, whatever
// enables it meanwhile. Boxes and other windows opened meanwhile (a timer's question, the
// progress window) are not held. Holds of one window nest: the last to end releases it.

#include <QPointer>
#include <QWidget>

namespace tavo {

// Starts a hold on `window`'s top-level window; returns how many holds it now has.
int HoldInput(QWidget* window);
// Ends one hold; returns how many remain (0: the window takes input again).
int ReleaseInput(QWidget* window);
// How many holds `window`'s top-level window has.
int InputHolds(const QWidget* window);

// Makes every WorkScope hold its window's input through the holds above; called once at
// start-up, after the application object exists.
void InstallWorkInputHold();

// One hold for the length of a scope.
class InputHold {
public:
    explicit InputHold(QWidget* window);
    ~InputHold();
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

private:
    QPointer<QWidget> m_window;
};

}  // namespace tavo
