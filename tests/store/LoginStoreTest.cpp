#include "platform/store/PasswordHash.h"
#include "tests/store/StoreFixture.h"

using namespace tavo;
using tavo::test::StoreFixture;

namespace {

class LoginStoreTest : public StoreFixture {
protected:
    // The login window's write of its first saved-login row after an online login.
    void remember(const QString& lb, const QString& name, const QString& password, bool ticked) {
        RecordsetPtr rs = ds->GetRs("Login");
        ASSERT_TRUE(rs);
        if (rs->eof()) rs->addNew();
        rs->setValue(u"Name", name);
        rs->setValue(u"LB", lb);
        if (ticked) {
            rs->setValue(u"Psw", password);
            rs->setValue(u"Note", QString(""));
        } else {
            rs->setValue(u"Note", "1");
        }
        ASSERT_TRUE(ds->DatSave("Login", rs)) << ds->lastError().toStdString();
        rs->moveFirst();
        EXPECT_TRUE(rs->text(u"Psw").isEmpty());  // the set handed back holds no password either
    }
    QString storedPsw() { return column("SELECT Psw FROM tblUser").join(","); }
};

}  // namespace

TEST_F(LoginStoreTest, SavedLoginsKeepASaltedHashNeverThePassword) {
    // First online login without "remember": no password, so no offline entry yet.
    remember("482700", "alice", "s3cret", false);
    EXPECT_FALSE(ds->CheckOfflineLogin("482700", "s3cret"));
    EXPECT_FALSE(ds->CheckOfflineLogin("482700", ""));
    EXPECT_EQ(count("tblUser", "PswHash IS NOT NULL"), 0);

    // With "remember" ticked the hash is written; Psw stays empty in the file.
    remember("482700", "alice", "s3cret", true);
    EXPECT_EQ(storedPsw(), QString());
    const QString hash = scalar("SELECT PswHash FROM tblUser").toString();
    EXPECT_TRUE(hash.startsWith("pbkdf2-sha256$"));
    EXPECT_FALSE(hash.contains("s3cret"));
    EXPECT_TRUE(ds->CheckOfflineLogin("482700", "s3cret"));
    EXPECT_FALSE(ds->CheckOfflineLogin("482700", "S3cret"));
    EXPECT_FALSE(ds->CheckOfflineLogin("482701", "s3cret"));

    // Unticked later: the password stored earlier stays usable offline.
    remember("482700", "alice", "s3cret", false);
    EXPECT_EQ(scalar("SELECT PswHash FROM tblUser").toString(), hash);
    EXPECT_TRUE(ds->CheckOfflineLogin("482700", "s3cret"));

    // A change of password moves the hash of the rows that held the old one.
    EXPECT_FALSE(ds->ChangeSavedPassword("alice", "wrong", "n3w"));
    EXPECT_FALSE(ds->ChangeSavedPassword("bob", "s3cret", "n3w"));
    EXPECT_TRUE(ds->ChangeSavedPassword("alice", "s3cret", "n3w"));
    EXPECT_TRUE(ds->CheckOfflineLogin("482700", "n3w"));
    EXPECT_FALSE(ds->CheckOfflineLogin("482700", "s3cret"));
    // Two hashes of one password differ: each is salted.
    remember("482700", "alice", "n3w", true);
    EXPECT_NE(scalar("SELECT PswHash FROM tblUser").toString(), hash);
    EXPECT_EQ(count("tblUser"), 1);
}

TEST_F(LoginStoreTest, AnEmptyPasswordRememberedOnTheFirstLoginWorksOffline) {
    remember("482700", "carol", "", true);
    EXPECT_TRUE(ds->CheckOfflineLogin("482700", ""));
    EXPECT_FALSE(ds->CheckOfflineLogin("482700", "x"));
}

TEST_F(LoginStoreTest, LoginsSavedByEarlierVersionsStillVerifyOffline) {
    // Rows written by the earlier hashing code (Qt's PBKDF2 digestor), copied from a store it
    // made: the hashes keep their form, so these must verify as they did.
    struct Saved {
        const char* lb;
        const char* name;
        const char* password;
        const char* hash;
    };
    const Saved saved[] = {
        {"482700", "alice", "s3cret",
         "pbkdf2-sha256$100000$iw/zg66vilPAgPdcAb2IfA==$5Qmel9MmOTg242Ez+83xk3s0Q8WBmOaoN96PcoKLzkY="},
        {"10001", "张三", "密码Pass1",
         "pbkdf2-sha256$100000$1p/bbg2IjYzyCxJWxVjdNw==$kmmCZSCydwrSKVVzhPKvdCMQdVyTuZdqrz0jb879I0c="},
        {"20002", "bob", "",
         "pbkdf2-sha256$100000$8nJWwUEyZ7jDwAa2gzLBiA==$TNBH37J0Z8nDY1wblIGho74VpSeARlac/PD9w9w/UiE="},
    };
    for (const Saved& s : saved)
        ASSERT_TRUE(db().exec("INSERT INTO tblUser (Name, Psw, LB, Note, PswHash) VALUES (?1, '', ?2, '', ?3)",
                              {QString::fromUtf8(s.name), QString::fromUtf8(s.lb), QString::fromUtf8(s.hash)}));
    for (const Saved& s : saved) {
        SCOPED_TRACE(s.lb);
        EXPECT_TRUE(ds->CheckOfflineLogin(QString::fromUtf8(s.lb), QString::fromUtf8(s.password)));
        EXPECT_FALSE(ds->CheckOfflineLogin(QString::fromUtf8(s.lb), QString::fromUtf8(s.password) + "x"));
    }
    // A password saved now verifies the same way, and one save derives one key.
    const long long before = passwordDerivationCount();
    remember("30003", "dave", "n3w", true);
    EXPECT_EQ(passwordDerivationCount() - before, 1);
    EXPECT_TRUE(ds->CheckOfflineLogin("30003", "n3w"));
}
