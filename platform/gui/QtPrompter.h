#pragma once

#include "platform/core/Prompter.h"

#include <QPointer>
#include <QWidget>

class QFileDialog;
class QFont;
class QMessageBox;
class QStatusBar;

namespace tavo {

// Shows real QMessageBox / QFileDialog windows with the exact text, title, icon and buttons.
class QtPrompter final : public IPrompter {
public:
    explicit QtPrompter(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    MsgAnswer message(const QString& text, const QString& title, MsgIcon icon,
                      MsgButtons buttons = MsgButtons::Ok) override;
    MsgAnswer messageWithDefault(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                                 MsgDefault defaultButton) override;
    void openMessage(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons, QObject* context,
                     std::function<void(MsgAnswer)> answered) override;
    QString openFileName(const QString& title, const QString& dir, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& dir, const QString& filter) override;
    QString saveFileNameAskingNothing(const QString& title, const QString& dir, const QString& filter) override;
    QString existingDirectory(const QString& title, const QString& dir) override;

private:
    // A save dialog; askReplace: it asks before a file that exists is chosen.
    QString saveDialog(const QString& title, const QString& dir, const QString& filter, bool askReplace);

    QPointer<QWidget> m_parent;
};

// Room a window frame's title bar takes besides its caption: the window icon, the minimise,
// maximise and close buttons and their padding.
inline constexpr int kTitleBarRoom = 150;
// The narrowest a message box may be so that its title shows whole: the caption's advance
// in the given font (bold, as title bars often draw it) plus kTitleBarRoom.
int MessageBoxMinimumWidth(const QString& title, const QFont& font);
// Makes box at least MessageBoxMinimumWidth wide once it is shown.
void KeepTitleVisible(QMessageBox& box);

// The window a box that does not wait speaks for and stacks on (StackOver): a modal window the
// user has open (so that both stay answerable), else as boxOwner.
QWidget* OpenBoxOwner(QWidget* preferred);

// Opens dialog at dir (a folder, or a file to choose in its folder; empty or a bare file name:
// the folder a dialog of this run was last confirmed in, else the user's home) and wide
// enough that the names, sizes, types and dates of its list read whole.
void PrepareFileDialog(QFileDialog& dialog, const QString& dir);

// The process-wide prompter of a GUI program: real boxes, traced, auto-answered when asked.
IPrompter& appPrompter();

}  // namespace tavo
