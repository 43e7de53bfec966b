#pragma once

// The card page "名片管理": the directory tree `tvwCL`, the find bar, the card grid `vfgCB`
// and the button bar, a thin view over CardPageController.

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace tavo {

class CardPageController;
class KeyedTree;

class CardPage : public QWidget {
    Q_OBJECT
public:
    struct Menus {
        // Sets an item of a context menu available or not, by command id.
        std::function<void(int id, bool on)> setAvailable;
        // Shows context menu 400 or 401 at a global position, as a menu of the widget it is
        // shown over.
        std::function<void(int menu, const QPoint& at, QWidget* over)> show;
    };

    explicit CardPage(QWidget* parent = nullptr);
    // The controller works on tree(); the page shows its grid and count.
    void setController(CardPageController* controller, Menus menus);

    KeyedTree* tree() const { return m_tree; }
    QTableView* grid() const { return m_grid; }
    QComboBox* findField() const { return m_field; }
    QLineEdit* findKey() const { return m_key; }
    QLabel* countLabel() const { return m_count; }

    // The rows the grid shows selected, in selection order, and its current row (-1: none).
    QList<int> selectedRows() const;
    int currentRow() const;
    // The find list read again from the column definitions.
    void fillFindFields();
    // The column definitions read again: the shown directory and the find list follow.
    void reloadColumns();
    // "删除名片": deletes the selected cards; the grid then has the focus, with the rows the
    // delete chose selected.
    void deleteSelected();
    // Disables (held) or enables again the window the page is in, as while a directory is
    // read. Disabling a window takes the keyboard focus away: the widget that had it gets it
    // back, so arrowing through the tree or the grid goes on.
    void holdWindow(bool held);
    // 302: starts editing the selected directory's name (the root is refused).
    void editDirectoryName();
    // Runs a command of the page through its controller: now, or once a directory read under
    // way has ended and the grid shows the directory chosen (CardPageController::command).
    void command(std::function<void(CardPageController&)> run);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runFind();
    void selectRows(const QList<int>& rows);

    CardPageController* m_c = nullptr;
    Menus m_menus;
    KeyedTree* m_tree;
    QComboBox* m_field;
    QLineEdit* m_key;
    QLabel* m_count;
    QTableView* m_grid;
    QPointer<QWidget> m_focusBeforeHold;
};

}  // namespace tavo
