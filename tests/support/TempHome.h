#pragma once

#include <QString>
#include <QTemporaryDir>

namespace tavo::test {

// A throw-away program folder and config folder for one test; AppPaths points at them
// while the object lives.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString program() const { return m_dir.path(); }
    QString config() const { return m_dir.filePath(QStringLiteral("config")); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// Where the build laid out its runnable program folder, and the source tree.
QString programDir();
QString sourceDir();

// Reads a text file whole as UTF-8 (empty when missing).
QString readText(const QString& file);

}  // namespace tavo::test
