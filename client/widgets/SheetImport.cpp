/*
 * Gives the import windows a default workbook opener and a read-progress hook that lets events
 * through and reports Cancel. It also turns SheetError values into user-facing text and says which
 * of them a window that skips files quietly must still report.
 */
#include "client/widgets/SheetImport.h"

namespace tavo {

OpenWorkbook defaultOpenWorkbook() {
    return [](const QString& path, sheets::BookKind kind, sheets::SheetStatus* status,
              const sheets::ReadProgress& progress) {
        // A default-constructed SheetLimits means the reading layer applies its own limits.
        return sheets::Workbook::open(path, kind, status, sheets::SheetLimits{}, progress);
    };
}

sheets::ReadProgress windowProgress(std::function<void()> yield, const bool* cancelled, int everyMs) {
    sheets::ReadProgress p;
    p.intervalMs = everyMs;
    // yield is moved into the callback, and cancelled is kept as a pointer, so the flag it points
    // to must outlive the read.
    p.callback = [yield = std::move(yield), cancelled](double) {
        if (yield) yield();
        // Returning false asks the read to stop; a null cancelled pointer never stops it. The
        // progress fraction is ignored.
        return !(cancelled && *cancelled);
    };
    return p;
}

QString sheetErrorText(sheets::SheetError error) {
    switch (error) {
        case sheets::SheetError::None:
            return {};
        case sheets::SheetError::Unreadable:
            return QStringLiteral("文件不存在或无法读取");
        case sheets::SheetError::NotAWorkbook:
            return QStringLiteral("文件不是Excel工作簿，或已损坏");
        case sheets::SheetError::NoSuchSheet:
            return QStringLiteral("找不到工作表");
        case sheets::SheetError::TooLarge:
            return QStringLiteral("文件中的数据过大，超出了可以读取的范围");
        case sheets::SheetError::Cancelled:
            return QStringLiteral("加载已取消");
        case sheets::SheetError::OutOfMemory:
            return kOutOfMemoryCause;
        case sheets::SheetError::Encrypted:
            return QStringLiteral("文件设有打开密码，无法读取；请在Excel中取消密码并保存后再导入");
        case sheets::SheetError::NotInstalled:
            return QStringLiteral("程序安装不完整，缺少Excel文件读取程序TavoXlsReader，请重新安装本程序");
    }
    // Reached only for a value outside the cases above.
    return QStringLiteral("未知的错误");
}

bool sheetErrorIsTold(sheets::SheetError error) {
    switch (error) {
        case sheets::SheetError::TooLarge:
        case sheets::SheetError::OutOfMemory:
        case sheets::SheetError::Encrypted:
        case sheets::SheetError::NotInstalled:
            return true;
        // Errors such as Unreadable, NotAWorkbook, NoSuchSheet and Cancelled stay silent for
        // windows that skip files.
        default:
            return false;
    }
}

QString loadFailureText(const QString& path, const QString& cause) {
    // For example, path "a.xls" and cause kOutOfMemoryCause give 文件“a.xls”未能加载：内存不足.
    return QStringLiteral("文件“") + path + QStringLiteral("”未能加载：") + cause;
}

}  // namespace tavo
