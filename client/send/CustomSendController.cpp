#include "client/send/CustomSendController.h"

#include "client/common/Ansi.h"
#include "client/common/HandlerError.h"
#include "client/common/Session.h"
#include "client/common/TextHelpers.h"
#include "client/common/WorkScope.h"
#include "client/protocol/SplitSM2.h"
#include "client/send/CardDirectory.h"
#include "client/send/ComposeController.h"
#include "client/send/CstBatchLink.h"
#include "client/widgets/BusyCursor.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace tavo {

namespace {

const QString kObject = QStringLiteral("frmMain");

}  // namespace

// A wait on the service or a build with turns, held from its start to its end: the page takes
// no command meanwhile, and the main window no input (nothing from its menus, a restore or a
// clear, runs in the middle of a send).
struct CustomSendController::Wait {
    CustomSendController& c;
    WorkScope work;
    explicit Wait(CustomSendController& owner) : c(owner), work(owner.m_deps.window) {
        if (c.m_waits++ == 0) emit c.waitingChanged(true);
    }
    ~Wait() {
        if (--c.m_waits == 0) emit c.waitingChanged(false);
    }
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;
};

QString CstStockText(qint64 count, qint64 stock) {
    return QStringLiteral("您要发送的短信条数为：") + QString::number(count) + QStringLiteral("，") +
           QStringLiteral("您剩余的短信发送条数为：") + QString::number(stock) +
           QStringLiteral("，条数不足，请及时向本公司续费");
}

QString CstBarredText(qint64 rows) {
    return PassedOverNumbersText(rows);
}

QString CstUnsendableText(const CstBuild& build) {
    QStringList lines{QStringLiteral("短信内容中有以下字符无法发送：")};
    for (const CstBuild::UnsendableRow& r : build.unsendable)
        lines << QStringLiteral("第%1行：").arg(r.row + 1) + UnsendableNamesList(r.names);
    if (build.unsendableRows > build.unsendable.size())
        lines << QStringLiteral("另有%1行也有无法发送的字符").arg(build.unsendableRows - build.unsendable.size());
    lines << QStringLiteral("请修改后再发送");
    return lines.join(QLatin1Char('\n'));
}

QString CstExportErrorText(const QString& description) {
    return QStringLiteral("EXCEL文件导出发生错误：") + description + QStringLiteral("，导出失败");
}

CustomSendController::CustomSendController(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {
    if (!m_deps.seal) m_deps.seal = [](const QString& t) { return QString::fromLatin1(SealRequest(t)); };
    if (!m_deps.pushBusyCursor) m_deps.pushBusyCursor = [] { PushBusyCursor(); };
    if (!m_deps.popBusyCursor) m_deps.popBusyCursor = [] { PopBusyCursor(); };
    if (!m_deps.setWindowEnabled) m_deps.setWindowEnabled = [](bool) {};
    if (!m_deps.splitClient) m_deps.splitClient = [] { return std::make_unique<HttpKeywordClient>(); };
    m_countCaption = m_table.countCaption();
    connect(&m_deps.keyword, &IKeywordClient::RevStateFinish, this,
            &CustomSendController::cstXmlKeyWord_RevStateFinish);
}

CustomSendController::~CustomSendController() = default;

// ---- Page ----------------------------------------------------------------------------------------

void CustomSendController::Form_Load() {
    setSendDate(m_deps.clock.today());
}

void CustomSendController::enterPage() {
    const QDateTime now = m_deps.clock.now();
    m_minDate = now.date();
    emit minSendDateChanged(m_minDate);
    if (!m_sendDate.isValid() || m_sendDate < m_minDate) setSendDate(m_minDate);
    setSendTime(QTime(now.addSecs(3600).time().hour(), 0));
}

void CustomSendController::setTemplate(const QString& text) {
    m_template = text;
}

void CustomSendController::chkCstTIsb_Click(bool ticked) {
    m_chkCstTIsb = ticked;
}

void CustomSendController::chkCstTime_Click(bool ticked) {
    if (m_chkCstTime == ticked) return;
    m_chkCstTime = ticked;
    emit timedBoxChanged(ticked);
}

void CustomSendController::setSendDate(const QDate& d) {
    if (m_sendDate == d) return;
    m_sendDate = d;
    emit sendDateChanged(d);
}

void CustomSendController::setSendTime(const QTime& t) {
    if (m_sendTime == t) return;
    m_sendTime = t;
    emit sendTimeChanged(t);
}

void CustomSendController::refreshCount() {
    m_countCaption = m_table.countCaption();
    emit countCaptionChanged(m_countCaption);
}

void CustomSendController::setSendEnabled(bool on) {
    if (m_sendEnabled == on) return;
    m_sendEnabled = on;
    emit sendEnabledChanged(on);
}

// ---- Table commands ------------------------------------------------------------------------------

void CustomSendController::zdyMpj_Click() {
    if (waiting()) return;  // what the wait is for stays as it was
    if (!m_deps.cardPicker) return;
    const std::optional<CardPickEntries> picked = m_deps.cardPicker(nullptr);
    if (!picked || picked->isEmpty()) return;
    addPickedCards(*picked);
}

bool CustomSendController::addPickedCards(const CardPickEntries& entries) {
    IPrompter& p = m_deps.prompter;
    // Tested before the table is reshaped, so a refused pick leaves it as it was.
    if (entries.size() > kCstMostImportRows) {
        p.message(kCstTooManyImportText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    try {
        if (m_table.header(1) != kCstNameHeader) m_table.replace({m_table.header(0), kCstNameHeader}, {});
        QSet<QString> present;
        present.reserve(m_table.dataRowCount() + entries.size());
        for (const QStringList& row : m_table.data().rows) present.insert(row.value(0));
        QList<QStringList> rows;
        rows.reserve(entries.size());
        for (const auto& [key, name] : entries) {
            QString number = key;
            number.remove(QLatin1Char('K'));
            if (number.size() != 11 || !IsAllDigits(number)) continue;
            if (present.contains(number)) continue;
            present.insert(number);
            rows.append(QStringList{number, name});
        }
        m_table.appendRows(std::move(rows));
        refreshCount();
        return true;
    } catch (const std::exception& e) {
        p.message(QStringLiteral("导入号码出错：") + errorDescription(e), kProgramTitle, MsgIcon::None, MsgButtons::Ok);
        refreshCount();
        return false;
    }
}

void CustomSendController::xbCstIn_Click() {
    if (waiting()) return;  // what the wait is for stays as it was
    try {
        if (m_deps.importData) m_deps.importData(m_table);
        refreshCount();
        if (m_table.dataRowCount() == 0) return;
        QStringList placeholders;
        for (int c = 1; c < m_table.columns(); ++c)
            placeholders << QLatin1Char('{') + m_table.header(c) + QLatin1Char('}');
        m_template = placeholders.join(QLatin1Char(' '));
        emit templateReplaced(m_template);
    } catch (const std::exception& e) {
        logHandlerError(kObject, QStringLiteral("xbCstIn_Click"), e);
    }
}

void CustomSendController::xbCstOut_Click() {
    if (waiting()) return;  // what the wait is for stays as it was
    IPrompter& p = m_deps.prompter;
    if (m_table.dataRowCount() == 0) {
        p.message(kCstNothingToExportText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    QString path =
        p.saveFileName(QStringLiteral("输入要导出的EXCEL文件名"), QString(), QStringLiteral("Excel Files(*.xlsx)"));
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".xlsx");
    // The table's rows go to the file one at a time; the page takes no command meanwhile (a
    // change of the table would change what is being written).
    const CstTableData& data = m_table.data();
    ExportRows rows;
    rows.header = data.headers;
    rows.count = data.rows.size();
    rows.fill = [&data](qint64 r, QVariantList* cells) {
        if (r >= data.rows.size()) return false;
        const QStringList& row = data.rows.at(r);
        cells->resize(row.size());
        for (int c = 0; c < row.size(); ++c) (*cells)[c] = row.at(c);
        return true;
    };
    QString error;
    ExportEnd end = ExportEnd::Failed;
    {
        Wait hold(*this);
        end = RunSheetExport(hold.work, m_deps.exportSheet, OpenExportSheet(m_deps.exportSheet, path), rows, &error);
    }
    switch (end) {
        case ExportEnd::Written:
            p.message(kCstExportedText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
            break;
        case ExportEnd::Stopped:
            // A quit stops the export quietly; the user's own stop is told.
            if (!gExiting && !WorkScope::quitting())
                p.message(kExportStoppedText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
            break;
        case ExportEnd::Failed:
            p.message(CstExportErrorText(error), kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
            break;
    }
}

int CustomSendController::xpCstAdd_Click() {
    if (waiting()) return -1;
    m_table.appendEmptyRow();
    const int row = m_table.dataRowCount() - 1;
    emit scrollToRow(row);
    return row;
}

void CustomSendController::xpCstDel_Click(const QList<int>& selectedRows) {
    if (waiting()) return;  // what the wait is for stays as it was
    IPrompter& p = m_deps.prompter;
    if (selectedRows.isEmpty()) {
        p.message(kCstSelectRowText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
    } else if (p.confirmRemoval(kCstDeleteQuestion, kProgramTitle, MsgIcon::Warning)) {
        m_table.removeDataRows(selectedRows);
    }
    refreshCount();
}

void CustomSendController::xpCstCls_Click() {
    if (waiting()) return;  // what the wait is for stays as it was
    m_table.clearRows();
    refreshCount();
}

// ---- Template, preview and statistics --------------------------------------------------------------

std::optional<QString> CustomSendController::xbInDat_Click() {
    if (waiting()) return std::nullopt;
    try {
        QStringList names;
        for (int c = 1; c < m_table.columns(); ++c) names << m_table.header(c);
        if (names.isEmpty()) {
            m_deps.prompter.message(kCstNothingToInsertText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
            return std::nullopt;
        }
        const QString name = m_deps.pickField ? m_deps.pickField(names) : QString();
        if (name.isEmpty()) return std::nullopt;
        return QLatin1Char('{') + name + QLatin1Char('}');
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool CustomSendController::templateBlank() const {
    QString t = m_template;
    while (t.startsWith(QLatin1Char(' '))) t.remove(0, 1);
    while (t.endsWith(QLatin1Char(' '))) t.chop(1);
    return t.isEmpty() || m_template == QStringLiteral("\r\n");
}

bool CustomSendController::CheckCstInput() {
    IPrompter& p = m_deps.prompter;
    const int rows = m_table.dataRowCount();
    if (rows == 0 || (rows == 1 && !IsCstNumber(m_table.cell(0, 0)))) {
        p.message(kNoRecipientText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    if (templateBlank()) {
        p.message(kCstBlankTemplateText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        emit focusRequested(Field::Template);
        return false;
    }
    return true;
}

bool CustomSendController::GetSplitWordNum() {
    std::unique_ptr<IKeywordClient> client = m_deps.splitClient();
    bool done = false;
    QString reply;
    QMetaObject::Connection conn;
    const QString body = m_deps.seal(keywordCheckRequest(gUsID, gAccount, QStringLiteral("A")));
    Wait hold(*this);
    conn = connect(client.get(), &IKeywordClient::RevStateFinish, this, [&](const QString& r) {
        reply = r;
        done = true;
    });
    // No request went out: no reply can come.
    if (client->chkHttpKeyWord(keywordCheckUrl(gServerUrl), body))
        hold.work.waitFor(
            client.get(), &IKeywordClient::RevStateFinish, [&] { return done; }, m_deps.splitWaitMs);
    disconnect(conn);
    auto fallback = [] {
        gSendMode = 0;
        gWordNum = 67;
        gLongWordNum = 67;
    };
    if (!done) {
        fallback();
        return true;
    }
    try {
        if (reply.isEmpty()) throw HandlerError(kErrOther, QStringLiteral("回复为空"));
        const QStringList fields = reply.split(QLatin1Char(':'));
        if (fields.first() != QLatin1String("OK") || fields.size() < 5 || fields[1].isEmpty() ||
            !IsAllDigits(fields[1])) {
            fallback();
            return true;
        }
        const KeywordReply r = parseOkReply(fields, false);
        gSendMode = r.sendMode;
        gWordNum = r.wordNum;
        gLongWordNum = r.longWordNum;
        return true;
    } catch (const std::exception& e) {
        logHandlerError(kObject, QStringLiteral("GetSplitWordNum"), e);
        return false;
    }
}

QString CustomSendController::signatureText() const {
    return m_chkCstTIsb ? QLatin1Char('(') + gSignature + QLatin1Char(')') : QString();
}

std::optional<CstBuild> CustomSendController::buildMessages(int& flag, qint64 keepParts) {
    const QList<CstSegment> segments = ParseCstTemplate(m_template, m_table.data().headers);
    IPrompter& p = m_deps.prompter;
    const CstSplit split = CstSessionSplit(
        gSendMode, gWordNum, [&p] { p.message(kSplitErrorText, kProgramTitle, MsgIcon::None, MsgButtons::Ok); });
    // Rows go with turns between them; from the first turn on the page takes no command that
    // would change the table.
    std::optional<Wait> hold;
    const CstBuildPace pace{keepParts, [&] {
                                if (!hold) hold.emplace(*this);
                                if (m_deps.buildYield)
                                    m_deps.buildYield();
                                else
                                    hold->work.turn();
                            }};
    return BuildCstMessages(m_table.data(), segments, flag, signatureText(), split, m_deps.cards.barredNumbers(), pace);
}

void CustomSendController::showBuilt(bool preview) {
    if (waiting()) return;  // what the wait is for stays as it was
    IPrompter& p = m_deps.prompter;
    try {
        if (!CheckCstInput()) return;
        GetSplitWordNum();
        // Every message is kept: the preview shows them all.
        int flag = kCstNoProblem;
        const std::optional<CstBuild> build = buildMessages(flag, -1);
        if (!preview) {
            if (m_deps.showStatistics) m_deps.showStatistics(build ? &*build : nullptr);
            return;
        }
        if (flag == kCstEmptyText)
            p.message(kCstEmptyPreviewText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        else if (flag == kCstTooLong)
            p.message(kCstLongPreviewText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        if (build && build->rsSend.isEmpty()) {
            p.message(kCstNoPreviewText, kProgramTitle, MsgIcon::None, MsgButtons::Ok);
            return;
        }
        if (m_deps.showPreview) m_deps.showPreview(build ? &*build : nullptr);
    } catch (const std::exception& e) {
        logHandlerError(kObject, preview ? QStringLiteral("xbSendPre_Click") : QStringLiteral("xbStat_Click"), e);
        p.message(errorDescription(e), kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
    }
}

void CustomSendController::xbSendPre_Click() {
    showBuilt(true);
}

void CustomSendController::xbStat_Click() {
    showBuilt(false);
}

// ---- Send ------------------------------------------------------------------------------------------

bool CustomSendController::sendTimeRefused() const {
    const QDateTime now = m_deps.clock.now();
    const QDate today = now.date();
    // A day already gone is refused like an hour already gone today.
    if (!m_sendDate.isValid() || m_sendDate < today) return true;
    if (m_sendDate != today) return false;
    if (m_chkCstSrv) return m_sendTime.hour() <= now.time().hour();
    return m_sendTime.toString(QStringLiteral("HH:mm")) <= now.toString(QStringLiteral("HH:mm"));
}

void CustomSendController::cstXmlKeyWord_RevStateFinish(const QString& recState) {
    m_state = ApplyCstCheckReply(recState);
    emit checkStateChanged();
}

void CustomSendController::xbCstSend_Click() {
    if (m_sending || waiting()) return;
    IPrompter& p = m_deps.prompter;
    if (m_table.dataRowCount() == 0) {
        p.message(kNoRecipientText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    if (templateBlank()) {
        p.message(kCstBlankTemplateText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        emit focusRequested(Field::Template);
        return;
    }
    if (!gOnline && !gOffline) {
        p.message(kNotLoggedInToSendText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    if (m_chkCstTime && sendTimeRefused()) {
        p.message(kSendTimeText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        emit focusRequested(Field::SendTime);
        return;
    }
    m_sending = true;
    send();
    m_sending = false;
}

void CustomSendController::send() {
    IPrompter& p = m_deps.prompter;
    const bool timed = m_chkCstTime;
    const QString sendTime = m_sendDate.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
                             m_sendTime.toString(QStringLiteral("HH:mm"));
    std::optional<WorkScope> sending;
    bool pushed = false;
    bool handed = false;
    try {
        setSendEnabled(false);
        m_state = CstCheckState::Waiting;
        // The service checks the template as typed: placeholders unreplaced, no signature.
        const QString body = m_deps.seal(keywordCheckRequest(gUsID, gAccount, m_template));
        {
            // The text checked is the text sent: the page takes no edit until the answer.
            Wait hold(*this);
            // No request went out: no reply can come.
            if (m_deps.keyword.chkHttpKeyWord(keywordCheckUrl(gServerUrl), body))
                hold.work.waitFor(
                    this, &CustomSendController::checkStateChanged, [this] { return m_state == CstCheckState::Passed; },
                    m_deps.keywordWaitMs);
        }
        setSendEnabled(true);
        if (m_state == CstCheckState::Forbidden) {
            p.message(gKeyWordMsg, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
            return;
        }
        if (m_state != CstCheckState::Passed) {
            p.message(kCstNetworkText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
            return;
        }

        // A table of any size keeps no more messages than one send takes: past them the send is
        // refused, and only the counts are needed.
        int flag = kCstNoProblem;
        const std::optional<CstBuild> build = buildMessages(flag, kCstMostParts);
        if (flag == kCstEmptyText) {
            p.message(kCstEmptySendText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
            return;
        }
        if (flag == kCstTooLong) {
            p.message(kCstLongSendText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
            return;
        }
        // Nothing goes out with "?" in place of a character of the template or of a row.
        if (build && !build->unsendable.isEmpty()) {
            p.message(CstUnsendableText(*build), kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
            emit scrollToRow(build->unsendable.first().row);
            return;
        }
        // The user is told who is left out before anything goes out.
        if (build && build->barredRows > 0)
            p.message(CstBarredText(build->barredRows), kProgramTitle, MsgIcon::None, MsgButtons::Ok);
        m_deps.pushBusyCursor();
        m_deps.setWindowEnabled(false);
        pushed = true;
        // The hand-over builds the batch with turns: the main window takes no input meanwhile.
        sending.emplace(m_deps.window);
        // The split error was shown by the splitter.
        if (build) handed = handOver(*build, timed, sendTime);
    } catch (const std::exception& e) {
        logHandlerError(kObject, QStringLiteral("xbCstSend_Click"), e);
        p.message(errorDescription(e), kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
    }
    setSendEnabled(true);
    if (pushed) {
        m_deps.setWindowEnabled(true);
        // The batch window gives the pointer back when it closes.
        if (!handed) m_deps.popBusyCursor();
    }
}

bool CustomSendController::handOver(const CstBuild& build, bool timed, const QString& sendTime) {
    IPrompter& p = m_deps.prompter;
    if (build.rsSend.isEmpty() && build.unkeptMessages == 0) {
        p.message(kCstNoValidText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    // The quota is tested before the size.
    const qint64 count = build.parts();
    if (count > gStock) {
        p.message(CstStockText(count, gStock), kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    // Also what keeps every custom batch within what a frame can number: 10,000 messages of
    // at most 300 characters take fewer than 12,000 packets.
    if (count > kCstMostParts) {
        p.message(kCstTooManyPartsText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    // The items are made from the recipients as the batch is sealed, a run at a time.
    CstBatch batch;
    batch.PhoneCount = static_cast<qint32>(count);
    batch.SendT = timed ? 1 : 0;
    batch.SendTime = timed ? sendTime : QString();
    batch.rsSend = build.rsSend;
    // A batch the service refused, or that failed on the link, keeps what the user wrote (the
    // template, the table, the send time) for another attempt; only a sent one clears it.
    if (!m_deps.batch.SendCstUdp(batch)) return true;
    m_template.clear();
    emit templateReplaced(m_template);
    chkCstTime_Click(false);
    return true;
}

}  // namespace tavo
