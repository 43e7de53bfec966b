/*
 * Builds the three statements on tblRevOpt, each handing its values to ServiceSql in placeholder
 * order; a nullopt from ServiceSql is passed on unchanged, so a failed check means no statement
 * text at all.
 */
#include "client/shell/options/RevOptSql.h"

#include "client/common/ServiceSql.h"

namespace tavo {

namespace {
const QString kWhere = QStringLiteral(" From tblRevOpt Where usID=? And Account=?");
}

std::optional<QString> RevOptReadSql(const QString& usId, const QString& account) {
    return ServiceSql(QStringLiteral("Select * from tblRevOpt Where usID=? And Account=?"),
                      {SqlArg::digits(usId), SqlArg::text(account)});
}

std::optional<QString> RevOptDeleteSql(const QString& usId, const QString& account) {
    return ServiceSql(QStringLiteral("Delete") + kWhere, {SqlArg::digits(usId), SqlArg::text(account)});
}

// The text holds two statements, so the delete's two placeholders come first and the insert's five
// follow. That is why usId and account are listed twice: for usId "12", the values are 12,
// account, 12, account, isAll, revCode, reCt.
std::optional<QString> RevOptReplaceSql(const QString& usId, const QString& account, qint32 isAll,
                                        const QString& revCode, const QString& reCt) {
    return ServiceSql(QStringLiteral("Delete") + kWhere +
                          QStringLiteral(";Insert Into tblRevOpt(usID,Account,isAll,RevCode,ReCt) Values(?,?,?,?,?)"),
                      {SqlArg::digits(usId), SqlArg::text(account), SqlArg::digits(usId), SqlArg::text(account),
                       SqlArg::number(isAll), SqlArg::text(revCode), SqlArg::text(reCt)});
}

}  // namespace tavo
