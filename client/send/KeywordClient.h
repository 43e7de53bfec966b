#pragma once

// The keyword check as the send pages use it: post a sealed request, get the reply text
// later as an event. The real client is the protocol's xHttpKeyWord; tests script replies.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace tavo {

class xHttpKeyWord;

class IKeywordClient : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts the POST of body to url; true once it is under way. A new call replaces a
    // request still in flight (no event for the replaced one).
    virtual bool chkHttpKeyWord(const QString& url, const QString& body) = 0;

signals:
    void RevStateFinish(const QString& recState);
};

// The real client over HTTP. With a provider it sends on the helper the provider gives
// (the main window makes its helper when it loads, after the page was built); without one,
// or while the provider has none yet, on a helper of its own. Destroying it drops a request
// in flight on its own helper.
class HttpKeywordClient final : public IKeywordClient {
    Q_OBJECT
public:
    explicit HttpKeywordClient(std::function<xHttpKeyWord*()> provider = {}, QObject* parent = nullptr);
    ~HttpKeywordClient() override;
    bool chkHttpKeyWord(const QString& url, const QString& body) override;

private:
    void bind(xHttpKeyWord* http);

    std::function<xHttpKeyWord*()> m_provider;
    xHttpKeyWord* m_own = nullptr;
    QPointer<xHttpKeyWord> m_bound;
};

using KeywordClientFactory = std::function<std::unique_ptr<IKeywordClient>()>;

// The page address of the check, under the service base.
QString keywordCheckUrl(const QString& serverUrl);
// The plain request before sealing: "guseSvi=<id>&guseName=<account>&Content=<text>".
QString keywordCheckRequest(const QString& usID, const QString& account, const QString& content);

// "你好，你所发的内容含有非法关键字：[w1][w2]…，请检查后再进行发送。" for the fields after "NO".
QString forbiddenWordMessage(const QStringList& fields);

}  // namespace tavo
