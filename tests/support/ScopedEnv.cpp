#include "tests/support/ScopedEnv.h"

#include <QtGlobal>

namespace tavo::test {

ScopedEnv::~ScopedEnv() {
    // Latest first, so a name set twice ends with the value it had before the first set.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

void ScopedEnv::set(const QByteArray& name, const QByteArray& value) {
    const char* n = name.constData();
    m_saved.append({name, qEnvironmentVariableIsSet(n) ? std::optional(qgetenv(n)) : std::nullopt});
    qputenv(n, value);
}

void ScopedEnv::setEach(const QStringList& assignments) {
    for (const QString& kv : assignments) set(kv.section('=', 0, 0).toUtf8(), kv.section('=', 1).toUtf8());
}

}  // namespace tavo::test
