#pragma once

// Stand-ins for the collaborators of the send pages: an address book in memory, a keyword
// check whose replies the test gives, and a batch link that records what it was handed.

#include "client/send/BatchLink.h"
#include "client/send/CardDirectory.h"
#include "client/send/KeywordClient.h"

#include <QHash>
#include <QList>

#include <stdexcept>

namespace tavo::test {

class FakeCardDirectory final : public ICardDirectory {
public:
    void addCard(const QString& phone, const QString& name, qint64 state = 0) {
        m_cards.insert(phone, CardInfo{phone, name, state});
    }
    std::optional<CardInfo> find(const QString& cellPhone) override {
        ++finds;
        if (failing) throw std::runtime_error("store unavailable");
        auto it = m_cards.constFind(cellPhone);
        if (it == m_cards.constEnd()) return std::nullopt;
        return *it;
    }
    QSet<QString> barredNumbers() override {
        if (failing) throw std::runtime_error("store unavailable");
        QSet<QString> out;
        for (const CardInfo& c : m_cards)
            if (!c.mayReceive()) out.insert(c.cellPhone);
        return out;
    }
    int finds = 0;
    bool failing = false;

private:
    QHash<QString, CardInfo> m_cards;
};

class ScriptedKeywordClient final : public IKeywordClient {
public:
    struct Request {
        QString url;
        QString body;
    };
    bool chkHttpKeyWord(const QString& url, const QString& body) override {
        requests.append({url, body});
        return accept;
    }
    // The service answers.
    void reply(const QString& text) { emit RevStateFinish(text); }

    QList<Request> requests;
    bool accept = true;
};

class RecordingBatchLink final : public IBatchLink {
public:
    bool SendUdp(const NormalBatch& batch) override {
        batches.append(batch);
        if (onSend) onSend(batch);
        return result;
    }
    QList<NormalBatch> batches;
    bool result = true;
    std::function<void(const NormalBatch&)> onSend;
};

}  // namespace tavo::test
