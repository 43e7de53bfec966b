#pragma once

// The main window's phrase page: the phrase browser with the commands of the phrase
// directories (601-605) and of the phrases (701-704). No task-panel item leads to it.

#include "client/catalog/PhraseWindows.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace tavo {

class DataSets;
class PhraseBrowser;
class PhraseLibrary;

class PhrasePage : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        PhraseWindowDeps window;
        // 704: opens the send window with the chosen phrase.
        std::function<void(const QString& phrase)> sendPhrase = {};
        // Shows the list's context menu (403) at a global position.
        std::function<void(const QPoint&, QWidget* over)> showListMenu = {};
    };

    explicit PhrasePage(Deps deps, QWidget* parent = nullptr);
    ~PhrasePage() override;

    // LoadPhrasePage / ReleasePhrasePage.
    bool load();
    void release();

    // 601-605.
    void mnuAddDL();
    void mnuEidtDL();
    void mnuDelDL();
    void mnuUpDL();
    void mnuDownDL();
    // 701-704.
    void mnuAddDD();
    void mnuEditDD();
    void mnuDelDD();
    void mnuDSm();

    PhraseBrowser* browser() const { return m_browser; }
    PhraseLibrary& library() const { return *m_library; }

private:
    void makeLibrary(std::shared_ptr<DataSets> store);

    Deps m_deps;
    PhraseBrowser* m_browser;
    std::unique_ptr<PhraseLibrary> m_library;
};

}  // namespace tavo
