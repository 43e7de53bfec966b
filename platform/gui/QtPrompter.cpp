#include "platform/gui/QtPrompter.h"

#include "platform/gui/WindowPlacement.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace tavo {

namespace {

// A message box that, once it has its size, is centred over the window it speaks for.
class PlacedMessageBox final : public QMessageBox {
public:
    explicit PlacedMessageBox(QWidget* owner) : QMessageBox(owner), m_owner(owner) {}

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);  // sizes the box to its text
        centreOver(this, m_owner);
    }

private:
    QPointer<QWidget> m_owner;
};

}  // namespace

int MessageBoxMinimumWidth(const QString& title, const QFont& font) {
    // Title bars often draw their caption in bold: measure it so.
    QFont bold = font;
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + kTitleBarRoom;
}

void KeepTitleVisible(QMessageBox& box) {
    // The box sizes itself to its text when shown; a spacer in a row of its own keeps that
    // size from falling below the title's width.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    const int width = MessageBoxMinimumWidth(box.windowTitle(), box.font());
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

MsgAnswer QtPrompter::message(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons) {
    return messageWithDefault(text, title, icon, buttons, MsgDefault::First);
}

MsgAnswer QtPrompter::messageWithDefault(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                                         MsgDefault defaultButton) {
    // The box speaks for the window in front (or the one it was given) and gives the keyboard
    // back to it when it closes.
    const FocusReturn focusBack;
    QWidget* owner = boxOwner(m_parent);
    PlacedMessageBox box(owner);
    box.setWindowTitle(title);
    box.setText(text);
    switch (icon) {
        case MsgIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
        case MsgIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case MsgIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    // Button captions are the program's own (Chinese), whatever the locale's translation.
    auto add = [&box](const char* caption, QMessageBox::ButtonRole role) {
        return box.addButton(QString::fromUtf8(caption), role);
    };
    QAbstractButton *ok = nullptr, *cancel = nullptr, *yes = nullptr, *no = nullptr, *retry = nullptr;
    switch (buttons) {
        case MsgButtons::Ok:
            ok = add("确定", QMessageBox::AcceptRole);
            break;
        case MsgButtons::OkCancel:
            ok = add("确定", QMessageBox::AcceptRole);
            cancel = add("取消", QMessageBox::RejectRole);
            break;
        case MsgButtons::YesNo:
            yes = add("是(&Y)", QMessageBox::YesRole);
            no = add("否(&N)", QMessageBox::NoRole);
            break;
        case MsgButtons::YesNoCancel:
            yes = add("是(&Y)", QMessageBox::YesRole);
            no = add("否(&N)", QMessageBox::NoRole);
            cancel = add("取消", QMessageBox::RejectRole);
            break;
        case MsgButtons::RetryCancel:
            retry = add("重试(&R)", QMessageBox::AcceptRole);
            cancel = add("取消", QMessageBox::RejectRole);
            break;
    }
    KeepTitleVisible(box);
    QAbstractButton* keeps = cancel ? cancel : no;  // the button that changes nothing
    box.setEscapeButton(keeps ? keeps : ok);
    if (defaultButton == MsgDefault::Cancel && keeps) {
        if (auto* push = qobject_cast<QPushButton*>(keeps)) box.setDefaultButton(push);
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked && clicked == yes) return MsgAnswer::Yes;
    if (clicked && clicked == no) return MsgAnswer::No;
    if (clicked && clicked == retry) return MsgAnswer::Retry;
    if (clicked && clicked == ok) return MsgAnswer::Ok;
    return fitAnswer(MsgAnswer::Cancel, buttons);
}

QString QtPrompter::openFileName(const QString& title, const QString& dir, const QString& filter) {
    const FocusReturn focusBack;
    return QFileDialog::getOpenFileName(boxOwner(m_parent), title, dir, filter);
}

QString QtPrompter::saveFileName(const QString& title, const QString& dir, const QString& filter) {
    const FocusReturn focusBack;
    return QFileDialog::getSaveFileName(boxOwner(m_parent), title, dir, filter);
}

QString QtPrompter::existingDirectory(const QString& title, const QString& dir) {
    const FocusReturn focusBack;
    return QFileDialog::getExistingDirectory(boxOwner(m_parent), title, dir);
}

IPrompter& appPrompter() {
    static TracingPrompter prompter(std::make_unique<QtPrompter>());
    return prompter;
}

}  // namespace tavo
