#include "client/widgets/SheetImport.h"

namespace tavo {

OpenWorkbook defaultOpenWorkbook() {
    return [](const QString& path, sheets::BookKind kind, QString* error) {
        return sheets::Workbook::open(path, kind, error);
    };
}

QString loadFailureText(const QString& path, const QString& cause) {
    return QStringLiteral("文件“") + path + QStringLiteral("”未能加载：") + cause;
}

}  // namespace tavo
