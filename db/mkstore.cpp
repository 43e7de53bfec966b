// Makes a fresh local store at the path given: tavo_mkstore <file>.
// A build step: an earlier store at that path is replaced.

#include "platform/store/Store.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tavo_mkstore <file>\n");
        return 2;
    }
    const QString path = args[1];
    if (QFile::exists(path) && !QFile::remove(path)) {
        std::fprintf(stderr, "tavo_mkstore: cannot replace %s\n", qPrintable(path));
        return 1;
    }
    QString error;
    if (!tavo::CreateStore(path, &error)) {
        std::fprintf(stderr, "tavo_mkstore: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
