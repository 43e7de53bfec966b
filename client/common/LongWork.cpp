#include "client/common/LongWork.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace tavo {

namespace {

struct Registry {
    std::vector<LongWork*> works;
    QPointer<QObject> context;
    bool waiting = false;
    std::function<void()> then;
};

Registry& registry() {
    static Registry r;
    return r;
}

void runWhenIdle();

// Posted, so the last work's own frames have returned before then runs.
void postIdleCheck() {
    Registry& r = registry();
    if (!r.context) {
        r.waiting = false;
        r.then = nullptr;
        return;
    }
    QTimer::singleShot(0, r.context.data(), [] { runWhenIdle(); });
}

void runWhenIdle() {
    Registry& r = registry();
    if (!r.waiting || !r.works.empty()) return;
    r.waiting = false;
    std::function<void()> then = std::move(r.then);
    r.then = nullptr;
    if (then) then();
}

}  // namespace

LongWork::LongWork(std::function<void()> stop) : m_onStop(std::move(stop)) {
    Registry& r = registry();
    r.works.push_back(this);
    // A work begun while a quit waits (a timer's turn) is stopped at once.
    if (r.waiting) m_stop = true;
}

LongWork::~LongWork() {
    Registry& r = registry();
    std::erase(r.works, this);
    if (r.waiting && r.works.empty()) postIdleCheck();
}

int LongWork::running() {
    return int(registry().works.size());
}

void LongWork::stopAll(QObject* context, std::function<void()> then) {
    Registry& r = registry();
    r.context = context;
    r.then = std::move(then);
    r.waiting = true;
    // A stop hook may end its work at once; go over a copy.
    const std::vector<LongWork*> works = r.works;
    for (LongWork* w : works) {
        if (std::find(r.works.begin(), r.works.end(), w) == r.works.end()) continue;
        w->m_stop = true;
        if (w->m_onStop) w->m_onStop();
    }
    if (r.works.empty()) postIdleCheck();
}

}  // namespace tavo
