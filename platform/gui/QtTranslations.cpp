#include "platform/gui/QtTranslations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <cstring>

namespace tavo {

namespace {

// The kinds the file dialogs show for a folder, a drive and a file of no known type, which
// Qt's Chinese catalogue does not carry.
class FileKindTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (!context || !sourceText || std::strcmp(context, "QAbstractFileIconProvider") != 0) return {};
        static const struct {
            const char* source;
            const char* chinese;
        } kTexts[] = {{"Folder", "文件夹"}, {"Drive", "驱动器"}, {"File", "文件"}};
        for (const auto& t : kTexts)
            if (std::strcmp(sourceText, t.source) == 0) return QString::fromUtf8(t.chinese);
        return {};
    }
};

// A file dialog's size and date columns worded in the default locale: Qt's file model words
// them in the system's.
class LocaleFileColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && files && (index.column() == 1 || index.column() == 3)) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == 3) return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
            if (!files->isDir(source)) return QLocale().formattedDataSize(files->size(source));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Gives every file dialog Qt draws itself those columns as it is first shown; the desktop's
// own dialogs word them themselves.
class FileDialogColumns final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched); dialog && !dialog->proxyModel())
                dialog->setProxyModel(new LocaleFileColumns(dialog));
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

QLocale ChineseLocale() {
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

void UseChineseLocale() {
    QLocale::setDefault(ChineseLocale());
    static QPointer<FileDialogColumns> columns;  // goes with the application object
    if (!columns && QCoreApplication::instance()) {
        columns = new FileDialogColumns(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(columns);
    }
}

QTranslator* InstallQtTranslations() {
    // Goes with the application object, so a later one loads it again.
    static QPointer<QTranslator> installed;
    if (installed) return installed;
    // Only the base catalogue: the umbrella "qt_" one would load every module's catalogue at
    // start-up, and the client shows nothing of the others. The file is mapped, not read.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(ChineseLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    // Goes with the catalogue: deleting it takes the catalogue's supplement away too.
    QCoreApplication::installTranslator(new FileKindTexts(translator));
    installed = translator;
    return translator;
}

}  // namespace tavo
