#include "client/shell/options/OptionsController.h"

#include "client/common/Ansi.h"
#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/shell/login/LoadOptions.h"
#include "client/shell/options/Autostart.h"
#include "client/shell/options/RevOptSql.h"
#include "client/shell/options/SqlExchange.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Predicate.h"

namespace tavo {

namespace {

const QString kSysOpt = QStringLiteral("SysOpt");

bool findTitle(Recordset& rows, const QString& title) {
    return rows.findFirst(Predicate::equal(QStringLiteral("Title"), title, Qt::CaseInsensitive));
}

QString flagText(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// A field is named by its label: the signature and the forwarding number are no message's
// content, and the user finds the field by the words beside it.
QString fieldName(OptionsController::Field field) {
    switch (field) {
        case OptionsController::Field::Isb:
            return QStringLiteral("短信落款");
        case OptionsController::Field::Phone:
            return QStringLiteral("短信转发手机号码");
        case OptionsController::Field::Ct:
            return QStringLiteral("自动应答内容");
        case OptionsController::Field::His:
            break;
    }
    return QStringLiteral("设置历史记录的保存期限");
}

}  // namespace

OptionsController::OptionsController(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {
    m_tmrDelay.setSingleShot(true);
    m_tmrDelay.setInterval(m_deps.readDelayMs);
    connect(&m_tmrDelay, &QTimer::timeout, this, &OptionsController::readReplyOptions);
}

OptionsController::~OptionsController() = default;

bool OptionsController::replyPageOnline() const {
    return !gOffline && m_deps.isOnline && m_deps.isOnline();
}

void OptionsController::load() {
    m_rows = m_deps.store.GetRs(kSysOpt);
    if (m_rows && !m_rows->isEmpty()) {
        Recordset& rows = *m_rows;
        if (findTitle(rows, QStringLiteral("BtdAuto"))) setBtdAuto(OptionFlag(rows.value(u"Content")).value_or(false));
        if (findTitle(rows, QStringLiteral("Server"))) m_server = rows.text(u"Content");
        if (findTitle(rows, QStringLiteral("HisBak"))) m_hisBak = OptionFlag(rows.value(u"Content")).value_or(false);
        if (findTitle(rows, QStringLiteral("HisSave"))) m_his = rows.text(u"Content");
        if (findTitle(rows, QStringLiteral("RevSpace"))) m_rev = rows.text(u"Content");
        if (findTitle(rows, QStringLiteral("SmIsb"))) m_isb = rows.text(u"Content");
    }
    // The box shows whether an entry starts this copy of the program; reading it changes nothing.
    m_autoStart = m_deps.autostart.namesFolder(m_deps.programFolder);
    m_replyPageOnline = replyPageOnline();
    if (m_replyPageOnline) {
        m_repliesChanged = false;
        m_tmrDelay.start(m_deps.readDelayMs);
    }
    emit changed();
}

void OptionsController::readReplyOptions() {
    m_tmrDelay.stop();
    const auto sql = RevOptReadSql(gUsID, gAccount);
    if (!sql) return;  // an ID or name that cannot go into a statement: nothing is asked
    const SqlExchangeResult reply = m_deps.sql.run(*sql, m_deps.waitMs);
    if (!reply.replied || !reply.rows || reply.rows->isEmpty()) return;
    Recordset& row = *reply.rows;
    row.moveFirst();
    const QString revCode = row.text(u"RevCode");
    if (!revCode.isEmpty()) {
        m_autoSend = true;
        m_forwardChoice = row.text(u"isAll").trimmed() == QLatin1String("1") ? 1 : 2;
        m_phone = revCode;
    }
    const QString reCt = row.text(u"ReCt");
    if (!reCt.isEmpty()) {
        m_autoRe = true;
        m_ct = reCt;
    }
    emit changed();
}

void OptionsController::applyAutoStart(bool on) {
    if (m_autoStart == on) return;
    m_autoStart = on;
    const bool done = on ? m_deps.autostart.write(m_deps.programPath) : m_deps.autostart.remove();
    if (!done) {
        // The box goes back to what is really there; the change is not tried again.
        m_autoStart = !on;
        WriteErrorLog(
            QStringLiteral("KWT-frmOpt-chkAuto_Click:0 ") +
            (on ? QStringLiteral("autostart entry not written: ") : QStringLiteral("autostart entry not removed: ")) +
            XdgAutostart::entryPath());
    }
}

void OptionsController::setBtdAuto(bool on) {
    m_btdAuto = on;
    if (on) applyAutoStart(true);
    emit changed();
}

void OptionsController::setAutoStart(bool on) {
    applyAutoStart(on);
    emit changed();
}

void OptionsController::setAutoSend(bool on) {
    if (m_autoSend != on) replyBoxClicked();
    m_autoSend = on;
    emit changed();
}

void OptionsController::setForwardChoice(int choice) {
    if (m_forwardChoice != choice) replyBoxClicked();
    m_forwardChoice = choice;
}

void OptionsController::setPhoneText(const QString& t) {
    if (m_phone != t) replyBoxClicked();
    m_phone = t;
}

void OptionsController::setAutoAnswer(bool on) {
    if (m_autoRe != on) replyBoxClicked();
    m_autoRe = on;
    emit changed();
}

void OptionsController::setAnswerText(const QString& t) {
    if (m_ct != t) replyBoxClicked();
    m_ct = t;
}

void OptionsController::replyBoxClicked() {
    if (m_replyPageOnline) m_repliesChanged = true;
}

void OptionsController::showPage(int page) {
    m_page = page;
    if (page == 1) m_replyPageOnline = replyPageOnline();
    emit changed();
}

void OptionsController::birthdaySettings() {
    if (m_deps.showBirthdaySettings) m_deps.showBirthdaySettings();
}

bool OptionsController::saveLocalRows() {
    if (!m_rows || m_rows->isEmpty()) return true;
    Recordset& rows = *m_rows;
    const auto write = [&rows](const QString& title, const QString& value) {
        if (!findTitle(rows, title)) return false;
        rows.setValue(u"Content", value);
        return true;
    };
    if (write(QStringLiteral("BtdAuto"), flagText(m_btdAuto))) gBtdAuto = m_btdAuto;
    if (write(QStringLiteral("HisBak"), flagText(m_hisBak))) gHisBak = m_hisBak;
    if (write(QStringLiteral("HisSave"), m_his)) gHisSave = OptionLeadingNumber(m_his).value_or(kDefaultHisSave);
    if (write(QStringLiteral("RevSpace"), m_rev)) gRevSpace = OptionLeadingNumber(m_rev).value_or(kDefaultRevSpace);
    if (write(QStringLiteral("SmIsb"), m_isb)) gSignature = m_isb;
    if (!m_btdAuto) {
        if (write(QStringLiteral("BtdSend"), kDefaultBtdSend)) gBtdSend = kDefaultBtdSend;
        if (write(QStringLiteral("BtdContent"), QString())) gBtdContent.clear();
    }
    if (!m_deps.store.DatSave(kSysOpt, rows)) {
        // Nothing was written; the window stays open with the entries, so OK can be tried again.
        m_deps.prompter.warn(m_deps.store.lastError());
        return false;
    }
    return true;
}

bool OptionsController::ok() {
    // 1. Days of history.
    const int days = OptionLeadingNumber(m_his).value_or(0);
    if (days < kHisMin || days > kHisMax) {
        m_deps.prompter.warn(days < kHisMin ? kHisTooFewText : kHisTooManyText);
        emit focusRequested(Field::His, true);
        return false;
    }
    // 2. The greeting text, as the birthday settings window may just have saved it.
    if (m_btdAuto) {
        if (RecordsetPtr fresh = m_deps.store.GetRs(kSysOpt)) m_rows = fresh;
        if (m_rows && findTitle(*m_rows, QStringLiteral("BtdContent")) && m_rows->text(u"Content").isEmpty()) {
            m_deps.prompter.warn(kBtdEmptyText);
            return false;
        }
    }
    // 3, 4. The local rows; the signature ends every message it is put under. The reply
    // texts are looked at with it, so one box names every field and nothing is saved first.
    const QString revCode = m_autoSend ? m_phone : QString();
    const QString reCt = m_autoRe ? m_ct : QString();
    if (unsendableRefused(revCode, reCt)) return false;
    if (!saveLocalRows()) return false;
    // 5. The reply options must be complete.
    if (m_autoSend && m_phone.isEmpty()) {
        m_deps.prompter.warn(kForwardEmptyText);
        showPage(1);
        emit focusRequested(Field::Phone, false);
        return false;
    }
    if (m_autoRe && m_ct.isEmpty()) {
        m_deps.prompter.warn(kAnswerEmptyText);
        showPage(1);
        emit focusRequested(Field::Ct, false);
        return false;
    }
    // 6. What goes to the service.
    const bool deleteOnly = !m_autoSend && !m_autoRe;
    if (m_forwardChoice == 1)
        m_isAll = 1;
    else if (m_forwardChoice == 2)
        m_isAll = 0;
    // 7. Only after a click into one of the two boxes. The service keeps the texts and answers
    // every reply with the one, so neither may reach it changed.
    if (!m_repliesChanged) return true;
    if (saveRevOptToServer(m_isAll, revCode, reCt, deleteOnly)) return true;
    if (!gExiting) m_deps.prompter.warn(kRevOptSaveFailedText, kOptionsTitle);
    return false;
}

bool OptionsController::unsendableRefused(const QString& revCode, const QString& reCt) {
    struct Checked {
        const QString& text;
        int page;
        Field field;
    };
    // The reply texts reach the service only after a click into their boxes; untouched, they
    // are what it already holds.
    const QString none;
    const Checked checked[] = {{m_isb, 0, Field::Isb},
                               {m_repliesChanged ? revCode : none, 1, Field::Phone},
                               {m_repliesChanged ? reCt : none, 1, Field::Ct}};
    QStringList clauses;
    const Checked* first = nullptr;
    for (const Checked& c : checked) {
        QStringList names;
        if (!CollectUnsendable(c.text, names)) continue;
        clauses.append(fieldName(c.field) + QStringLiteral("中有以下字符无法发送：") + UnsendableNamesList(names));
        if (!first) first = &c;
    }
    if (!first) return false;
    m_deps.prompter.warn(clauses.join(QStringLiteral("；\n")) + QStringLiteral("，请修改后再保存"));
    showPage(first->page);
    emit focusRequested(first->field, false);
    return true;
}

bool OptionsController::saveRevOptToServer(qint32 isAll, const QString& revCode, const QString& reCt, bool deleteOnly) {
    const auto sql =
        deleteOnly ? RevOptDeleteSql(gUsID, gAccount) : RevOptReplaceSql(gUsID, gAccount, isAll, revCode, reCt);
    if (!sql) {
        WriteErrorLog(
            QStringLiteral("KWT-frmOpt-SaveRevOptToServer:0 enterprise ID or text refused for the statement"));
        return false;
    }
    return m_deps.sql.run(*sql, m_deps.waitMs).isOK;
}

}  // namespace tavo
