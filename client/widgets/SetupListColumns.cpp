/*
 * Holds the fixed column tables for six record lists, the names a screen reader gives them, and
 * the routine that adds those columns to whichever list models a lookup yields. Both tables are
 * function-local statics, built on the first call and shared after that.
 */
#include "client/widgets/SetupListColumns.h"

#include <QHash>

namespace tavo {

const QVector<RecordListColumns>& RecordListColumnDefs() {
    // Each entry is a list's object name followed by its columns as {key, caption, width in
    // twips}, with every key left empty.
    static const QVector<RecordListColumns> defs = {
        {QStringLiteral("lvwSendLst"),
         {{{}, QStringLiteral("状态"), 1200},
          {{}, QStringLiteral("接收号码"), 1800},
          {{}, QStringLiteral("接收人"), 1500},
          {{}, QStringLiteral("短信内容"), 5360}}},
        {QStringLiteral("lvwTSendLst"),
         {{{}, QStringLiteral("定时状态"), 2000},
          {{}, QStringLiteral("发送时间"), 1800},
          {{}, QStringLiteral("接收号码"), 1800},
          {{}, QStringLiteral("接收人"), 1200},
          {{}, QStringLiteral("短信内容"), 3050}}},
        {QStringLiteral("lvwPlan"),
         {{{}, QStringLiteral("状态"), 1200},
          {{}, QStringLiteral("提醒时间"), 1800},
          {{}, QStringLiteral("提醒内容"), 6900}}},
        {QStringLiteral("lvwMain"), {{{}, QStringLiteral("时间"), 1000}, {{}, QStringLiteral("内容"), 2100}}},
        {QStringLiteral("lvwSub"),
         {{{}, QStringLiteral("状态"), 1000},
          {{}, QStringLiteral("时间"), 1700},
          {{}, QStringLiteral("姓名"), 1000},
          {{}, QStringLiteral("手机号码"), 1440},
          {{}, QStringLiteral("短信内容"), 1420}}},
        {QStringLiteral("lvwQef"),
         {{{}, QStringLiteral("状态"), 1000},
          {{}, QStringLiteral("时间"), 1800},
          {{}, QStringLiteral("姓名"), 1000},
          {{}, QStringLiteral("手机号码"), 1440},
          {{}, QStringLiteral("短信内容"), 4600}}},
    };
    return defs;
}

QString RecordListName(const QString& list) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("lvwSendLst"), QStringLiteral("待发记录")},
        {QStringLiteral("lvwTSendLst"), QStringLiteral("定时记录")},
        {QStringLiteral("lvwPlan"), QStringLiteral("任务提醒")},
        {QStringLiteral("lvwMain"), QStringLiteral("发送批次")},
        {QStringLiteral("lvwSub"), QStringLiteral("发送明细")},
        {QStringLiteral("lvwQef"), QStringLiteral("查询结果")},
    };
    // A name not in the table gives an empty string.
    return names.value(list);
}

void SetupListColumns(const std::function<ListModel*(const QString& name)>& listByName) {
    for (const RecordListColumns& def : RecordListColumnDefs()) {
        // A null lookup function, or a list it does not return, skips that list.
        ListModel* list = listByName ? listByName(def.list) : nullptr;
        if (!list) continue;
        // Columns go to the model in the order they appear in the table.
        for (const ListColumn& c : def.columns) list->addColumn(c.key, c.text, c.widthTwips);
    }
}

}  // namespace tavo
