#include "platform/gui/QtPrompter.h"

#include "platform/gui/WindowFrames.h"
#include "platform/gui/WindowPlacement.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace tavo {

namespace {

// A message box stacked over the window it speaks for (never its child: that window may go
// first), placed once it has its size. Its frame has no minimise or maximise button.
class PlacedMessageBox final : public QMessageBox {
public:
    PlacedMessageBox(QWidget* base, StackKind kind) : QMessageBox() {
        SetBoxFrame(this);
        StackOver(this, base, kind);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);  // sizes the box to its text
        PlaceStacked(this);
    }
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

namespace {

// The buttons of a box, as the program names them.
struct BoxButtons {
    QAbstractButton *ok = nullptr, *cancel = nullptr, *yes = nullptr, *no = nullptr, *retry = nullptr;

    MsgAnswer answer(QAbstractButton* clicked, MsgButtons buttons) const {
        if (clicked && clicked == yes) return MsgAnswer::Yes;
        if (clicked && clicked == no) return MsgAnswer::No;
        if (clicked && clicked == retry) return MsgAnswer::Retry;
        if (clicked && clicked == ok) return MsgAnswer::Ok;
        return fitAnswer(MsgAnswer::Cancel, buttons);
    }
};

BoxButtons prepareBox(QMessageBox& box, const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                      MsgDefault defaultButton) {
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
    BoxButtons b;
    switch (buttons) {
        case MsgButtons::Ok:
            b.ok = add("确定", QMessageBox::AcceptRole);
            break;
        case MsgButtons::OkCancel:
            b.ok = add("确定", QMessageBox::AcceptRole);
            b.cancel = add("取消", QMessageBox::RejectRole);
            break;
        case MsgButtons::YesNo:
            b.yes = add("是(&Y)", QMessageBox::YesRole);
            b.no = add("否(&N)", QMessageBox::NoRole);
            break;
        case MsgButtons::YesNoCancel:
            b.yes = add("是(&Y)", QMessageBox::YesRole);
            b.no = add("否(&N)", QMessageBox::NoRole);
            b.cancel = add("取消", QMessageBox::RejectRole);
            break;
        case MsgButtons::RetryCancel:
            b.retry = add("重试(&R)", QMessageBox::AcceptRole);
            b.cancel = add("取消", QMessageBox::RejectRole);
            break;
    }
    KeepTitleVisible(box);
    QAbstractButton* keeps = b.cancel ? b.cancel : b.no;  // the button that changes nothing
    box.setEscapeButton(keeps ? keeps : b.ok);
    if (defaultButton == MsgDefault::Cancel && keeps) {
        if (auto* push = qobject_cast<QPushButton*>(keeps)) box.setDefaultButton(push);
    }
    return b;
}

}  // namespace

MsgAnswer QtPrompter::messageWithDefault(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                                         MsgDefault defaultButton) {
    // The box speaks for the window in front (or the one it was given) and gives the keyboard
    // back to it when it closes.
    const FocusReturn focusBack;
    PlacedMessageBox box(boxOwner(m_parent), StackKind::WaitingBox);
    const BoxButtons b = prepareBox(box, text, title, icon, buttons, defaultButton);
    box.exec();
    return b.answer(box.clickedButton(), buttons);
}

QWidget* OpenBoxOwner(QWidget* preferred) {
    // A modal dialog the user has open stays answerable: the box stacks on it, modal to it,
    // rather than on a window that dialog blocks.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
    return boxOwner(preferred);
}

void QtPrompter::openMessage(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                             QObject* context, std::function<void(MsgAnswer)> answered) {
    QWidget* owner = OpenBoxOwner(m_parent);
    auto* box = new PlacedMessageBox(owner, StackKind::OpenBox);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to the window it speaks for (and whatever it then stands on), as a box that waits
    // would be, without a loop of its own; with none in front, to the main window (hidden or
    // not), so the tray icon still answers.
    box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    if (!owner) WaitOnMainWindow(box);
    SetBoxFrame(box);  // a message box sets its window type anew with its modality, hints dropped
    const BoxButtons b = prepareBox(*box, text, title, icon, buttons, MsgDefault::First);
    const QPointer<QObject> alive(context);
    const bool hadContext = context != nullptr;
    const QPointer<QWidget> focusBack(QApplication::focusWidget());
    QObject::connect(box, &QDialog::finished, box,
                     [box, b, buttons, alive, hadContext, focusBack, answered = std::move(answered)](int) {
                         const MsgAnswer a = b.answer(box->clickedButton(), buttons);
                         if (focusBack) focusBack->setFocus(Qt::OtherFocusReason);
                         if (hadContext && !alive) return;
                         // From the event loop: the box's own signal has returned first.
                         AnswerFromLoop(alive.data(), answered, a);
                     });
    box->show();
}

// A file dialog stands over the window in front as a box does, not as its child: the program
// may close that window while the dialog waits (the send window on a refused check).
QString QtPrompter::openFileName(const QString& title, const QString& dir, const QString& filter) {
    const FocusReturn focusBack;
    QFileDialog dialog(nullptr, title, QString(), filter);
    StackOver(&dialog, boxOwner(m_parent), StackKind::Dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    PrepareFileDialog(dialog, dir);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString QtPrompter::saveFileName(const QString& title, const QString& dir, const QString& filter) {
    return saveDialog(title, dir, filter, true);
}

QString QtPrompter::saveFileNameAskingNothing(const QString& title, const QString& dir, const QString& filter) {
    return saveDialog(title, dir, filter, false);
}

QString QtPrompter::saveDialog(const QString& title, const QString& dir, const QString& filter, bool askReplace) {
    const FocusReturn focusBack;
    QFileDialog dialog(nullptr, title, QString(), filter);
    StackOver(&dialog, boxOwner(m_parent), StackKind::Dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !askReplace);
    PrepareFileDialog(dialog, dir);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString QtPrompter::existingDirectory(const QString& title, const QString& dir) {
    const FocusReturn focusBack;
    QFileDialog dialog(nullptr, title);
    StackOver(&dialog, boxOwner(m_parent), StackKind::Dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    PrepareFileDialog(dialog, dir);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

void PrepareFileDialog(QFileDialog& dialog, const QString& dir) {
    // Where it opens: the folder or file asked for; a bare file name in the start folder. The
    // start folder is the one a dialog of this run was last confirmed in, else the user's home
    // (the working folder of a program started from a menu means nothing to its user).
    static QString lastFolder;
    const QString start = QFileInfo(lastFolder).isDir() ? lastFolder : QDir::homePath();
    QObject::connect(&dialog, &QDialog::accepted, &dialog,
                     [&dialog] { lastFolder = dialog.directory().absolutePath(); });
    const QFileInfo asked(dir);
    if (dir.isEmpty()) {
        dialog.setDirectory(start);
    } else if (asked.isDir()) {
        dialog.setDirectory(asked.absoluteFilePath());
    } else if (asked.isAbsolute()) {
        dialog.setDirectory(asked.absolutePath());
        dialog.selectFile(asked.fileName());
    } else {
        dialog.setDirectory(start);
        dialog.selectFile(dir);
    }

    // How wide it opens: Qt sizes the list's columns for short English sizes, types and dates;
    // here they are measured in the program's font and locale, and the window made wide enough
    // for a long name beside them, as far as the screen allows.
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list) return;  // the desktop's own dialog sizes itself
    const QFontMetrics fm(list->font());
    const QLocale locale;
    const int pad = 3 * fm.averageCharWidth() + 2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin);
    QString samples[] = {
        QStringLiteral("M").repeated(32),
        locale.formattedDataSize(qint64(999.99 * 1024 * 1024), 2, QLocale::DataSizeTraditionalFormat) +
            QStringLiteral("XX"),
        QStringLiteral("Microsoft Excel 工作表 文件"),
        QString(),
    };
    // The list writes dates in the system's format, which the program's locale may not be.
    const QDateTime late(QDate(2026, 12, 28), QTime(23, 58, 58));
    for (const QLocale& l : {locale, QLocale::system()})
        if (const QString d = l.toString(late, QLocale::ShortFormat); d.size() > samples[3].size()) samples[3] = d;
    QHeaderView* header = list->header();
    int want[4];
    for (int c = 0; c < 4; ++c) want[c] = std::max(header->sectionSize(c), fm.horizontalAdvance(samples[c]) + pad);
    const auto* sidebar = dialog.findChild<QWidget*>(QStringLiteral("sidebar"));
    const int chrome = (sidebar ? sidebar->sizeHint().width() : 0) + list->verticalScrollBar()->sizeHint().width() +
                       6 * fm.averageCharWidth();
    int width = want[0] + want[1] + want[2] + want[3] + chrome;
    int height = std::max(dialog.sizeHint().height(), 30 * fm.height());
    if (const QScreen* screen = dialog.screen()) {
        width = std::min(width, screen->availableGeometry().width() * 9 / 10);
        height = std::min(height, screen->availableGeometry().height() * 8 / 10);
    }
    width = std::max(width, dialog.width());
    // On a narrow screen the name gives way first: size, type and date keep their room.
    want[0] = std::max(std::min(want[0], width - chrome - want[1] - want[2] - want[3]), 12 * fm.averageCharWidth());
    for (int c = 0; c < 4; ++c) header->resizeSection(c, want[c]);
    // A type or date longer than its sample widens its column once the folder has been read.
    if (auto* model = qobject_cast<QFileSystemModel*>(list->model())) {
        QObject::connect(model, &QFileSystemModel::directoryLoaded, list, [list] {
            const QAbstractItemView* view = list;  // the hint is public there
            for (int c = 1; c < 4; ++c)
                list->header()->resizeSection(c, std::max(list->header()->sectionSize(c), view->sizeHintForColumn(c)));
        });
    }
    dialog.resize(width, std::max(height, dialog.height()));
}

IPrompter& appPrompter() {
    static TracingPrompter prompter(std::make_unique<QtPrompter>());
    return prompter;
}

}  // namespace tavo
