// Saved logins: the offline check and the change of password, on the hashes beside the rows.

#include "platform/store/DataSetsImpl.h"
#include "platform/store/PasswordHash.h"

namespace tavo {

using namespace sets;

// Returns true as soon as any saved hash for this LB accepts the password, since several rows may
// share one LB; a read failure also returns false but leaves its message in d->error.
bool DataSets::CheckOfflineLogin(const QString& lb, const QString& password) {
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return false;
    SqliteStatement st(*db, QStringLiteral("SELECT PswHash FROM tblUser WHERE LB = ?1 AND PswHash IS NOT NULL"));
    st.bind(1, lb);
    while (st.step())
        if (verifyPasswordHash(password, st.text(0))) return true;
    if (!st.ok()) d->error = st.error();
    return false;
}

// Rewrites the hash of every row of this name whose saved hash accepts the old password; false
// with no error set when none does.
bool DataSets::ChangeSavedPassword(const QString& name, const QString& oldPassword, const QString& newPassword) {
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return false;
    QList<qint64> ids;
    {
        SqliteStatement st(*db,
                           QStringLiteral("SELECT ID, PswHash FROM tblUser WHERE Name = ?1 AND PswHash IS NOT NULL"));
        st.bind(1, name);
        while (st.step())
            if (verifyPasswordHash(oldPassword, st.text(1))) ids.append(st.int64(0));
        if (!st.ok()) {
            d->error = st.error();
            return false;
        }
    }
    if (ids.isEmpty()) return false;
    // An already open transaction is refused with kBusy rather than joined.
    if (db->inTransaction()) {
        d->error = kBusy;
        return false;
    }
    SqliteTransaction tx(*db);
    for (const qint64 id : ids) {
        // Each row gets its own hash of the new password.
        const QString hash = makePasswordHash(newPassword);
        if (hash.isEmpty()) {
            d->error = QStringLiteral("the password could not be hashed");
            return false;
        }
        if (!db->exec(QStringLiteral("UPDATE tblUser SET PswHash=?1 WHERE ID=?2"), {hash, id})) {
            d->error = db->lastError();
            return false;
        }
    }
    // The changed hashes count as saved only once this commit succeeds.
    if (!tx.commit()) {
        d->error = db->lastError();
        return false;
    }
    return true;
}

}  // namespace tavo
