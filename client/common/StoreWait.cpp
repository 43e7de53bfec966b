#include "client/common/StoreWait.h"

#include "client/common/Session.h"
#include "client/common/WorkScope.h"
#include "platform/store/StoreHold.h"

#include <QTimer>

namespace tavo {

bool LocalStoreHeld() {
    return WorkScope::anyHoldsStore() || ProcessStoreHeld();
}

void WhenStoreFree(QObject* context, std::function<void()> work, std::function<bool()> held) {
    if (!held) held = &LocalStoreHeld;
    if (!held()) {
        work();
        return;
    }
    auto* check = new QTimer(context);
    check->setInterval(kStoreFreeCheckMs);
    QObject::connect(check, &QTimer::timeout, context, [check, work = std::move(work), held = std::move(held)] {
        if (held()) return;
        // Stopped and released before the work runs: the work may turn the event loop.
        check->stop();
        check->deleteLater();
        work();
    });
    check->start();
}

}  // namespace tavo
