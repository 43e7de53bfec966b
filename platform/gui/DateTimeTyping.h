#pragma once

// Typing into the date and time fields after a click. A click puts the text cursor inside a
// field's digits, where Qt's date and time edit takes no typed digit (every section is full,
// so a digit typed there makes the text invalid and is refused) and a click on a fixed part
// of the format, such as the ":00" of a whole-hour time, leaves no section to type into. The
// filter, installed on the application, selects the section under the click once the click
// is done, so the digits typed next replace that section as they do after Tab.

#include <QObject>

class QDateTimeEdit;

namespace tavo {

class DateTimeTyping final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // Installs one filter on the running application (owned by it); later calls do nothing.
    static void install();
    // Selects the section the text cursor of edit is in (or the nearest before it).
    static void selectSectionAtCursor(QDateTimeEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_delivering = false;
};

}  // namespace tavo
