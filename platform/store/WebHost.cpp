/*
 * Builds the service addresses from the default host, which a non-blank TAVOSMS_WEBHOST value
 * replaces after trimming.
 */
#include "platform/store/WebHost.h"

namespace tavo {

QString defaultWebHost() {
    const QString env = qEnvironmentVariable("TAVOSMS_WEBHOST").trimmed();
    return env.isEmpty() ? QString::fromLatin1(kDefaultWebHost) : env;
}

QString secureServiceBase() {
    return QStringLiteral("https://") + defaultWebHost() + QStringLiteral("/SMSService");
}

QString plainServiceBase() {
    return QStringLiteral("http://") + defaultWebHost() + QStringLiteral("/UnSecService");
}

}  // namespace tavo
