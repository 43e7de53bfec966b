#include "client/records/HistoryArchive.h"

#include "client/common/Session.h"
#include "client/common/WorkScope.h"
#include "client/records/RecordItems.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

namespace tavo {

HistoryArchive::HistoryArchive(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

QString HistoryArchive::folder() const {
    return QDir(m_deps.programFolder).filePath(kArchiveFolderName);
}

bool HistoryArchive::BackupHistoryToExcel() {
    IPrompter& prompter = m_deps.prompter;
    prompter.message(kArchiveStartText, kProgramTitle, MsgIcon::Warning);
    emit windowEnabledChanged(false);
    // Whatever ends the archive, the window is given back; its input hold (below) ends first.
    const auto enable = qScopeGuard([this] { emit windowEnabledChanged(true); });
    WorkScope work(m_deps.window);
    QString failure;
    bool stopped = false;
    do {
        const qint64 total = m_deps.store.CountSentRecords([&work] { work.turn(); });
        if (total < 0) {
            failure = m_deps.store.lastError();
            break;
        }
        const QString dir = folder();
        const QFileInfo info(dir);
        if (info.exists() && !info.isDir()) {
            failure = QStringLiteral("无法创建文件夹 ") + dir;
            break;
        }
        if (!info.exists() && !QDir().mkpath(dir)) {
            failure = QStringLiteral("无法创建文件夹 ") + dir;
            break;
        }
        const QString file =
            QDir(dir).filePath(m_deps.clock.today().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".xlsx"));
        // The records with the name of the card their number belongs to, oldest first, read from
        // the store a part at a time as the writer takes them: no copy of them all is made.
        struct Part {
            RecordsetPtr rs;
            qint64 first = 0;   // the export's row of the part's first record
            qint64 lastId = 0;  // the ID of the part's last record
            int id = -1, state = -1, date = -1, name = -1, number = -1, content = -1;
        } part;
        QString readError;
        ExportRows rows;
        rows.header = QStringList{QStringLiteral("状态"), QStringLiteral("时间"), QStringLiteral("姓名"),
                                  QStringLiteral("手机号码"), QStringLiteral("短信内容")};
        rows.count = total;
        rows.fill = [&](qint64 r, QVariantList* cells) {
            if (!part.rs || r - part.first >= part.rs->recordCount()) {
                if (part.rs) part.first += part.rs->recordCount();
                part.rs.reset();
                RecordsetPtr next = m_deps.store.ReadSentRecordsAfter(part.lastId, kArchivePartRecords);
                if (!next) {
                    readError = m_deps.store.lastError();
                    return false;
                }
                if (next->recordCount() == 0) return false;  // records went while it was written
                part.rs = std::move(next);
                const Recordset& rs = *part.rs;
                part.id = rs.fieldIndex(u"ID");
                part.state = rs.fieldIndex(u"State");
                part.date = rs.fieldIndex(u"SendDate");
                part.name = rs.fieldIndex(u"Name");
                part.number = rs.fieldIndex(u"RevCode");
                part.content = rs.fieldIndex(u"Content");
                part.lastId = rs.valueAt(rs.recordCount() - 1, part.id).toLongLong();
            }
            const Recordset& rs = *part.rs;
            const qint64 at = r - part.first;
            QDate day;
            QTime time;
            cells->resize(5);
            (*cells)[0] =
                rs.isNullAt(at, part.state) ? QString() : RecordStateText(rs.valueAt(at, part.state).toLongLong());
            (*cells)[1] = rs.dateTimePartsAt(at, part.date, &day, &time) ? ExportTimeText(day, time, true) : QString();
            (*cells)[2] = rs.textAt(at, part.name);
            (*cells)[3] = rs.textAt(at, part.number);
            (*cells)[4] = rs.textAt(at, part.content);
            return true;
        };
        switch (RunSheetExport(work, m_deps.writeSheet, OpenExportSheet(m_deps.writeSheet, file), rows, &failure)) {
            case ExportEnd::Written: {
                // The purge deletes every sent and failed record: one written since the count is
                // not in the archive, so the archive does not count as whole.
                const qint64 lastWritten =
                    part.rs && total > 0 ? part.rs->valueAt(total - 1 - part.first, part.id).toLongLong() : 0;
                const RecordsetPtr later = m_deps.store.ReadSentRecordsAfter(lastWritten, 1);
                if (!later)
                    failure = m_deps.store.lastError();
                else if (later->recordCount() > 0)
                    failure = kArchiveChangedText;
                break;
            }
            case ExportEnd::Stopped:
                stopped = true;
                break;
            case ExportEnd::Failed:
                if (!readError.isEmpty())
                    failure = QStringLiteral("读取历史记录失败：") + readError;
                else if (failure == kExportRowsGoneText)
                    failure = kArchiveChangedText;
                else if (failure.isEmpty())
                    failure = QStringLiteral("没有可用的表格写入组件");
                break;
        }
    } while (false);
    if (stopped) {
        // The records stay; a quit is quiet, the user's own stop is told.
        if (!gExiting && !WorkScope::quitting())
            prompter.message(kArchiveFailedText + QLatin1Char('\n') + kExportStoppedText, kProgramTitle,
                             MsgIcon::Warning);
        return false;
    }
    const bool ok = failure.isEmpty();
    if (ok)
        prompter.message(kArchiveDoneText, kProgramTitle, MsgIcon::Warning);
    else
        prompter.message(kArchiveFailedText + QLatin1Char('\n') + failure, kProgramTitle, MsgIcon::Warning);
    return ok;
}

void HistoryArchive::mnuHis_Click() {
    const QString dir = folder();
    if (QFileInfo(dir).isDir()) {
        if (m_deps.openFolder) m_deps.openFolder(dir);
        return;
    }
    m_deps.prompter.message(kNoHistoryText, kProgramTitle, MsgIcon::Warning);
}

}  // namespace tavo
