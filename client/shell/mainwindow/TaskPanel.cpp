/*
 * Builds the left task panel: a styled group header over a list whose rows come from
 * MainController's task item ids, in the order it gives them. Each row keeps its id under
 * Qt::UserRole, and every method here goes through that role, so callers deal in ids, not row
 * numbers. A click re-emits the row's id as itemClicked. Two more headers are added below the list
 * but stay hidden. The compose item is made current once the panel is built.
 */
#include "client/shell/mainwindow/TaskPanel.h"

#include "client/shell/mainwindow/MainController.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace tavo {

namespace {

// Pictures for the items' image numbers; the panel draws them at 32 x 32.
QIcon itemIcon(int image) {
    // Any image number outside the four cases gives an empty icon, so that row shows its caption
    // with no picture.
    QStyle* style = QApplication::style();
    switch (image) {
        case 1:
            return style->standardIcon(QStyle::SP_FileDialogNewFolder);
        case 2:
            return style->standardIcon(QStyle::SP_FileDialogInfoView);
        case 5:
            return style->standardIcon(QStyle::SP_FileDialogDetailedView);
        case 7:
            return style->standardIcon(QStyle::SP_MessageBoxInformation);
        default:
            return {};
    }
}

// Every group header gets the same object name and style, whether it is shown or hidden.
QLabel* groupHeader(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QStringLiteral("TaskGroupHeader"));
    label->setStyleSheet(
        QStringLiteral("QLabel { font-weight: bold; padding: 4px; background: #6d9bd1; color: white; }"));
    return label;
}

}  // namespace

TaskPanel::TaskPanel(QWidget* parent) : QWidget(parent), m_list(new QListWidget(this)) {
    setObjectName(QStringLiteral("tpToolBox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // One caption serves both as the visible header and as the list's accessible name.
    const QString caption = QStringLiteral("短信菜单");
    layout->addWidget(groupHeader(caption, this));
    m_list->setObjectName(QStringLiteral("TaskItems"));
    m_list->setAccessibleName(caption);
    m_list->setIconSize(QSize(32, 32));
    m_list->setSpacing(2);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: #eaf2fb; }"));
    for (int id : MainController::taskItemIds()) {
        auto* item = new QListWidgetItem(itemIcon(MainController::taskItemImage(id)),
                                         MainController::taskItemCaption(id), m_list);
        // Every id lookup in this file reads the value stored here.
        item->setData(Qt::UserRole, id);
    }
    // The list gets stretch 1, so it takes all spare height and the hidden headers after it take
    // none.
    layout->addWidget(m_list, 1);

    // Groups the program carries but does not show.
    for (const QString& caption : {QStringLiteral("服务专区"), QStringLiteral("操作演示")}) {
        QLabel* hidden = groupHeader(caption, this);
        hidden->setVisible(false);
        layout->addWidget(hidden);
    }

    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit itemClicked(item->data(Qt::UserRole).toInt()); });
    setCurrentItem(MainController::kItemCompose);
}

// Scans rows in order and picks the first whose stored id matches, so with duplicate ids the
// earliest row wins.
void TaskPanel::setCurrentItem(int itemId) {
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->data(Qt::UserRole).toInt() == itemId) {
            m_list->setCurrentRow(i);
            return;
        }
    }
    // No row matched, for example id 0. Clearing the selection alone would leave a current row
    // behind, so the current item is reset too.
    m_list->clearSelection();
    m_list->setCurrentItem(nullptr);
}

int TaskPanel::currentItem() const {
    const QListWidgetItem* item = m_list->currentItem();
    // A current row that is not selected counts as none, and none reads as 0.
    return item && item->isSelected() ? item->data(Qt::UserRole).toInt() : 0;
}

QList<int> TaskPanel::itemIds() const {
    QList<int> ids;
    for (int i = 0; i < m_list->count(); ++i) ids << m_list->item(i)->data(Qt::UserRole).toInt();
    return ids;
}

}  // namespace tavo
