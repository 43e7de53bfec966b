#pragma once

// The phrase directories as a tree (`tvwDL`) beside the phrases of the selected directory
// (`lvwDB`): the part the library window, the picker and the main window's phrase page
// share. The owner makes a PhraseLibrary over tree() and model() and hands it in.

#include <QWidget>

namespace tavo {

class KeyedTree;
class ListModel;
class ListView;
class PhraseLibrary;

class PhraseBrowser : public QWidget {
    Q_OBJECT
public:
    explicit PhraseBrowser(QWidget* parent = nullptr);

    // Clicks and selection changes in the tree show that directory's phrases.
    void setLibrary(PhraseLibrary* library) { m_library = library; }

    KeyedTree* tree() const { return m_tree; }
    ListModel* model() const { return m_model; }
    ListView* list() const { return m_list; }

signals:
    // A double-click in the list: the row under the pointer, -1 where there is none.
    void phraseDoubleClicked(int row);
    // The context menu of the list was asked for, at this global position.
    void listMenuRequested(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyedTree* m_tree;
    ListModel* m_model;
    ListView* m_list;
    PhraseLibrary* m_library = nullptr;
};

}  // namespace tavo
