#pragma once

// Seeds the service emulator with components, their versions and their files, and runs a
// built program of ours in a temporary program folder with the test seams.

#include "tests/support/Emulator.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace tavo::test {

struct ServedComponent {
    QString name;
    QString version;
    QList<QPair<QString, QByteArray>> files;  // file name, bytes served
};

// Replaces the emulator's tblLU, tblLF and files with these components.
inline bool seedComponents(Emulator& emu, const QList<ServedComponent>& components) {
    QJsonArray lu, lf;
    QJsonObject files;
    int tl = 0, tf = 0;
    for (const ServedComponent& c : components) {
        ++tl;
        lu.append(QJsonObject{{"tlID", tl}, {"tlName", c.name}, {"tlVer", c.version}});
        for (const auto& f : c.files) {
            lf.append(QJsonObject{{"tfID", ++tf}, {"tlID", tl}, {"tfName", f.first}, {"tfSize", int(f.second.size())}});
            files.insert(f.first, QJsonObject{{"base64", QString::fromLatin1(f.second.toBase64())}});
        }
    }
    return emu.seed(QJsonObject{{"tables", QJsonObject{{"tblLU", lu}, {"tblLF", lf}}}, {"files", files}});
}

// A shell script that records its arguments (one per line, after their count) into record.
inline QByteArray recordingScript(const QString& record, const QString& extra = {}) {
    return QStringLiteral("#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '%1'\n%2\n")
        .arg(record, extra)
        .toUtf8();
}

// A temporary root with "program" (the program folder) and "config" beside it.
class ProgramRoot {
public:
    ProgramRoot() {
        QDir(m_root.path()).mkpath(QStringLiteral("program"));
        QDir(m_root.path()).mkpath(QStringLiteral("config"));
    }
    QString root() const { return m_root.path(); }
    QString program() const { return m_root.filePath(QStringLiteral("program")); }
    QString inProgram(const QString& name) const { return QDir(program()).filePath(name); }
    QString inRoot(const QString& name) const { return m_root.filePath(name); }
    QString trace() const { return inRoot(QStringLiteral("trace.txt")); }

    QProcessEnvironment environment(const QStringList& extra) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TAVOSMS_HOME"), program());
        env.insert(QStringLiteral("TAVOSMS_CONFIG"), inRoot(QStringLiteral("config")));
        env.insert(QStringLiteral("TAVOSMS_MSGTRACE"), trace());
        env.insert(QStringLiteral("TAVOSMS_AUTOANSWER"), QStringLiteral("ok"));
        for (const QString& kv : extra) env.insert(kv.section('=', 0, 0), kv.section('=', 1));
        return env;
    }

private:
    QTemporaryDir m_root;
};

// Waits, within the bound, until pred() holds.
template <typename Pred>
bool waitUntil(Pred pred, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (pred()) return true;
        QThread::msleep(50);
    }
    return pred();
}

}  // namespace tavo::test
