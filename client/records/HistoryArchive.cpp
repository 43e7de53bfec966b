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
        // The records with the name of the card their number belongs to, oldest first.
        RecordsetPtr rs = m_deps.store.GetRs(QStringLiteral("SendList"), QStringLiteral("1,2"));
        if (!rs) {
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
        const int state = rs->fieldIndex(u"State"), date = rs->fieldIndex(u"SendDate"), name = rs->fieldIndex(u"Name"),
                  number = rs->fieldIndex(u"RevCode"), content = rs->fieldIndex(u"Content");
        ExportRows rows;
        rows.header = QStringList{QStringLiteral("状态"), QStringLiteral("时间"), QStringLiteral("姓名"),
                                  QStringLiteral("手机号码"), QStringLiteral("短信内容")};
        rows.count = rs->recordCount();
        rows.fill = [&](qint64 r, QVariantList* cells) {
            if (r >= rs->recordCount()) return false;
            QDate day;
            QTime time;
            cells->resize(5);
            (*cells)[0] = rs->isNullAt(r, state) ? QString() : RecordStateText(rs->valueAt(r, state).toLongLong());
            (*cells)[1] = rs->dateTimePartsAt(r, date, &day, &time) ? ExportTimeText(day, time, true) : QString();
            (*cells)[2] = rs->textAt(r, name);
            (*cells)[3] = rs->textAt(r, number);
            (*cells)[4] = rs->textAt(r, content);
            return true;
        };
        switch (RunSheetExport(work, m_deps.writeSheet, OpenExportSheet(m_deps.writeSheet, file), rows, &failure)) {
            case ExportEnd::Written:
                break;
            case ExportEnd::Stopped:
                stopped = true;
                break;
            case ExportEnd::Failed:
                if (failure.isEmpty()) failure = QStringLiteral("没有可用的表格写入组件");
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
