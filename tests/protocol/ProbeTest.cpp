// The server probe, the certificate check and the host settings, over a scripted transport.

#include "client/protocol/CerCheck.h"
#include "client/protocol/CheckServer.h"
#include "client/protocol/clsAccess.h"
#include "tests/support/FakeFetcher.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

using test::FakeFetcher;

// Sets an environment variable for one scope.
class EnvVar {
public:
    // A null value means the variable is unset for the scope. The old value, and whether it was
    // set at all, are read first so the destructor can restore them.
    EnvVar(const char* name, const QByteArray& value)
        : m_name(name), m_saved(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvVar() {
        if (m_had)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_saved;
    bool m_had;
};

// Only a body of exactly "t" means the server is up. A trailing line end, another case, a leading
// space, an empty body, markup around it, or a failed fetch all mean it is not.
TEST(CheckServerTest, OnlyTheExactMarkerCounts) {
    const struct {
        std::optional<QString> body;
        bool up;
    } cases[] = {
        {QStringLiteral("t"), true},  {QStringLiteral("t\r\n"), false},
        {QStringLiteral("T"), false}, {QStringLiteral(" t"), false},
        {QString(), false},           {QStringLiteral("<html>t</html>"), false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        FakeFetcher f;
        if (c.body)
            f.reply(*c.body);
        else
            f.fail();
        EXPECT_EQ(CheckServer(QStringLiteral("http://127.0.0.1:9"), f), c.up)
            << c.body.value_or("<none>").toStdString();
        // Each probe is a single POST to /index.asp with a form content type and an empty body.
        ASSERT_EQ(f.calls.size(), 1);
        EXPECT_EQ(f.calls.front().method, "POST");
        EXPECT_EQ(f.calls.front().url.toString(), u"http://127.0.0.1:9/index.asp");
        EXPECT_EQ(f.calls.front().contentType, "application/x-www-form-urlencoded");
        EXPECT_TRUE(f.calls.front().body.isEmpty());
    }
}

TEST(CheckServerTest, AnUnresolvableHostIsFalseWithoutAnError) {
    // This overload takes a number instead of a fetcher and uses the network. An unresolvable host
    // and a string that is not a URL both give false.
    EXPECT_FALSE(CheckServer(QStringLiteral("http://no-such-host.invalid"), 3000));
    EXPECT_FALSE(CheckServer(QStringLiteral("not a url"), 3000));
}

TEST(CheckServerTest, ServiceHostsComeFromTheEnvironmentOrTheDefaults) {
    {
        EnvVar hosts("TAVOSMS_HOSTS", QByteArray());
        // With the variable unset, the two built-in hosts are returned.
        EXPECT_EQ(DefaultServiceHosts(), (QStringList{kDefaultServiceHost1, kDefaultServiceHost2}));
    }
    {
        // The comma-separated list is split, and the space after the comma is trimmed.
        EnvVar hosts("TAVOSMS_HOSTS", "127.0.0.1:8080, 127.0.0.1:8081");
        EXPECT_EQ(DefaultServiceHosts(), (QStringList{"127.0.0.1:8080", "127.0.0.1:8081"}));
    }
    {
        EnvVar hosts("TAVOSMS_HOSTS", "127.0.0.1:8080");
        // A single host fills both places.
        EXPECT_EQ(DefaultServiceHosts(), (QStringList{"127.0.0.1:8080", "127.0.0.1:8080"}));
    }
}

TEST(CerCheckTest, BothPagesMustCarryBothMarkersAndThePlainPageComesFirst) {
    // The variable gives the plain host first, then the secure host, separated by a comma.
    EnvVar host("TAVOSMS_CERTHOST", "127.0.0.1:81,127.0.0.1:444");
    EXPECT_EQ(CertCheckHttpUrl(), u"http://127.0.0.1:81/SMSService/HttpCheck.htm");
    EXPECT_EQ(CertCheckHttpsUrl(), u"https://127.0.0.1:444/SMSService/HttpsCheck.htm");

    // This page carries both markers, while onlyOne carries just the page marker.
    const QString page = QStringLiteral("<html><title>") + kCertMarkerSystem + QStringLiteral("</title><body>") +
                         kCertMarkerPage + QStringLiteral("</body></html>");
    const QString onlyOne = QStringLiteral("<html>") + kCertMarkerPage + QStringLiteral("</html>");
    const struct {
        std::optional<QString> plain;
        std::optional<QString> secure;
        bool result;
        int requests;
    } cases[] = {
        {page, page, true, 2},     {page, onlyOne, false, 2},        {page, std::nullopt, false, 2},
        {onlyOne, page, false, 1}, {page.toLower(), page, false, 1}, {std::nullopt, page, false, 1},
    };
    for (const auto& c : cases) {
        FakeFetcher f;
        for (const auto& body : {c.plain, c.secure}) {
            if (body)
                f.reply(*body);
            else
                f.fail();
        }
        clsAccess acc(&f);
        EXPECT_EQ(acc.CerCheck(f), c.result);
        ASSERT_EQ(f.calls.size(), c.requests);
        EXPECT_EQ(f.calls[0].url.toString(), CertCheckHttpUrl());
        if (c.requests == 2) {
            EXPECT_EQ(f.calls[1].url.toString(), CertCheckHttpsUrl());
        }
    }

    // With the variable unset, the plain URL falls back to kCertCheckHttpHost.
    EnvVar unset("TAVOSMS_CERTHOST", QByteArray());
    EXPECT_EQ(CertCheckHttpUrl(), QStringLiteral("http://") + kCertCheckHttpHost + "/SMSService/HttpCheck.htm");
}

TEST(UrlForLogTest, DropsTheQueryAndCredentials) {
    // The query, the fragment and the user name with password are dropped, while the port is kept.
    EXPECT_EQ(UrlForLog(QUrl(QStringLiteral("http://u:pw@h:81/TavoSMSJM/GetSMSStock.asp?D=ABCDEF#x"))),
              u"http://h:81/TavoSMSJM/GetSMSStock.asp");
}

}  // namespace
}  // namespace tavo
