// The offscreen platform the tests run on has no accessibility backend, so Qt reports
// accessibility as off and passes no event to an update handler: a list view's Focus and
// Selection events could not be seen at all. This program supplies the backend Qt asks the
// platform for. Qt looks the function up by its exported name, and a definition in the program
// comes before the library's (the link exports it, see CMakeLists.txt); the backend itself is
// Qt's own, made by its exported constructor. Only this test program does it.
#include "tests/widgets/AccessibilityOn.h"

#include <QAccessible>

#include <new>

class QPlatformAccessibility {
public:
    QPlatformAccessibility();
    virtual ~QPlatformAccessibility();
    void setActive(bool active);
};

class QPlatformIntegration {
public:
    QPlatformAccessibility* accessibility() const;
};

namespace {

QPlatformAccessibility* backend() {
    // Room well beyond the class's few fields; it lives as long as the program.
    alignas(std::max_align_t) static unsigned char room[512];
    static QPlatformAccessibility* made = new (room) QPlatformAccessibility();
    return made;
}

}  // namespace

QPlatformAccessibility* QPlatformIntegration::accessibility() const {
    return backend();
}

namespace tavo::test {

bool setAccessibilityOn(bool on) {
    backend()->setActive(on);
    return QAccessible::isActive() == on;
}

}  // namespace tavo::test
