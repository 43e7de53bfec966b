/*
 * Implements the card directory over the local store's CardData recordset, fetched afresh by
 * cards() on each call, which uses the given store or gDataSets and throws when neither gives a
 * recordset. find takes the first record whose CellPhone equals the number; barredNumbers filters
 * on State not 0 and collects the CellPhone texts.
 */
#include "client/send/CardDirectory.h"

#include "client/common/Session.h"
#include "platform/store/DataSets.h"

#include <stdexcept>

namespace tavo {

namespace {

class StoreCardDirectory final : public ICardDirectory {
public:
    explicit StoreCardDirectory(std::shared_ptr<DataSets> store) : m_store(std::move(store)) {}

    std::optional<CardInfo> find(const QString& cellPhone) override {
        RecordsetPtr rs = cards();
        // An exact match only; no match gives no card rather than an error.
        if (!rs->findFirst(Predicate::equal(QStringLiteral("CellPhone"), cellPhone))) return std::nullopt;
        CardInfo card;
        card.cellPhone = rs->text(u"CellPhone");
        card.name = rs->text(u"Name");
        card.state = rs->integer(u"State");
        return card;
    }

    QSet<QString> barredNumbers() override {
        RecordsetPtr rs = cards();
        rs->setFilter(Predicate::notEqual(QStringLiteral("State"), 0));
        const int phone = rs->fieldIndex(u"CellPhone");
        QSet<QString> out;
        out.reserve(rs->recordCount());
        for (qsizetype i = 0, n = rs->recordCount(); i < n; ++i) out.insert(rs->textAt(i, phone));
        return out;
    }

private:
    RecordsetPtr cards() {
        // gDataSets is read at every call, so a store opened later still counts.
        std::shared_ptr<DataSets> store = m_store ? m_store : gDataSets;
        if (!store) throw std::runtime_error("本地数据库未打开");
        RecordsetPtr rs = store->GetRs(QStringLiteral("CardData"));
        // The store's own error text is passed on when it has one.
        if (!rs)
            throw std::runtime_error(store->lastError().isEmpty() ? std::string("无法读取名片数据")
                                                                  : store->lastError().toStdString());
        return rs;
    }

    std::shared_ptr<DataSets> m_store;
};

}  // namespace

std::unique_ptr<ICardDirectory> makeStoreCardDirectory(std::shared_ptr<DataSets> store) {
    return std::make_unique<StoreCardDirectory>(std::move(store));
}

}  // namespace tavo
