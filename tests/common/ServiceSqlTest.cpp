/*
 * Tests ServiceSql, which fills each "?" of a statement in turn. Numbers and digit strings are
 * written bare and texts are quoted with their apostrophes doubled. The whole text is refused when
 * a value falls outside its kind or the argument count differs from the placeholders. SqlQuote is
 * also tested alone.
 */
#include "client/common/ServiceSql.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

TEST(ServiceSqlTest, NumbersGoBareAndTextsQuotedWithDoubledApostrophes) {
    EXPECT_EQ(ServiceSql(QStringLiteral("Select * from tblRevOpt Where usID=? And Account=?"),
                         {SqlArg::digits(QStringLiteral("10001")), SqlArg::text(QStringLiteral("admin"))}),
              QStringLiteral("Select * from tblRevOpt Where usID=10001 And Account='admin'"));
    // A negative number is written bare; each apostrophe in the text is doubled.
    EXPECT_EQ(
        ServiceSql(QStringLiteral("Values(?,?,?)"), {SqlArg::number(-3), SqlArg::text(QStringLiteral("O'Brien's")),
                                                     SqlArg::text(QStringLiteral("你好?"))}),
        QStringLiteral("Values(-3,'O''Brien''s','你好?')"));
    // A "?" inside a value is not a placeholder.
    EXPECT_EQ(ServiceSql(QStringLiteral("a=? b=?"), {SqlArg::text(QStringLiteral("?")), SqlArg::number(1)}),
              QStringLiteral("a='?' b=1"));
}

TEST(ServiceSqlTest, ValuesOutsideTheirDomainOrAMiscountRefuseTheWholeText) {
    // Digits must be nonempty ASCII 0–9 only, so a sign, exponent, blank, semicolon or full-width
    // digit fails.
    const char* badDigits[] = {"", "1 OR 1=1", "-5", "12;Delete From tblRM", "1e3", "１"};
    for (const char* bad : badDigits)
        EXPECT_FALSE(ServiceSql(QStringLiteral("usID=?"), {SqlArg::digits(QString::fromUtf8(bad))})) << bad;
    // A NUL character inside a text refuses the statement.
    EXPECT_FALSE(ServiceSql(QStringLiteral("a=?"), {SqlArg::text(QStringLiteral("x") + QChar(u'\0'))}));
    // A text the code page cannot carry would be kept by the service with "?" in its place.
    EXPECT_FALSE(ServiceSql(QStringLiteral("a=?"), {SqlArg::text(QString::fromUtf16(u"已收到\U0001F600"))}));
    // A lone high surrogate cannot be encoded and is refused as well.
    EXPECT_FALSE(ServiceSql(QStringLiteral("a=?"), {SqlArg::text(QString::fromUtf16(u"x\xD800"))}));
    // The euro sign is in the code page, so this text passes unchanged.
    EXPECT_EQ(ServiceSql(QStringLiteral("a=?"), {SqlArg::text(QStringLiteral("已收到€"))}),
              QStringLiteral("a='已收到€'"));
    // Two placeholders with one argument, or one with two, both give no result.
    EXPECT_FALSE(ServiceSql(QStringLiteral("a=? b=?"), {SqlArg::number(1)}));
    EXPECT_FALSE(ServiceSql(QStringLiteral("a=?"), {SqlArg::number(1), SqlArg::number(2)}));
    // With no placeholders and no arguments the statement is returned as given.
    EXPECT_EQ(ServiceSql(QStringLiteral("Select pInfo from tblPublicInfo"), {}),
              QStringLiteral("Select pInfo from tblPublicInfo"));
}

TEST(ServiceSqlTest, QuoteAloneClosesAnInjectionAttempt) {
    EXPECT_EQ(SqlQuote(QStringLiteral("x' Or '1'='1")), QStringLiteral("'x'' Or ''1''=''1'"));
    // A null string quotes to two apostrophes.
    EXPECT_EQ(SqlQuote(QString()), QStringLiteral("''"));
}

}  // namespace
}  // namespace tavo
