#pragma once

// The recipient picker `frmSel` ("选择短信接收者"): a directory's subscribed cards as ticked
// candidates, copied into a list of chosen recipients from as many directories as wanted.
// It reads the address book and writes nothing.

#include <QDialog>
#include <QList>
#include <QPair>
#include <QSet>

#include <memory>
#include <optional>

class QCheckBox;

namespace tavo {

class CataLog;
class DataSets;
class IPrompter;
class KeyedTree;
class ListModel;
class ListView;
class Recordset;

using CardSelEntries = QList<QPair<QString, QString>>;  // key (number + "K"), shown text

class CardSelection {
public:
    struct Deps {
        IPrompter& prompter;
        std::shared_ptr<DataSets> store;
    };
    CardSelection(Deps deps, KeyedTree& tree, ListModel& candidates, ListModel& chosen);
    ~CardSelection();

    // Builds the tree with the root selected; both lists empty.
    bool open();
    // The candidates of a directory (the root and unknown nodes leave the list as it was).
    void showDirectory(const QString& nodeKey);
    // "全选 ": the box's new state (unticked again when there is nothing to tick).
    bool checkAll(bool ticked);
    // "添加—>": true when the check-all box is to be unticked (always).
    void add();
    void remove();
    void clear();
    // "确定": the chosen entries in list order; none when the list is empty.
    std::optional<CardSelEntries> confirm() const;
    // How many numbers of cards that may not receive messages were left out of the
    // directories added whole (each number once).
    qsizetype passedOver() const { return m_passedOver.size(); }
    const Deps& deps() const { return m_deps; }

private:
    Deps m_deps;
    KeyedTree& m_tree;
    ListModel& m_candidates;
    ListModel& m_chosen;
    std::unique_ptr<CataLog> m_catalog;
    std::shared_ptr<Recordset> m_dirs;
    QSet<QString> m_barredHere;  // of the directory shown
    QSet<QString> m_passedOver;
};

class frmSel : public QDialog {
    Q_OBJECT
public:
    frmSel(CardSelection::Deps deps, QWidget* owner = nullptr);
    ~frmSel() override;

    // Shows the picker modally; true when OK closed it with recipients chosen (then in
    // dctSel, which is left alone otherwise).
    static bool SelCard(CardSelection::Deps deps, CardSelEntries& dctSel, QWidget* owner);

    CardSelection& selection() { return *m_selection; }
    KeyedTree* tree() const { return m_tree; }
    ListModel* candidates() const { return m_candidates; }
    ListModel* chosen() const { return m_chosen; }
    QCheckBox* chkAll() const { return m_all; }
    void xpOk_Click();
    std::optional<CardSelEntries> result() const { return m_result; }

private:
    KeyedTree* m_tree;
    ListModel* m_candidates;
    ListModel* m_chosen;
    ListView* m_candidateView;
    ListView* m_chosenView;
    QCheckBox* m_all;
    std::unique_ptr<CardSelection> m_selection;
    std::optional<CardSelEntries> m_result;
};

}  // namespace tavo
