/*
 * SystemClock reads local time; instance returns one shared function-local object.
 */
#include "platform/core/Clock.h"

namespace tavo {

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

}  // namespace tavo
