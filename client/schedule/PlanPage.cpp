/*
 * Builds the reminder page widget. It takes over the given list view, lays it above a strip of
 * four buttons and forwards their clicks to PlanListController. An event filter on the list's
 * viewport records the row under each mouse press and turns a double-click into an edit of that
 * row.
 */
#include "client/schedule/PlanPage.h"

#include "client/schedule/PlanListController.h"
#include "client/widgets/ListModelsView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

PlanPage::PlanPage(ListView* list, PlanListController& controller, QWidget* parent)
    : QWidget(parent),
      xbAddPlan(new QPushButton(QStringLiteral("添加任务"), this)),
      xbEditPlan(new QPushButton(QStringLiteral("修改任务"), this)),
      xbDelPlan(new QPushButton(QStringLiteral("删除任务"), this)),
      xbClsPlan(new QPushButton(QStringLiteral("清空任务"), this)),
      m_list(list),
      m_controller(controller) {
    setObjectName(QStringLiteral("elPlan"));
    xbAddPlan->setObjectName(QStringLiteral("xbAddPlan"));
    xbEditPlan->setObjectName(QStringLiteral("xbEditPlan"));
    xbDelPlan->setObjectName(QStringLiteral("xbDelPlan"));
    xbClsPlan->setObjectName(QStringLiteral("xbClsPlan"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    if (m_list) {
        // The page becomes the view's Qt parent and so owns it.
        m_list->setParent(this);
        m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_list->show();
        // Mouse events reach the viewport, not the view itself, so the filter sits there.
        m_list->viewport()->installEventFilter(this);
        layout->addWidget(m_list, 1);
    }
    auto* strip = new QHBoxLayout;
    strip->setObjectName(QStringLiteral("elArea0"));
    strip->addWidget(xbAddPlan);
    strip->addWidget(xbEditPlan);
    strip->addWidget(xbDelPlan);
    strip->addWidget(xbClsPlan);
    strip->addStretch(1);
    layout->addLayout(strip);

    connect(xbAddPlan, &QPushButton::clicked, this, [this] { m_controller.xbAddPlan_Click(); });
    connect(xbEditPlan, &QPushButton::clicked, this, [this] {
        // With no valid current index the controller is given -1 and warns.
        m_controller.xbEditPlan_Click(m_list && m_list->currentIndex().isValid() ? m_list->currentIndex().row() : -1);
    });
    connect(xbDelPlan, &QPushButton::clicked, this, [this] { m_controller.xbDelPlan_Click(); });
    connect(xbClsPlan, &QPushButton::clicked, this, [this] { m_controller.xbClsPlan_Click(); });
}

bool PlanPage::eventFilter(QObject* watched, QEvent* event) {
    if (m_list && watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const QModelIndex at = m_list->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            // A press outside any item records -1.
            m_pressRow = at.isValid() ? at.row() : -1;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            m_controller.lvwPlan_DblClick(m_pressRow);
            // The double-click is consumed, so the view does not act on it.
            return true;
        }
    }
    // Presses are not consumed, so the view still selects on them.
    return QWidget::eventFilter(watched, event);
}

}  // namespace tavo
