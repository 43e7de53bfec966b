#pragma once

namespace tavo::test {

// Turns Qt's accessibility on or off as a screen reader would, so that item views send their
// events to an installed update handler. True when Qt now reports it so.
bool setAccessibilityOn(bool on);

}  // namespace tavo::test
