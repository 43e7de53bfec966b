#include "platform/gui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace tavo {

QTranslator* InstallQtTranslations() {
    // Goes with the application object, so a later one loads it again.
    static QPointer<QTranslator> installed;
    if (installed) return installed;
    // Only the base catalogue: the umbrella "qt_" one would load every module's catalogue at
    // start-up, and the client shows nothing of the others. The file is mapped, not read.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    installed = translator;
    return translator;
}

}  // namespace tavo
