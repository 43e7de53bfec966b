#pragma once

// The phrase library window `FrmRc` ("日常用语") and the phrase picker `frmInsD`
// ("从日常用语中插入短语"). Both load the library afresh on every opening, through a data
// component of their own.

#include "client/catalog/PhraseLibrary.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace tavo {

class DataSets;
class IPrompter;
class PhraseBrowser;
using PhraseLibraryDeps = PhraseLibrary::Deps;

// What both windows need.
struct PhraseWindowDeps {
    IPrompter& prompter;
    // A data component of the window's own (on the process store).
    std::function<std::shared_ptr<DataSets>()> makeStore;
};

// The library's dialogs (frmAddD, frmAddCl) shown over the widget that owner() gives.
PhraseLibraryDeps phraseLibraryDeps(IPrompter& prompter, std::shared_ptr<DataSets> store,
                                    std::function<QWidget*()> owner);

// A library over the browser's tree and list, its dialogs shown over owner.
std::unique_ptr<PhraseLibrary> attachLibrary(PhraseBrowser* browser, const PhraseWindowDeps& deps, QWidget* owner);

class FrmRc : public QDialog {
    Q_OBJECT
public:
    explicit FrmRc(PhraseWindowDeps deps, QWidget* owner = nullptr);
    ~FrmRc() override;

    // Loads the library; false when the store cannot be read (the reason was shown).
    bool load();

    PhraseBrowser* browser() const { return m_browser; }
    PhraseLibrary& library() const { return *m_library; }

private:
    PhraseWindowDeps m_deps;
    PhraseBrowser* m_browser;
    std::unique_ptr<PhraseLibrary> m_library;
};

class frmInsD : public QDialog {
    Q_OBJECT
public:
    // strDct: where the chosen phrase is kept; it outlives the picker and is written only
    // when a phrase is chosen.
    frmInsD(PhraseWindowDeps deps, QString& strDct, QWidget* owner = nullptr);
    ~frmInsD() override;

    // Loads the library, shows the picker modally and reports whether a phrase was chosen
    // (its text then stands in strDct).
    static bool SelDct(PhraseWindowDeps deps, QString& strDct, QWidget* owner);

    bool load();
    // "插入": the list's current item when it is selected.
    void xpOK_Click();
    // A double-click in the list on row (-1: no item there).
    void lvwDB_DblClick(int row);

    PhraseBrowser* browser() const { return m_browser; }
    bool chosen() const { return m_chosen; }

private:
    void choose(const QString& text);

    PhraseWindowDeps m_deps;
    QString& m_strDct;
    PhraseBrowser* m_browser;
    std::unique_ptr<PhraseLibrary> m_library;
    bool m_chosen = false;
};

}  // namespace tavo
