/*
 * Pages over the due-task recordset by a 1-based position that maps to row position−1. The
 * position stays 0 for a null or empty set; field then returns an empty QVariant, so every text
 * reads blank.
 */
#include "client/schedule/WarnPager.h"

#include "client/schedule/TimeText.h"

namespace tavo {

WarnPager::WarnPager(RecordsetPtr due, const QDateTime& opened) : m_rs(std::move(due)), m_opened(opened) {
    if (count() > 0) m_position = 1;
}

int WarnPager::count() const {
    return m_rs ? int(m_rs->recordCount()) : 0;
}

QVariant WarnPager::field(QStringView name) const {
    if (!m_rs || m_position < 1) return {};
    return m_rs->valueAt(m_position - 1, m_rs->fieldIndex(name));
}

QString WarnPager::countText() const {
    return QStringLiteral("共有%1条").arg(count());
}

QString WarnPager::positionText() const {
    return QStringLiteral("当前为第%1条").arg(m_position);
}

QString WarnPager::content() const {
    return field(u"Content").toString();
}

QString WarnPager::setTimeText() const {
    const QDateTime t = field(u"UpdateDate").toDateTime();
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

bool WarnPager::late() const {
    const QDateTime planned = field(u"PlanDate").toDateTime();
    // Both sides are cut to the minute, so a task planned at 10:05:59 is not late for a pop-up
    // opened at 10:05:10, but is late for one opened at 10:06.
    return planned.isValid() && ToMinute(planned) < ToMinute(m_opened);
}

void WarnPager::next() {
    if (m_position < count()) ++m_position;
}

void WarnPager::previous() {
    if (m_position > 1) --m_position;
}

}  // namespace tavo
