// The statements on the service's reply options: values checked, apostrophes doubled.
#include "client/shell/options/RevOptSql.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Each builder puts the enterprise id into the statement bare and wraps every text in single
// quotes with each apostrophe doubled, so o'brien is written as 'o''brien' and don't as don''t.
TEST(RevOptSql, StatementsCarryCheckedValues) {
    EXPECT_EQ(RevOptReadSql(QStringLiteral("2046"), QStringLiteral("li_ming")),
              QStringLiteral("Select * from tblRevOpt Where usID=2046 And Account='li_ming'"));
    EXPECT_EQ(RevOptDeleteSql(QStringLiteral("2046"), QStringLiteral("o'brien")),
              QStringLiteral("Delete From tblRevOpt Where usID=2046 And Account='o''brien'"));
    // The replace is the delete for the same usID and Account, then a semicolon, then the insert;
    // isAll is the integer as given and an empty QString RevCode becomes ''.
    EXPECT_EQ(RevOptReplaceSql(QStringLiteral("2046"), QStringLiteral("li_ming"), 0, QStringLiteral("13912345678"),
                               QStringLiteral("Back at 5, don't wait")),
              QStringLiteral("Delete From tblRevOpt Where usID=2046 And Account='li_ming';Insert Into "
                             "tblRevOpt(usID,Account,isAll,RevCode,ReCt) Values(2046,'li_ming',0,'13912345678','Back "
                             "at 5, don''t wait')"));
    // A "?" in a text is data, not a place for the next value.
    EXPECT_EQ(RevOptReplaceSql(QStringLiteral("7"), QStringLiteral("a"), 1, QString(), QStringLiteral("ok?")),
              QStringLiteral("Delete From tblRevOpt Where usID=7 And Account='a';Insert Into "
                             "tblRevOpt(usID,Account,isAll,RevCode,ReCt) Values(7,'a',1,'','ok?')"));
}

TEST(RevOptSql, AnEnterpriseIdOtherThanDigitsGivesNoStatement) {
    // Each id here is refused: empty, containing a space, with SQL after it, with a minus sign,
    // and full-width digits, which shows that only ASCII digits pass; each builder's result then
    // tests false.
    for (const char* id : {"", "20 46", "2046;Delete From tblRevOpt", "-1", "２０４６"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(RevOptReadSql(QString::fromUtf8(id), QStringLiteral("a")));
        EXPECT_FALSE(RevOptDeleteSql(QString::fromUtf8(id), QStringLiteral("a")));
        EXPECT_FALSE(RevOptReplaceSql(QString::fromUtf8(id), QStringLiteral("a"), 0, QString(), QString()));
    }
}

}  // namespace
}  // namespace tavo
