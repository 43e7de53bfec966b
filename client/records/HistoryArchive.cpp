#include "client/records/HistoryArchive.h"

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
    const WorkScope work(m_deps.window);
    QString failure;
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
        rs->moveFirst();
        const auto next = [&](QVariantList* row) {
            if (rs->eof()) return false;
            const QDateTime sent = rs->dateTime(date);
            *row = {RecordStateText(rs->integer(state)),
                    sent.isValid() ? sent.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(), rs->text(name),
                    rs->text(number), rs->text(content)};
            rs->moveNext();
            return true;
        };
        const QStringList header{QStringLiteral("状态"), QStringLiteral("时间"), QStringLiteral("姓名"),
                                 QStringLiteral("手机号码"), QStringLiteral("短信内容")};
        const QString result =
            m_deps.writeSheet ? m_deps.writeSheet(file, header, next) : QStringLiteral("没有可用的表格写入组件");
        if (result != QLatin1String("OK")) failure = result;
    } while (false);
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
