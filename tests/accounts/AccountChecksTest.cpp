// The input checks of the add-account and change-password windows, in their order.
#include "client/accounts/AccountChecks.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

using F = InputProblem::Field;

TEST(AccountChecks, NewAccountChecksRunInOrder) {
    // The existence lookup handed to CheckNewAccount; only these two names count as taken, so
    // "superAdmin" reaches the existence check after passing the format checks.
    const auto exists = [](const QString& n) {
        return n == QStringLiteral("superAdmin") || n == QStringLiteral("sales01");
    };
    // Each row expects the first failing check's message, focus field, select-all flag and
    // password-clearing flag. Rows walk the checks in order: name start, name characters, name
    // length, existence, then password confirmation, password characters and password length.
    struct Case {
        const char* name;
        const char* psw;
        const char* confirm;
        const char* text;  // nullptr: passes
        F focus;
        bool selectAll;
        bool clear;
    } cases[] = {
        {"", "secret1", "secret1", "用户名必须以字母开头，长度为5-20位！", F::Name, false, false},
        {"1abcd", "secret1", "secret1", "用户名必须以字母开头，长度为5-20位！", F::Name, false, false},
        {"ab cde", "secret1", "secret1", "用户名只能由英文、数字、下划线组成，长度为5-20位！", F::Name, false, false},
        {"ab_c", "secret1", "secret1", "用户名长度为必须5-20位，请重新输入！", F::Name, false, false},
        {"abcdefghijklmnopqrstu", "secret1", "secret1", "用户名长度为必须5-20位，请重新输入！", F::Name, false, false},
        {"superAdmin", "secret1", "secret1", "该帐户已存在", F::Name, true, false},
        {"abcde", "secret1", "secret2", "密码未被确认，请确保密码和确认密码完全相符", F::Password, false, true},
        {"abcde", "se cret", "se cret", "密码只能由英文、数字、下划线组成，请重新输入！", F::Password, false, false},
        {"abcde", "abc12", "abc12", "密码的长度必须为6-20位，请重新输入！", F::Password, false, false},
        {"abcde", "", "", "密码的长度必须为6-20位，请重新输入！", F::Password, false, false},
        {"abcde", "secret1", "secret1", nullptr, F::Name, false, false},
        {"Sub_07", "a_b_c_1", "a_b_c_1", nullptr, F::Name, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto p =
            CheckNewAccount(QString::fromUtf8(k.name), QString::fromUtf8(k.psw), QString::fromUtf8(k.confirm), exists);
        // A null text marks a row that must pass every check.
        if (!k.text) {
            EXPECT_FALSE(p.has_value());
            continue;
        }
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->text, QString::fromUtf8(k.text));
        EXPECT_EQ(p->focus, k.focus);
        EXPECT_EQ(p->selectAll, k.selectAll);
        EXPECT_EQ(p->clearPasswords, k.clear);
        // In this table only the confirmation-mismatch row clears the passwords, and that row is
        // also the only one expected to carry a title.
        EXPECT_EQ(p->title, k.clear ? QStringLiteral("提示信息") : QString());
    }
}

TEST(AccountChecks, PasswordChangeChecksRunInOrder) {
    const QString current = QStringLiteral("old_pass1");
    // In this window the password length is checked before confirmation and characters, the
    // reverse of the new-account order. For example, "new pass" has a valid length and a matching
    // confirmation, so it reaches the character check.
    struct Case {
        const char* old;
        const char* psw;
        const char* confirm;
        const char* text;
        F focus;
    } cases[] = {
        {"", "newpass", "newpass", "旧密码不能为空", F::OldPassword},
        {"wrong", "newpass", "newpass", "输入的旧密码验证失败", F::OldPassword},
        {"old_pass1", "abcde", "abcde", "密码的长度必须为6-20位，请重新输入", F::Password},
        {"old_pass1", "abcdefghijklmnopqrstu", "abcdefghijklmnopqrstu", "密码的长度必须为6-20位，请重新输入",
         F::Password},
        {"old_pass1", "newpass", "newpasx", "密码未被确认，请确保密码和确认密码完全相符", F::Password},
        {"old_pass1", "new pass", "new pass", "密码只能由英文、数字、下划线组成，请重新输入！", F::Password},
        {"old_pass1", "new_pass", "new_pass", nullptr, F::Password},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.psw);
        const auto p = CheckPasswordChange(QString::fromUtf8(k.old), QString::fromUtf8(k.psw),
                                           QString::fromUtf8(k.confirm), current);
        if (!k.text) {
            EXPECT_FALSE(p.has_value());
            continue;
        }
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->text, QString::fromUtf8(k.text));
        EXPECT_EQ(p->focus, k.focus);
    }
    // Checked apart from the table: a wrong old password asks for select-all even with empty new
    // fields, because the old-password check comes first.
    const auto wrongOld = CheckPasswordChange(QStringLiteral("x"), {}, {}, current);
    EXPECT_TRUE(wrongOld->selectAll);
    // A mismatch with a password of valid length clears both password fields and carries the
    // title.
    const auto mismatch = CheckPasswordChange(current, QStringLiteral("newpass"), QStringLiteral("other12"), current);
    EXPECT_TRUE(mismatch->clearPasswords);
    EXPECT_EQ(mismatch->title, QStringLiteral("提示信息"));
}

}  // namespace
}  // namespace tavo
