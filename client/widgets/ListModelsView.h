#pragma once

// Views over the list and grid models: a report-style list whose column widths follow the
// model's (given in twips), and a grid that shows the first fixed row as its header.

#include <QTableView>
#include <QTreeView>

namespace tavo {

class GridModel;
class ListModel;

class ListView : public QTreeView {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);
    // Shows the model and shares its selection; the model is not owned.
    void setListModel(ListModel* model);
    ListModel* listModel() const { return m_model; }
    // Off: bringing an item into view (a click, a key) moves the list up and down only, never
    // sideways, so a wide column cannot push the first one out of sight.
    void setScrollsSideways(bool on) { m_sideways = on; }
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    void applyWidths();
    ListModel* m_model = nullptr;
    bool m_sideways = true;
};

class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);
    void setGridModel(GridModel* model);
    GridModel* gridModel() const { return m_model; }

private:
    GridModel* m_model = nullptr;
};

}  // namespace tavo
