#pragma once

// What the reminder pop-up shows as the user pages through the due tasks: the position and
// the count, the current task's text and set time, whether it is late (planned in a minute
// before the pop-up opened), and which of "上一条" and "下一条" may be pressed.

#include "platform/store/Recordset.h"

#include <QDateTime>
#include <QString>

namespace tavo {

class WarnPager {
public:
    WarnPager(RecordsetPtr due, const QDateTime& opened);

    int count() const;
    int position() const { return m_position; }  // 1-based; 0 when there is no task
    QString countText() const;                   // "共有<n>条"
    QString positionText() const;                // "当前为第<k>条"
    QString content() const;
    QString setTimeText() const;  // UpdateDate as "yyyy-MM-dd HH:mm"
    bool late() const;
    bool previousEnabled() const { return m_position > 1; }
    bool nextEnabled() const { return m_position < count(); }

    void next();
    void previous();

private:
    QVariant field(QStringView name) const;

    RecordsetPtr m_rs;
    QDateTime m_opened;
    int m_position = 0;
};

}  // namespace tavo
