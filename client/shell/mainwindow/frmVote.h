#pragma once

// The usage-tips window "使用建议": topics and tips in a tree on the left, the chosen tip's
// title and text on the right.

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tavo {

class Recordset;

// Fills a tree with one node per topic (VtType) and, under each, its tips ordered by the
// sort field, showing the name field.
using VoteTreeLoader =
    std::function<void(QTreeWidget* tree, Recordset* tips, const QString& sortField, const QString& nameField)>;

// The tree loader of the directory-tree class, in the minimal form this window needs.
// Topic nodes: key "01K", "02K", ... in the order the topics first appear, image 2. Tip
// nodes: key "<sort value>K", text the name field, image 3. With no topic the tree is left
// as it was. The rows' cursor, sort and filter are not touched.
void CataLogLoadVote(QTreeWidget* tree, Recordset* tips, const QString& sortField, const QString& nameField);

class frmVote : public QDialog {
    Q_OBJECT
public:
    // Roles of the tree nodes.
    enum Role { KeyRole = Qt::UserRole + 1, ImageRole };

    struct Deps {
        // Fills the tree; the directory-tree class's loader once the catalog is installed.
        VoteTreeLoader treeLoader = CataLogLoadVote;
    };

    // tips nullptr: the rows of dataset "vote" from the local store.
    explicit frmVote(QWidget* owner = nullptr, std::shared_ptr<Recordset> tips = nullptr);
    frmVote(QWidget* owner, std::shared_ptr<Recordset> tips, Deps deps);
    ~frmVote() override;

    // The text of the first tip, in the rows' order, whose title is exactly title.
    static std::optional<QString> FindTipContent(const Recordset& tips, const QString& title);

    QTreeWidget* tvwVote() const { return m_tree; }
    QLabel* lblTil() const { return m_title; }
    QLabel* lblVote() const { return m_text; }

private:
    void showTip(QTreeWidgetItem* node);

    std::shared_ptr<Recordset> m_tips;
    QTreeWidget* m_tree;
    QLabel* m_title;
    QLabel* m_text;
    QPushButton* m_ok;
};

}  // namespace tavo
