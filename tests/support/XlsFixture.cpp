/*
 * Makes an .xls workbook by writing a JSON spec beside the target and running a python3 script on
 * it. The spec is written and closed first, then the script runs to completion, and the spec file
 * is removed whether or not the script succeeded.
 */
#include "tests/support/XlsFixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#ifndef TAVO_EMULATOR_SOURCE_DIR
#define TAVO_EMULATOR_SOURCE_DIR ""
#endif

namespace tavo::test {

bool makeXls(const QString& path, const QJsonArray& sheets, QString* error) {
    const QString specPath = path + QStringLiteral(".json");
    {
        QFile spec(specPath);
        if (!spec.open(QIODevice::WriteOnly)) {
            if (error) *error = spec.errorString();
            return false;
        }
        spec.write(QJsonDocument(QJsonObject{{QStringLiteral("sheets"), sheets}}).toJson(QJsonDocument::Compact));
    }
    QString script = qEnvironmentVariable("TAVO_SOURCE_DIR");
    if (script.isEmpty()) script = QStringLiteral(TAVO_EMULATOR_SOURCE_DIR);
    script += QStringLiteral("/tests/support/make_xls.py");
    QProcess proc;
    proc.start(QStringLiteral("/usr/bin/python3"), {script, specPath, path});
    // The wait lasts up to 300000 ms, which is five minutes. A timeout, a crash or a non-zero exit
    // code each count as failure.
    const bool ok = proc.waitForFinished(300000) && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
    QFile::remove(specPath);
    // The message joins the script's stderr with QProcess's own error text.
    if (!ok && error) *error = QString::fromUtf8(proc.readAllStandardError()) + proc.errorString();
    return ok;
}

}  // namespace tavo::test
