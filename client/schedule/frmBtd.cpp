#include "client/schedule/frmBtd.h"

#include "client/schedule/TimeText.h"

#include "client/common/Session.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace tavo {

namespace {

constexpr int kMaxText = 300;
const QString kEmptyText = QStringLiteral("发送内容不能为空");
const QString kSysOpt = QStringLiteral("SysOpt");

QTime parseTime(const QString& text) {
    for (const char* f : {"HH:mm:ss", "HH:mm", "H:mm:ss", "H:mm"}) {
        const QTime t = QTime::fromString(text.trimmed(), QString::fromLatin1(f));
        if (t.isValid()) return t;
    }
    return {};
}

bool findTitle(Recordset& rs, const QString& title) {
    return rs.findFirst(Predicate::equal(QStringLiteral("Title"), title));
}

}  // namespace

BtdSettings::Values BtdSettings::load() {
    Values v;
    RecordsetPtr rs = m_store.GetRs(kSysOpt);
    if (!rs) return v;
    if (findTitle(*rs, QStringLiteral("BtdSend"))) {
        const QTime t = parseTime(rs->text(u"Content"));
        if (t.isValid()) v.send = t;
    }
    if (findTitle(*rs, QStringLiteral("BtdContent"))) v.content = rs->text(u"Content");
    if (findTitle(*rs, QStringLiteral("InTil"))) v.inTil = rs->text(u"Content").trimmed().toInt();
    return v;
}

QString BtdSettings::save(const Values& v) {
    if (v.content.isEmpty()) return kEmptyText;
    RecordsetPtr rs = m_store.GetRs(kSysOpt);
    if (!rs) return m_store.lastError();
    const QString send = v.send.toString(QStringLiteral("HH:mm"));
    const bool hasSend = findTitle(*rs, QStringLiteral("BtdSend"));
    if (hasSend) rs->setValue(u"Content", send);
    const bool hasContent = findTitle(*rs, QStringLiteral("BtdContent"));
    if (hasContent) rs->setValue(u"Content", v.content);
    const bool hasInTil = findTitle(*rs, QStringLiteral("InTil"));
    if (hasInTil) rs->setValue(u"Content", QString::number(v.inTil));
    if (!m_store.DatSave(kSysOpt, rs))
        return m_store.lastError().isEmpty() ? QStringLiteral("保存失败") : m_store.lastError();
    // The session follows what was stored, so the next birthday tick uses it.
    if (hasSend) gBtdSend = send;
    if (hasContent) gBtdContent = v.content;
    if (hasInTil) gInTil = qint16(v.inTil);
    return {};
}

frmBtd::frmBtd(IPrompter& prompter, DataSets& store, QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      dtpSend(new QTimeEdit(this)),
      txtContent(new QPlainTextEdit(this)),
      chkTil(new QCheckBox(QStringLiteral("插入接收者称呼"), this)),
      xbOK(new QPushButton(QStringLiteral("确定"), this)),
      xbCancel(new QPushButton(QStringLiteral("取消"), this)),
      m_prompter(prompter),
      m_settings(store) {
    setWindowTitle(QStringLiteral("生日设置"));
    dtpSend->setObjectName(QStringLiteral("dtpSend"));
    txtContent->setObjectName(QStringLiteral("txtContent"));
    chkTil->setObjectName(QStringLiteral("chkTil"));
    xbOK->setObjectName(QStringLiteral("xbOK"));
    xbCancel->setObjectName(QStringLiteral("xbCancel"));
    dtpSend->setDisplayFormat(QStringLiteral("HH:mm"));
    txtContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    chkTil->hide();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("发送时间："), dtpSend);
    form->addRow(QStringLiteral("发送内容："), txtContent);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(xbOK);
    buttons->addWidget(xbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setFixedSize(380, 240);

    LimitTextLength(txtContent, kMaxText);
    connect(xbOK, &QPushButton::clicked, this, &frmBtd::xbOK_Click);
    connect(xbCancel, &QPushButton::clicked, this, &QDialog::reject);

    const BtdSettings::Values v = m_settings.load();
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
    frmBtd dialog(prompter, store, owner);
    dialog.exec();
}

}  // namespace tavo
