#pragma once

// The links a view keeps to its model's changes of rows, handed back when it takes another.

#include <QAbstractItemModel>
#include <QList>
#include <QMetaObject>

#include <functional>
#include <utility>

namespace tavo {

class ModelLinks {
public:
    // Lets go of the links to the model followed so far; then, for a model, calls changed
    // (on context's thread, while context lives) whenever its rows come, go or move, or it is
    // reset or laid out anew.
    void follow(QAbstractItemModel* model, QObject* context, const std::function<void()>& changed) {
        for (const QMetaObject::Connection& link : std::as_const(m_links)) QObject::disconnect(link);
        m_links.clear();
        if (!model) return;
        m_links << QObject::connect(model, &QAbstractItemModel::rowsInserted, context, changed)
                << QObject::connect(model, &QAbstractItemModel::rowsRemoved, context, changed)
                << QObject::connect(model, &QAbstractItemModel::rowsMoved, context, changed)
                << QObject::connect(model, &QAbstractItemModel::modelReset, context, changed)
                << QObject::connect(model, &QAbstractItemModel::layoutChanged, context, changed);
    }
    // One more link to the same model, let go of with the others.
    void add(const QMetaObject::Connection& link) { m_links << link; }

private:
    QList<QMetaObject::Connection> m_links;
};

}  // namespace tavo
