#pragma once

// "短信提醒": a window of its own with the reminder list and its commands, working on its own
// rows of the store. Nothing in the program opens it.

#include <QWidget>

#include <memory>

namespace tavo {

class DataSets;
class IClock;
class IPrompter;
class ListModel;
class PlanListController;
class PlanPage;

class frmSmsTx : public QWidget {
    Q_OBJECT
public:
    frmSmsTx(IPrompter& prompter, const IClock& clock, QWidget* parent = nullptr);
    ~frmSmsTx() override;

    PlanListController& controller() { return *m_controller; }
    PlanPage* page() const { return m_page; }

private:
    std::unique_ptr<DataSets> m_store;
    ListModel* m_model;
    std::unique_ptr<PlanListController> m_controller;
    PlanPage* m_page = nullptr;
};

}  // namespace tavo
