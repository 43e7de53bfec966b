/*
 * Builds a records tab: it takes over the given list view and lays it above a right-aligned pair
 * of buttons. The buttons' object names come from the caller, and their clicks go to the given
 * callbacks.
 */
#include "client/schedule/SendListPage.h"

#include "client/widgets/ListModelsView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

SendListPage::SendListPage(ListView* list, const QString& cancelName, const QString& clearName,
                           std::function<void()> onCancel, std::function<void()> onClear, QWidget* parent)
    : QWidget(parent),
      m_cancel(new QPushButton(QStringLiteral("取消发送"), this)),
      m_clear(new QPushButton(QStringLiteral("清空列表"), this)) {
    m_cancel->setObjectName(cancelName);
    m_clear->setObjectName(clearName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    if (list) {
        list->setParent(this);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->show();
        layout->addWidget(list, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_clear);
    buttons->addSpacing(8);
    layout->addLayout(buttons);
    // Each callback is moved into its lambda; an empty one makes the click do nothing.
    connect(m_cancel, &QPushButton::clicked, this, [f = std::move(onCancel)] {
        if (f) f();
    });
    connect(m_clear, &QPushButton::clicked, this, [f = std::move(onClear)] {
        if (f) f();
    });
}

}  // namespace tavo
