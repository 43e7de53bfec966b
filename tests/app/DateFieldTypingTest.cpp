// Every date and time field of the client takes digits typed after a click, each section of
// it, the whole-hour send time included; and the reminder's time may be typed before its day.

#include "client/accounts/InstallAccountWindows.h"
#include "client/accounts/frmZd.h"
#include "client/addressbook/InstallAddressBook.h"
#include "client/addressbook/frmAddCd.h"
#include "client/catalog/InstallCatalog.h"
#include "client/common/Session.h"
#include "client/records/InstallRecordsPage.h"
#include "client/schedule/InstallSchedulePages.h"
#include "client/schedule/frmBtd.h"
#include "client/schedule/frmPlan.h"
#include "client/send/ComposePage.h"
#include "client/send/InstallComposePage.h"
#include "client/send/InstallCustomPage.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/shell/options/InstallOptionsWindow.h"
#include "platform/gui/DateTimeTyping.h"
#include "platform/store/DataSets.h"
#include "platform/store/Recordset.h"
#include "platform/store/Store.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace tavo {
namespace {

QLineEdit* lineOf(QDateTimeEdit* edit) {
    return edit->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
}

// Clicks the field's text at a character (into its middle) and types keys.
void clickAt(QDateTimeEdit* edit, int character) {
    QLineEdit* line = lineOf(edit);
    line->deselect();
    const QString text = line->text();
    const QFontMetrics m = line->fontMetrics();
    const int x = 4 + m.horizontalAdvance(text.left(character)) + m.horizontalAdvance(text.mid(character, 1)) / 2;
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
}

// Where the text of section i begins.
int sectionStart(QDateTimeEdit* edit, int index) {
    const QString text = lineOf(edit)->text();
    int from = 0, at = 0;
    for (int i = 0; i <= index; ++i) {
        const QString s = edit->sectionText(edit->sectionAt(i));
        at = int(text.indexOf(s, from));
        from = at + int(s.size());
    }
    return at;
}

// The value of one section of a date and time.
int sectionValue(const QDateTime& v, QDateTimeEdit::Section section) {
    switch (section) {
        case QDateTimeEdit::YearSection:
            return v.date().year();
        case QDateTimeEdit::MonthSection:
            return v.date().month();
        case QDateTimeEdit::DaySection:
            return v.date().day();
        case QDateTimeEdit::HourSection:
            return v.time().hour();
        case QDateTimeEdit::MinuteSection:
            return v.time().minute();
        case QDateTimeEdit::SecondSection:
            return v.time().second();
        default:
            return -1;
    }
}

// A value of the section other than its present one that keeps the field in its range, and
// the digits to type for it.
std::optional<std::pair<int, QString>> otherValue(QDateTimeEdit* edit, QDateTimeEdit::Section section) {
    const QDateTime now = edit->dateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    const QString format = edit->displayFormat();
    for (int step = 1; step < 40; ++step) {
        QDateTime v = now;
        int width = 2;
        switch (section) {
            case QDateTimeEdit::YearSection:
                v = now.addYears(step % 2 ? (step + 1) / 2 : -step / 2), width = 4;
                break;
            case QDateTimeEdit::MonthSection: {
                const int m = (d.month() - 1 + step) % 12 + 1;
                v.setDate(QDate(d.year(), m, std::min(d.day(), QDate(d.year(), m, 1).daysInMonth())));
                width = format.contains(QLatin1String("MM")) ? 2 : 1;
                break;
            }
            case QDateTimeEdit::DaySection:
                v.setDate(QDate(d.year(), d.month(), (d.day() - 1 + step) % 28 + 1));
                width = format.contains(QLatin1String("dd")) ? 2 : 1;
                break;
            case QDateTimeEdit::HourSection:
                v.setTime(QTime((t.hour() + step * 5) % 24, t.minute(), t.second()));
                break;
            case QDateTimeEdit::MinuteSection:
                v.setTime(QTime(t.hour(), (t.minute() + step * 17) % 60, t.second()));
                break;
            case QDateTimeEdit::SecondSection:
                v.setTime(QTime(t.hour(), t.minute(), (t.second() + step * 23) % 60));
                break;
            default:
                return std::nullopt;
        }
        const int n = sectionValue(v, section);
        if (v == now || v < edit->minimumDateTime() || v > edit->maximumDateTime()) continue;
        // A month or day of one digit in its format would wait for a second digit.
        if (width == 1 && n >= 10) continue;
        return std::pair{n, QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'))};
    }
    return std::nullopt;
}

// Types a new value into every section of the field after a click into that section; also
// after a click on a fixed part of the format (the ":00" of a whole-hour time).
void typeIntoEverySection(QDateTimeEdit* edit, const QString& name) {
    SCOPED_TRACE(name.toStdString() + " (" + edit->displayFormat().toStdString() + ")");
    ASSERT_TRUE(edit->isVisible() && edit->isEnabled());
    const QString text = lineOf(edit)->text();
    for (int i = 0; i < edit->sectionCount(); ++i) {
        const int start = sectionStart(edit, i);
        const int section = i;
        QTest::keyClick(edit, Qt::Key_Escape);  // nothing half typed is carried on
        const auto target = otherValue(edit, edit->sectionAt(section));
        ASSERT_TRUE(target) << "section " << section;
        clickAt(edit, start + 1 < text.size() ? start + 1 : start);
        QTest::keyClicks(edit, target->second);
        EXPECT_EQ(sectionValue(edit->dateTime(), edit->sectionAt(section)), target->first)
            << "section " << section << " typed " << target->second.toStdString() << " shows "
            << edit->text().toStdString();
    }
    if (edit->displayFormat().endsWith(QLatin1String(":00"))) {
        const auto target = otherValue(edit, QDateTimeEdit::HourSection);
        ASSERT_TRUE(target);
        clickAt(edit, int(lineOf(edit)->text().size()) - 1);
        QTest::keyClicks(edit, target->second);
        EXPECT_EQ(edit->time().hour(), target->first) << "typed after a click on \":00\"";
    }
}

// Shows the field: each stacked page (tab) on the way to it becomes the current one.
void bringIntoView(QDateTimeEdit* edit) {
    for (QWidget* w = edit; w && w->parentWidget(); w = w->parentWidget())
        if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget())) stack->setCurrentWidget(w);
    edit->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(edit->window()));
}

class DateFieldTypingTest : public ::testing::Test {
protected:
    void SetUp() override {
        DateTimeTyping::install();
        ResetSession();
    }
    void TearDown() override { ResetSession(); }

    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 7, 9), QTime(16, 45, 10))};
};

TEST_F(DateFieldTypingTest, EveryFieldOfTheMainWindowTakesTypedDigits) {
    MainEnvironment env;
    env.prompter = &prompter;
    env.clock = &clock;
    env.isOnline = [] { return false; };
    frmMain window(env);
    installComposePage(window);
    installCustomPage(window);
    installCatalog(window);
    installAddressBook(window);
    installSchedulePages(window);
    installOptionsWindow(window);
    installAccountWindows(window);
    installRecordsPage(window);
    window.resize(1100, 700);

    // The timed send: its fields open with the box, the time in whole hours.
    auto* compose = qobject_cast<ComposePage*>(window.pageWidget(MainController::kComposePage));
    ASSERT_NE(compose, nullptr);
    bringIntoView(compose->dtpSendT);
    compose->chkTime->click();
    ASSERT_EQ(compose->dtpSendT->displayFormat(), QStringLiteral("HH:00"));

    const QList<QDateTimeEdit*> fields = window.findChildren<QDateTimeEdit*>();
    EXPECT_GE(fields.size(), 12) << "the send times, the queries' and the reports' ranges";
    for (QDateTimeEdit* field : fields) {
        bringIntoView(field);
        field->setEnabled(true);  // the custom send's opens with its own box
        typeIntoEverySection(field,
                             field->objectName().isEmpty() ? field->parentWidget()->objectName() : field->objectName());
    }
    window.controller().stopTimers();
}

TEST_F(DateFieldTypingTest, EveryFieldOfTheDialogsTakesTypedDigits) {
    test::TempHome home;
    const QString path = home.file(QStringLiteral("StanDard.mdb"));
    ASSERT_TRUE(CreateStore(path));
    DataSets store(&clock);
    ASSERT_TRUE(store.DatInit(DataSets::ConnectionString(path)));
    ASSERT_TRUE(store.DatQefInit(DataSets::ConnectionString(path))) << store.lastError().toStdString();

    frmPlan plan(prompter, clock);
    plan.prepareAdd();
    frmBtd birthday(prompter, store);
    frmZd bill(prompter, clock, [] { return false; });
    const Recordset noColumns(
        QList<FieldDef>{{"fldName", FieldType::Text}, {"fldType", FieldType::Integer}, {"vwName", FieldType::Text}});
    frmAddCd card(frmAddCd::Deps{prompter, [](const QString&) { return false; }}, noColumns);
    for (QDialog* dialog : std::initializer_list<QDialog*>{&plan, &birthday, &bill, &card})
        for (QDateTimeEdit* field : dialog->findChildren<QDateTimeEdit*>()) {
            bringIntoView(field);
            field->setEnabled(true);  // the birthday opens with its box
            typeIntoEverySection(field, dialog->windowTitle());
            dialog->hide();
        }
    DataSets::closeProcessStore();
}

TEST_F(DateFieldTypingTest, AReminderTimeTypedBeforeItsDayIsTakenAndAGoneOneRefusedAtOk) {
    frmPlan plan(prompter, clock);
    plan.prepareAdd();
    plan.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plan));
    // Nine in the morning, typed while the day is still today (when nine has gone) ...
    clickAt(plan.dtpPlanT, 0);
    QTest::keyClicks(plan.dtpPlanT, QStringLiteral("0900"));
    EXPECT_EQ(plan.dtpPlanT->time(), QTime(9, 0));
    plan.xbOK_Click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("提醒时间要大于当前时间")});
    EXPECT_FALSE(plan.strDate.isValid());
    // ... then tomorrow as the day.
    clickAt(plan.dtpPlan, 9);
    QTest::keyClicks(plan.dtpPlan, QStringLiteral("10"));
    plan.xbOK_Click();
    EXPECT_EQ(plan.strDate, QDateTime(QDate(2026, 7, 10), QTime(9, 0)));
}

}  // namespace
}  // namespace tavo
