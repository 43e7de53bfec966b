#pragma once

// The paste keys in a text box (QPlainTextEdit, QTextEdit) with nothing on the clipboard.
// Qt's own handling of that key reads the clipboard's data object and, on X11 when no program
// owns the clipboard, crashes in the text box's insert. The guard, installed on the
// application, takes such a key press itself: with no data there is nothing to paste anyway.
// A clipboard that holds anything is left to the text box.

#include <QObject>

class QKeyEvent;

namespace tavo {

class EmptyPasteGuard final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // Installs one guard on the running application (it is owned by it); later calls do nothing.
    static void install();
    // Whether this key press in watched is a paste into a text box with an empty clipboard.
    static bool swallows(QObject* watched, const QKeyEvent& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tavo
