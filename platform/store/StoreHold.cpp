/*
 * Reports whether the shared process store is mid-transaction or lent, so that saves can wait.
 */
#include "platform/store/StoreHold.h"

#include "platform/store/DataSets.h"
#include "platform/store/Sqlite.h"

namespace tavo {

bool ProcessStoreHeld() {
    const std::shared_ptr<SqliteDb> db = DataSets::processStore();
    return db && (db->inTransaction() || db->isLent());
}

}  // namespace tavo
