#pragma once

// Two copies of one filled store for a benchmark: ours, opened through the data component,
// and a twin that the raw-SQLite reference works on, so neither side sees the other's writes.

#include "platform/store/DataSets.h"
#include "platform/store/Store.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace tavo::bench {

struct StoreTwins {
    QTemporaryDir tmp;
    QString ours;
    QString theirs;
    std::shared_ptr<DataSets> store;
    sqlite3* raw = nullptr;

    StoreTwins() = default;
    StoreTwins(const StoreTwins&) = delete;
    StoreTwins& operator=(const StoreTwins&) = delete;
    ~StoreTwins() {
        if (raw) sqlite3_close(raw);
    }

    // Makes a fresh store, fills it through fill, copies it and opens both; false (with the
    // reason on stderr) when any step fails.
    bool open(const std::function<void(sqlite3*)>& fill) {
        ours = tmp.filePath(QStringLiteral("StanDard.mdb"));
        theirs = tmp.filePath(QStringLiteral("raw.mdb"));
        QString error;
        if (!CreateStore(ours, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        sqlite3* db = nullptr;
        sqlite3_open(ours.toUtf8().constData(), &db);
        fill(db);
        sqlite3_close(db);
        if (!QFile::copy(ours, theirs) || sqlite3_open(theirs.toUtf8().constData(), &raw) != SQLITE_OK) {
            std::fprintf(stderr, "cannot copy the store\n");
            return false;
        }
        store = std::make_shared<DataSets>();
        if (!store->DatInit(DataSets::ConnectionString(ours)) || !store->DatQefInit(DataSets::ConnectionString(ours))) {
            std::fprintf(stderr, "%s\n", qPrintable(store->lastError()));
            return false;
        }
        return true;
    }
};

}  // namespace tavo::bench
