/*
 * Sends the keyword check through an xHttpKeyWord helper and re-emits its RevStateFinish reply as
 * the client's own signal. It also builds the check's address, the request text and the
 * forbidden-word message.
 */
#include "client/send/KeywordClient.h"

#include "client/protocol/xHttpKeyWord.h"

#include <QStringList>

namespace tavo {

HttpKeywordClient::HttpKeywordClient(std::function<xHttpKeyWord*()> provider, QObject* parent)
    : IKeywordClient(parent), m_provider(std::move(provider)) {}

HttpKeywordClient::~HttpKeywordClient() = default;

void HttpKeywordClient::bind(xHttpKeyWord* http) {
    // Rebinding the same helper is skipped, so no second connection and no doubled reply events.
    if (m_bound == http) return;
    // The old helper is disconnected first, so its late replies no longer reach this client.
    if (m_bound) disconnect(m_bound, nullptr, this, nullptr);
    m_bound = http;
    connect(http, &xHttpKeyWord::RevStateFinish, this, &IKeywordClient::RevStateFinish);
}

bool HttpKeywordClient::chkHttpKeyWord(const QString& url, const QString& body) {
    // The provider is asked on each call, so a helper provided later takes over from the client's
    // own.
    xHttpKeyWord* http = m_provider ? m_provider() : nullptr;
    if (!http) {
        // Its own helper is made once and parented to the client, so it is deleted with it.
        if (!m_own) m_own = new xHttpKeyWord(this);
        http = m_own;
    }
    bind(http);
    return http->chkHttpKeyWord(url, body);
}

QString keywordCheckUrl(const QString& serverUrl) {
    return serverUrl + QStringLiteral("/TavoSMSJM/CheckKeyWord.asp?");
}

QString keywordCheckRequest(const QString& usID, const QString& account, const QString& content) {
    // The service reads the fields in this order and takes Content up to the end of the
    // text; nothing is escaped (the whole text is sealed).
    return QStringLiteral("guseSvi=") + usID + QStringLiteral("&guseName=") + account + QStringLiteral("&Content=") +
           content;
}

QString forbiddenWordMessage(const QStringList& fields) {
    QString msg = QStringLiteral("你好，你所发的内容含有非法关键字：");
    // Fields start at index 1, skipping the first; {"NO","a","b"} gives "[a][b]".
    for (qsizetype i = 1; i < fields.size(); ++i) msg += QLatin1Char('[') + fields[i] + QLatin1Char(']');
    msg += QStringLiteral("，请检查后再进行发送。");
    return msg;
}

}  // namespace tavo
