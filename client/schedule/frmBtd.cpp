/*
 * Edits the birthday options kept in the SysOpt table. BtdSettings reads and writes the BtdSend,
 * BtdContent and InTil rows by their titles, and frmBtd loads those values into its widgets when
 * it is built and hands them back through save on OK. save checks the text first, writes only the
 * rows it finds and saves the table; it then updates the session globals for those rows alone. A
 * refusal or a store error keeps the dialog open and shows a warning.
 */
#include "client/schedule/frmBtd.h"

#include "client/schedule/TimeText.h"

#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "platform/core/Prompter.h"
#include "platform/gui/WindowPlacement.h"
#include "platform/store/DataSets.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace tavo {

namespace {

constexpr int kMaxText = 300;
const QString kEmptyText = QStringLiteral("发送内容不能为空");
const QString kSysOpt = QStringLiteral("SysOpt");

bool findTitle(Recordset& rs, const QString& title) {
    return rs.findFirst(Predicate::equal(QStringLiteral("Title"), title));
}

}  // namespace

BtdSettings::Values BtdSettings::load() {
    Values v;
    RecordsetPtr rs = m_store.GetRs(kSysOpt);
    if (!rs) return v;
    if (findTitle(*rs, QStringLiteral("BtdSend"))) {
        // A stored time that does not parse leaves the 09:00 default in place, never an invalid
        // QTime.
        const QTime t = ParseTimeOfDay(rs->text(u"Content"));
        if (t.isValid()) v.send = t;
    }
    if (findTitle(*rs, QStringLiteral("BtdContent"))) v.content = rs->text(u"Content");
    // toInt yields 0 for text that is not a number, so such an InTil row reads as unchecked.
    if (findTitle(*rs, QStringLiteral("InTil"))) v.inTil = rs->text(u"Content").trimmed().toInt();
    return v;
}

QString BtdSettings::save(const Values& v) {
    if (v.content.isEmpty()) return kEmptyText;
    // The greeting goes out as saved: a character the service's code page cannot carry would
    // reach every birthday as "?".
    if (const QString refusal = UnsendableText(v.content); !refusal.isEmpty()) return refusal;
    RecordsetPtr rs = m_store.GetRs(kSysOpt);
    if (!rs) return m_store.lastError();
    const QString send = v.send.toString(QStringLiteral("HH:mm"));
    // Each setValue follows the findFirst for its title. A title that is not found is left out,
    // and no row is created for it.
    const bool hasSend = findTitle(*rs, QStringLiteral("BtdSend"));
    if (hasSend) rs->setValue(u"Content", send);
    const bool hasContent = findTitle(*rs, QStringLiteral("BtdContent"));
    if (hasContent) rs->setValue(u"Content", v.content);
    const bool hasInTil = findTitle(*rs, QStringLiteral("InTil"));
    if (hasInTil) rs->setValue(u"Content", QString::number(v.inTil));
    // When the store gives no error text, a generic 保存失败 is returned, because an empty string
    // would tell the caller the save succeeded.
    if (!m_store.DatSave(kSysOpt, rs))
        return m_store.lastError().isEmpty() ? QStringLiteral("保存失败") : m_store.lastError();
    // The session follows what was stored, so the next birthday tick uses it.
    if (hasSend) gBtdSend = send;
    if (hasContent) gBtdContent = v.content;
    if (hasInTil) gInTil = qint16(v.inTil);
    return {};
}

frmBtd::frmBtd(IPrompter& prompter, DataSets& store, QWidget* owner)
    : QDialog(owner),
      dtpSend(new QTimeEdit(this)),
      txtContent(new QPlainTextEdit(this)),
      chkTil(new QCheckBox(QStringLiteral("插入接收者称呼"), this)),
      m_prompter(prompter),
      m_settings(store) {
    setWindowTitle(QStringLiteral("生日设置"));
    dtpSend->setObjectName(QStringLiteral("dtpSend"));
    chkTil->setObjectName(QStringLiteral("chkTil"));
    dtpSend->setDisplayFormat(QStringLiteral("HH:mm"));
    chkTil->hide();
    const TimedDialogParts parts =
        LayOutTimedDialog(*this, {{QStringLiteral("发送时间："), dtpSend}, {QStringLiteral("发送内容："), txtContent}},
                          txtContent, kMaxText, QSize(380, 240));
    xbOK = parts.ok;
    xbCancel = parts.cancel;
    connect(xbOK, &QPushButton::clicked, this, &frmBtd::xbOK_Click);

    const BtdSettings::Values v = m_settings.load();
    // setPlainText passes through the length limit set up above, so a stored text longer than 300
    // characters is cut when it is shown.
    dtpSend->setTime(v.send);
    txtContent->setPlainText(v.content);
    m_inTil = v.inTil;
    chkTil->setChecked(v.inTil == 1);
}

void frmBtd::xbOK_Click() {
    BtdSettings::Values v;
    v.send = dtpSend->time();
    v.content = txtContent->toPlainText();
    // The hidden box carries the stored value through unchanged.
    v.inTil = m_inTil;
    const QString refusal = m_settings.save(v);
    if (!refusal.isEmpty()) {
        m_prompter.warn(refusal);
        return;
    }
    accept();
}

void frmBtd::MeShow(IPrompter& prompter, DataSets& store, QWidget* owner) {
    // Over the window that asks for it, not its child: a dialog on this stack must not go
    // with a window closed meanwhile.
    frmBtd dialog(prompter, store, nullptr);
    StackOver(&dialog, owner, StackKind::Dialog);
    dialog.exec();
}

}  // namespace tavo
