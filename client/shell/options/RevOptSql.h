#pragma once

// The statements on the service's reply options (table tblRevOpt), one row per enterprise ID
// and account. Every value goes through ServiceSql: the enterprise ID must be digits, the
// texts are quoted with their apostrophes doubled. nullopt when a value fails its check,
// and then nothing may be sent.

#include <QString>

#include <optional>

namespace tavo {

std::optional<QString> RevOptReadSql(const QString& usId, const QString& account);
std::optional<QString> RevOptDeleteSql(const QString& usId, const QString& account);
// The delete, then the insert of the new row, as one text separated by ";".
std::optional<QString> RevOptReplaceSql(const QString& usId, const QString& account, qint32 isAll,
                                        const QString& revCode, const QString& reCt);

}  // namespace tavo
