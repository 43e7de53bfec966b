// What a screen reader says for the client's windows as the program builds them: every field
// a user can move to is named (by its label), every list, table and tree is named, nothing
// empty (a label, an empty page) is a stop of Tab, every button says in words what it does,
// and nothing is reported at a place outside its window.

#include "client/app/ClientMain.h"
#include "client/common/Session.h"
#include "client/shell/login/frmLogin.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/shell/options/frmOpt.h"
#include "tests/shell/options/OptionsFakes.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/FixedClock.h"
#include "tests/support/MemoryKeyring.h"
#include "tests/support/ScriptedPrompter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace tavo {
namespace {

QString spokenName(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (!iface) return {};
    // A combo box's name here is its value; a reader names it by the label it is labelled by.
    if (qobject_cast<QComboBox*>(w) && w->accessibleName().isEmpty()) {
        const auto labels = iface->relations(QAccessible::Label);
        return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name).trimmed();
    }
    return iface->text(QAccessible::Name).trimmed();
}

// Where a widget sits, for the failure message: its object names up to the window.
QString pathOf(const QWidget* w) {
    QStringList names;
    for (const QWidget* at = w; at; at = at->isWindow() ? nullptr : at->parentWidget())
        names.prepend(
            QStringLiteral("%1(%2)").arg(at->objectName(), QString::fromLatin1(at->metaObject()->className())));
    return names.join(QLatin1Char('/'));
}

bool isInput(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QComboBox*>(w);
}

// Parts of a compound control that readers see through the control itself: a spin box's or a
// combo box's own line, a list's headers and corner button, and the parts Qt adds and names
// itself (a tool bar's overflow button).
bool isPartOfAControl(const QWidget* w) {
    if (w->objectName().startsWith(QLatin1String("qt_"))) return true;
    const QWidget* parent = w->parentWidget();
    return parent && (qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QComboBox*>(parent) ||
                      qobject_cast<const QAbstractItemView*>(parent));
}

// What a reader would find wrong in one window: every widget of it, shown or not (a page not
// yet opened, a field that shows with a check box), is looked at as it will be read.
QStringList unnamedIn(QWidget* window) {
    QStringList found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || isPartOfAControl(w)) continue;
        const QString name = spokenName(w);
        const bool focusable = w->focusPolicy() != Qt::NoFocus;
        if (focusable && isInput(w) && name.isEmpty()) found << QStringLiteral("field without a name: ") + pathOf(w);
        if (qobject_cast<QAbstractItemView*>(w) && name.isEmpty())
            found << QStringLiteral("list without a name: ") + pathOf(w);
        // Anything Tab stops at must have something to say (a widget that hands its focus on is
        // no stop itself).
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && name.isEmpty() &&
            iface->text(QAccessible::Value).isEmpty())
            found << QStringLiteral("empty stop of Tab: ") + pathOf(w);
        if (qobject_cast<QAbstractButton*>(w) &&
            std::none_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); }))
            found << QStringLiteral("button named without words (\"%1\"): ").arg(name) + pathOf(w);
        if (w->isVisible()) {
            const QRect where = QAccessible::queryAccessibleInterface(w)->rect();
            const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
            if (!where.isEmpty() && !inside.intersects(where))
                found << QStringLiteral("reported outside its window: ") + pathOf(w);
        }
    }
    return found;
}

// Each fault on a line of its own.
std::string listed(const QStringList& faults) {
    return faults.isEmpty() ? std::string() : ("\n  " + faults.join(QStringLiteral("\n  "))).toStdString();
}

// The names of the fields under a widget, in order.
QStringList fieldNamesIn(QWidget* parent) {
    QStringList names;
    for (QWidget* w : parent->findChildren<QWidget*>())
        if (isInput(w) && !isPartOfAControl(w)) names << spokenName(w);
    names.sort();
    return names;
}

class AccessibleNamesTest : public test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ResetSession();
    }
    void TearDown() override {
        ResetSession();
        StoreFixture::TearDown();
    }

    ScriptedPrompter prompter;
    FixedClock fixed{QDateTime(QDate(2026, 7, 9), QTime(16, 45, 10))};
};

TEST_F(AccessibleNamesTest, TheMainWindowWithEveryPage) {
    MainEnvironment env;
    env.prompter = &prompter;
    env.clock = &fixed;
    env.isOnline = [] { return false; };
    frmMain window(env);
    WireClient();
    mainWindowSetup()(window);
    window.resize(1100, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(listed(unnamedIn(&window)), "");
    // The fields are named by the words of their labels.
    const struct {
        const char* page;
        QStringList names;
    } pages[] = {
        {"CustomPage", {"发送日期", "发送时间", "短信模板"}},
        {"ComposePage", {"发送日期", "发送日期", "发送时间", "发送时间", "短信内容", "短信模板", "输入号码"}},
        {"ursRev", {"姓名", "开始时间", "手机号码", "结束时间"}},
    };
    for (const auto& [page, names] : pages) {
        QWidget* holder = window.findChild<QWidget*>(QLatin1String(page));
        ASSERT_NE(holder, nullptr) << page;
        QStringList want = names;
        want.sort();
        EXPECT_EQ(fieldNamesIn(holder).join(u' ').toStdString(), want.join(u' ').toStdString()) << page;
    }
    window.controller().stopTimers();
}

TEST_F(AccessibleNamesTest, TheLoginWindow) {
    MemoryKeyring keyring;
    LoginController::Deps deps;
    deps.prompter = &prompter;
    deps.keyring = &keyring;
    deps.showReinstall = [] { return false; };
    deps.showMainWindow = [] {};
    deps.initSrv = [] {};
    deps.endProgram = [] {};
    frmLogin window(false, nullptr, std::move(deps));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(listed(unnamedIn(&window)), "");
    // The fields by the words of their labels.
    EXPECT_EQ(spokenName(window.txtSvi), QStringLiteral("企业ID"));
    EXPECT_EQ(spokenName(window.txtUser), QStringLiteral("用户名"));
    EXPECT_EQ(spokenName(window.txtPsw), QStringLiteral("登陆密码"));
}

TEST_F(AccessibleNamesTest, TheOptionsWindow) {
    test::FakeSqlExchange sql;
    test::FakeAutostart autostart;
    OptionsController::Deps deps{prompter,
                                 *ds,
                                 sql,
                                 autostart,
                                 [] { return false; },
                                 {},
                                 QStringLiteral("/opt/tavo"),
                                 QStringLiteral("/opt/tavo/TavoSMS"),
                                 100,
                                 1};
    frmOpt window(std::make_unique<OptionsController>(std::move(deps)));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(listed(unnamedIn(&window)), "");
    EXPECT_EQ(spokenName(window.txtIsb), QStringLiteral("短信落款"));
}

}  // namespace
}  // namespace tavo
