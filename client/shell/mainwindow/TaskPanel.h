#pragma once

// The task panel on the left of the main window: one group "短信菜单" with four link items
// that choose the working page. Two further groups are made hidden and take no part in
// navigation.

#include <QWidget>

class QListWidget;
class QListWidgetItem;

namespace tavo {

class TaskPanel : public QWidget {
    Q_OBJECT
public:
    explicit TaskPanel(QWidget* parent = nullptr);

    // Marks an item as the current one; 0 leaves no item current.
    void setCurrentItem(int itemId);
    int currentItem() const;
    // The items in order (ids), for tests and for the view's own checks.
    QList<int> itemIds() const;
    QListWidget* list() const { return m_list; }

signals:
    void itemClicked(int itemId);

private:
    QListWidget* m_list;
};

}  // namespace tavo
