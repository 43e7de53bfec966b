/*
 * Tests TracingPrompter, which wraps another IPrompter. When TAVOSMS_MSGTRACE names a file, the
 * wrapper writes one tab-separated line per box or status: the kind, the title and the text, with
 * line breaks written as a literal \n. When TAVOSMS_AUTOANSWER is set, it answers boxes itself by
 * fitting the word to each box's buttons, and never reaches the prompter it wraps. EnvGuard sets
 * one of these variables for a scope and puts back its earlier state. MustNotShow turns any box
 * that gets through into a test failure. ScriptedPrompter is checked for its queue of answers, its
 * fallback to the first button and its records of what it showed.
 */
#include "platform/core/Prompter.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <QDir>

using namespace tavo;

namespace {

// Sets an environment variable for the scope of one test.
class EnvGuard {
public:
    // Keeps the old value and whether the variable was set at all, because an empty value and an
    // unset variable are different states.
    EnvGuard(const char* name, const QByteArray& value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~EnvGuard() {
        // Puts back the old value, or unsets the variable if it was not set before.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the string literals passed
    // here do.
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// A prompter that fails the test if anything reaches it.
class MustNotShow final : public IPrompter {
public:
    MsgAnswer message(const QString&, const QString&, MsgIcon, MsgButtons) override {
        ADD_FAILURE() << "box shown despite TAVOSMS_AUTOANSWER";
        return MsgAnswer::Cancel;
    }
    // File dialogs return empty here and do not fail the test. The auto-answer test below expects
    // an empty result from the wrapper in any case.
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(const QString&, const QString&) override { return {}; }
};

}  // namespace

TEST(PromptTrace, WritesOneLinePerBoxWithEscapedLineBreaks) {
    test::TempHome home;
    const QString trace = home.file(QStringLiteral("trace"));
    EnvGuard t("TAVOSMS_MSGTRACE", trace.toLocal8Bit());
    EnvGuard a("TAVOSMS_AUTOANSWER", "ok");
    TracingPrompter p(std::make_unique<MustNotShow>());
    // warn uses the program's title, which appears as TavoSMS in the trace.
    p.warn(QStringLiteral("数据库文件StanDard.mdb没找到"));
    // Both "\r\n" and "\n" become a literal backslash and n, so a text of three lines takes one
    // trace line.
    p.message(QStringLiteral("第一行\r\n第二行\n第三行"), QStringLiteral("错误"), MsgIcon::Critical);
    // A status has no title, which leaves an empty field between two tabs.
    p.status(QStringLiteral("提示信息：正在登录"));
    EXPECT_EQ(test::readText(trace), QStringLiteral("warning\tTavoSMS\t数据库文件StanDard.mdb没找到\n"
                                                    "critical\t错误\t第一行\\n第二行\\n第三行\n"
                                                    "status\t\t提示信息：正在登录\n"));
}

TEST(PromptTrace, AutoAnswerFitsTheButtonsOfEachBox) {
    struct Case {
        QByteArray env;
        MsgButtons buttons;
        MsgAnswer expected;
    };
    // The word is fitted to the buttons. "cancel" gives No on YesNo, and "no" gives Cancel on
    // OkCancel. "cancel" gives Ok on a box whose only button is Ok. "YES" gives Ok on OkCancel.
    const Case cases[] = {
        {"ok", MsgButtons::OkCancel, MsgAnswer::Ok},         {"ok", MsgButtons::YesNo, MsgAnswer::Yes},
        {"cancel", MsgButtons::OkCancel, MsgAnswer::Cancel}, {"cancel", MsgButtons::YesNo, MsgAnswer::No},
        {"yes", MsgButtons::YesNo, MsgAnswer::Yes},          {"no", MsgButtons::YesNo, MsgAnswer::No},
        {"no", MsgButtons::OkCancel, MsgAnswer::Cancel},     {"cancel", MsgButtons::YesNoCancel, MsgAnswer::Cancel},
        {"no", MsgButtons::YesNoCancel, MsgAnswer::No},      {"cancel", MsgButtons::Ok, MsgAnswer::Ok},
        {"YES", MsgButtons::OkCancel, MsgAnswer::Ok},
    };
    for (const auto& c : cases) {
        EnvGuard a("TAVOSMS_AUTOANSWER", c.env);
        TracingPrompter p(std::make_unique<MustNotShow>());
        EXPECT_EQ(p.message(QStringLiteral("?"), kProgramTitle, MsgIcon::Question, c.buttons), c.expected)
            << c.env.constData() << " buttons " << int(c.buttons);
    }
}

TEST(PromptTrace, AutoAnsweredFileDialogsAreCancelledAndNothingIsTracedWithoutTheVariable) {
    test::TempHome home;
    EnvGuard a("TAVOSMS_AUTOANSWER", "yes");
    {
        // With the variable set but empty, no trace file may be made.
        EnvGuard t("TAVOSMS_MSGTRACE", "");
        TracingPrompter p(std::make_unique<MustNotShow>());
        EXPECT_TRUE(p.openFileName(QStringLiteral("打开"), QString(), QStringLiteral("*.txt")).isEmpty());
        p.info(QStringLiteral("不记录"));
    }
    // The program folder must still have no files after the calls.
    EXPECT_TRUE(QDir(home.program()).entryList(QDir::Files).isEmpty());
}

TEST(ScriptedPrompter, AnswersInOrderThenTheFirstButton) {
    ScriptedPrompter p;
    // One queued No answers the first question; the second falls back to the first button, Yes.
    p.pushAnswer(MsgAnswer::No);
    EXPECT_FALSE(p.askYesNo(QStringLiteral("一")));
    EXPECT_TRUE(p.askYesNo(QStringLiteral("二")));
    p.status(QStringLiteral("状态"));
    // Box texts and statuses are recorded apart.
    EXPECT_EQ(p.texts(), (QStringList{QStringLiteral("一"), QStringLiteral("二")}));
    EXPECT_EQ(p.statuses(), QStringList{QStringLiteral("状态")});
}

// The tracing wrapper hands the default button on to the box it shows, traces a removal
// question like any other, and TAVOSMS_AUTOANSWER still answers it.
TEST(PromptTrace, TheDefaultButtonReachesTheBoxAndTheTrace) {
    test::TempHome home;
    const QString trace = home.file(QStringLiteral("trace"));
    EnvGuard t("TAVOSMS_MSGTRACE", trace.toLocal8Bit());
    auto inner = std::make_unique<ScriptedPrompter>();
    ScriptedPrompter* shown = inner.get();
    TracingPrompter p(std::move(inner));
    // pushEnter queues an Enter press, so the answer is the box's default button: Cancel for
    // confirmRemoval, so false; First for askOkCancel, so Ok and true.
    shown->pushEnter();
    EXPECT_FALSE(p.confirmRemoval(QStringLiteral("您确定要删除吗？")));
    shown->pushEnter();
    EXPECT_TRUE(p.askOkCancel(QStringLiteral("继续吗？")));
    ASSERT_EQ(shown->shown().size(), 2u);
    EXPECT_EQ(shown->shown()[0].defaultButton, MsgDefault::Cancel);
    EXPECT_EQ(shown->shown()[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(shown->shown()[1].defaultButton, MsgDefault::First);
    // The removal question is traced as information, the OK/Cancel one as question.
    EXPECT_EQ(test::readText(trace), QStringLiteral("information\tTavoSMS\t您确定要删除吗？\n"
                                                    "question\tTavoSMS\t继续吗？\n"));
    // From here auto-answer confirms the removal without reaching the inner prompter, so the count
    // of shown boxes stays at 2.
    EnvGuard a("TAVOSMS_AUTOANSWER", "ok");
    EXPECT_TRUE(p.confirmRemoval(QStringLiteral("您确定要删除吗？")));
    EXPECT_EQ(shown->shown().size(), 2u);
}
