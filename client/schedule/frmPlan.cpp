/*
 * Runs the dialog that enters or changes one reminder: a date edit, a time edit and a text box,
 * laid out with OK and Cancel by LayOutTimedDialog. AddPlan and EditPlan each build a dialog on
 * the stack and fill it with prepareAdd or prepareEdit from the clock or the given entry. They
 * then run it modally and read strContent and strDate. Only xbOK_Click sets those two, and only
 * after CheckPlanInput gives no refusal.
 */
#include "client/schedule/frmPlan.h"

#include "client/schedule/TimeText.h"

#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace tavo {

namespace {
constexpr int kMaxText = 200;
const QString kDefaultText = QStringLiteral("该提醒以软件小窗口进行提醒^-^");
}  // namespace

QString CheckPlanInput(const QString& text, const QDate& date, const QTime& time, const QDateTime& now) {
    if (text.trimmed().isEmpty()) return QStringLiteral("提醒内容不能为空或空格");
    // Refuses an invalid date, an earlier day, or today at a minute not later than now. Times are
    // compared as ToMinute values, so with now and the chosen time reading the same minute, <=
    // refuses, and the next minute passes.
    if (!date.isValid() || date < now.date() || (date == now.date() && ToMinute(time) <= ToMinute(now.time())))
        return QStringLiteral("提醒时间要大于当前时间");
    return {};
}

frmPlan::frmPlan(IPrompter& prompter, const IClock& clock, QWidget* owner)
    : QDialog(owner),
      dtpPlan(new QDateEdit(this)),
      dtpPlanT(new QTimeEdit(this)),
      txtContent(new QPlainTextEdit(this)),
      m_prompter(prompter),
      m_clock(clock) {
    setWindowTitle(QStringLiteral("添加提醒"));
    dtpPlan->setObjectName(QStringLiteral("dtpPlan"));
    dtpPlanT->setObjectName(QStringLiteral("dtpPlanT"));
    dtpPlan->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpPlan->setCalendarPopup(true);
    dtpPlanT->setDisplayFormat(QStringLiteral("HH:mm"));
    const TimedDialogParts parts = LayOutTimedDialog(*this,
                                                     {{QStringLiteral("提醒日期："), dtpPlan},
                                                      {QStringLiteral("提醒时间："), dtpPlanT},
                                                      {QStringLiteral("提醒内容："), txtContent}},
                                                     txtContent, kMaxText, QSize(380, 260));
    xbOK = parts.ok;
    xbCancel = parts.cancel;

    // The time holds no minimum: Qt refuses a typed digit that passes below one on the way to
    // a later value (an hour of tomorrow typed before the day), and OK refuses a moment
    // already gone anyway.
    connect(xbOK, &QPushButton::clicked, this, &frmPlan::xbOK_Click);
}

void frmPlan::prepareAdd() {
    // Clearing the results here keeps AddPlan's emptiness check from seeing a result left by an
    // earlier accept.
    strContent.clear();
    strDate = {};
    txtContent->setPlainText(kDefaultText);
    setWindowTitle(QStringLiteral("添加任务"));
    const QDateTime now = m_clock.now();
    // The calendar cannot go before today. The time has no minimum (see the constructor), so a
    // past minute of today is refused only by OK.
    dtpPlan->setMinimumDate(now.date());
    dtpPlan->setDate(now.date());
    dtpPlanT->setTime(ToMinute(now.time()));
}

void frmPlan::prepareEdit(const PlanEntry& current) {
    txtContent->setPlainText(current.content);
    const QDateTime now = m_clock.now();
    dtpPlan->setMinimumDate(now.date());
    // The minimum date is today, so an entry from an earlier day opens on today with its old time.
    // For example, yesterday 09:00 opens as today 09:00, which OK refuses once 09:00 has passed.
    dtpPlan->setDate(current.when.date() < now.date() ? now.date() : current.when.date());
    dtpPlanT->setTime(ToMinute(current.when.time()));
    strContent.clear();
    strDate = {};
    setWindowTitle(QStringLiteral("修改任务"));
}

void frmPlan::xbOK_Click() {
    const QString text = txtContent->toPlainText();
    const QString refusal = CheckPlanInput(text, dtpPlan->date(), dtpPlanT->time(), m_clock.now());
    if (!refusal.isEmpty()) {
        m_prompter.warn(refusal);
        // A blank text is the only refusal about the text, so any other refusal puts the focus on
        // the time edit.
        if (text.trimmed().isEmpty()) {
            txtContent->setFocus();
        } else {
            dtpPlanT->setFocus();
        }
        return;
    }
    strContent = text;
    // The stored moment is the chosen date with the time taken to the minute.
    strDate = QDateTime(dtpPlan->date(), ToMinute(dtpPlanT->time()));
    accept();
}

void frmPlan::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return in the text box goes on to the base dialog instead of acting as OK.
        if (focusWidget() != txtContent) {
            xbOK_Click();
            return;
        }
    }
    QDialog::keyPressEvent(event);  // Esc rejects
}

std::optional<PlanEntry> frmPlan::AddPlan(IPrompter& prompter, const IClock& clock, QWidget* owner) {
    frmPlan dialog(prompter, clock, owner);
    dialog.prepareAdd();
    // A closed or rejected dialog, or one whose results are empty or invalid, gives nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.strContent.isEmpty() || !dialog.strDate.isValid()) return {};
    return PlanEntry{dialog.strContent, dialog.strDate};
}

std::optional<PlanEntry> frmPlan::EditPlan(IPrompter& prompter, const IClock& clock, QWidget* owner,
                                           const PlanEntry& current) {
    frmPlan dialog(prompter, clock, owner);
    dialog.prepareEdit(current);
    if (dialog.exec() != QDialog::Accepted || dialog.strContent.isEmpty() || !dialog.strDate.isValid()) return {};
    return PlanEntry{dialog.strContent, dialog.strDate};
}

}  // namespace tavo
