#pragma once

// The archive of sent and failed records that the history purge makes before it deletes
// them ("备份/<yyyy-MM-dd>.xlsx" in the program folder), and the command that opens that
// folder. QtCore only.

#include "client/common/SheetExportRun.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace tavo {

class DataSets;
class IClock;
class IPrompter;

inline const QString kArchiveFolderName = QStringLiteral("备份");
inline const QString kArchiveStartText = QStringLiteral("系统将进行历史记录备份，请稍候...");
inline const QString kArchiveDoneText = QStringLiteral("历史记录备份成功完成");
inline const QString kArchiveFailedText = QStringLiteral("历史记录备份失败：");
inline const QString kNoHistoryText = QStringLiteral("没有历史纪录");
inline const QString kArchiveChangedText = QStringLiteral("备份期间历史记录有变化，记录没有清除，下次启动时再备份");
// The records the archive reads from the store at a time.
inline constexpr qint64 kArchivePartRecords = 4096;

class HistoryArchive : public QObject {
    Q_OBJECT
public:
    struct Deps {
        IPrompter& prompter;
        const IClock& clock;
        DataSets& store;
        QString programFolder;
        // How the archive's workbook is written and its progress shown.
        SheetExport writeSheet;
        // Opens a folder in the desktop's file manager; false when it could not be started.
        std::function<bool(const QString& folder)> openFolder;
        // The top-level window the archive keeps from the user's input while it writes.
        QObject* window = nullptr;
    };

    explicit HistoryArchive(Deps deps, QObject* parent = nullptr);

    // True when the day's workbook holds every sent and failed record, written whole and in
    // place; the purge keeps the records otherwise (also when the user stops the archive, or
    // quits meanwhile). The records are read from the store a part at a time as they are
    // written, under the export's turns.
    bool BackupHistoryToExcel();
    // "历史记录": opens the archive folder, or says there is none.
    void mnuHis_Click();

    QString folder() const;

signals:
    void windowEnabledChanged(bool enabled);

private:
    Deps m_deps;
};

}  // namespace tavo
