#pragma once

// The custom group send ("自定义群发") without widgets: the recipient table and its six
// commands, the template, placeholder insertion, the preview and statistics commands, and the
// send with its keyword check, building, quota and size tests and hand-over to the batch link.
//
// The page forwards its widgets' events here and follows the signals. The waits (the keyword
// check, the split-parameter query) run a local event loop, so the window stays live.

#include "client/common/SheetExportRun.h"
#include "client/send/ComposeHooks.h"
#include "client/send/CstMessages.h"
#include "client/send/CstTableModel.h"
#include "client/send/KeywordClient.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

namespace tavo {

class ICardDirectory;
class ICstBatchLink;
class IClock;
class IPrompter;

inline const QString kCstPageCaption = QStringLiteral("自定义群发");
inline const QString kCstBlankTemplateText = QStringLiteral("短信内容不能为空或空格");
inline const QString kCstNetworkText = QStringLiteral("网络故障，请稍后再试。");
inline const QString kCstEmptySendText = QStringLiteral("本次发送中包含发送内容为空的短信，请在发送预览中检查");
inline const QString kCstLongSendText = QStringLiteral("本次发送中包含发送内容大于300字符的短信，请在发送预览中检查");
inline const QString kCstEmptyPreviewText = QStringLiteral("本次发送中包含发送内容为空的短信");
inline const QString kCstLongPreviewText = QStringLiteral("本次发送中包含发送内容大于300字符的短信");
inline const QString kCstNoValidText =
    QStringLiteral("符合发送号码位数规范(手机号码11位)的自定义短信的条数为0,请检查短信接收者的手机号码列数据");
inline const QString kCstTooManyPartsText = QStringLiteral("单次发送条数不能超过：10000");
inline const QString kCstTooManyImportText = QStringLiteral("单次导入号码的数量不能超过：10000");
inline const QString kCstNothingToInsertText = QStringLiteral("没有可插入内容。");
inline const QString kCstNoPreviewText = QStringLiteral("当前编辑的短信条数为零，不能预览");
inline const QString kCstNothingToExportText = QStringLiteral("当前没有可导出的资料");
inline const QString kCstExportedText = QStringLiteral("EXCEL文件导出成功");
inline const QString kCstSelectRowText = QStringLiteral("请先选择一条记录");
inline const QString kCstDeleteQuestion = QStringLiteral("您确定要删除当前选择的所有自定义数据？");

inline constexpr int kCstKeywordWaitMs = 8000;
inline constexpr int kCstSplitWaitMs = 5000;

QString CstStockText(qint64 count, qint64 stock);
// Before a send: how many rows are passed over because their number's card is 退订 or 无效.
QString CstBarredText(qint64 rows);
// Before a send: each table row (from 1) whose message holds characters the service's code
// page cannot carry, with those characters and their places in its message, a line a row.
QString CstUnsendableText(const CstBuild& build);
QString CstExportErrorText(const QString& description);

class CustomSendController : public QObject {
    Q_OBJECT
public:
    enum class Field { Template, SendTime };
    Q_ENUM(Field)

    struct Deps {
        IPrompter& prompter;
        const IClock& clock;
        // The page's keyword check (`cstXmlKeyWord`), kept for the window's life.
        IKeywordClient& keyword;
        ICstBatchLink& batch;
        // Which numbers may not receive messages.
        ICardDirectory& cards;
        // "D=<hex>" of a request text; default: the request sealing.
        std::function<QString(const QString&)> seal = {};
        // The hourglass before the batch window opens (the window gives it back) and back
        // when no batch went out.
        std::function<void()> pushBusyCursor = {};
        std::function<void()> popBusyCursor = {};
        // The main window disabled while a batch is built and handed over.
        std::function<void(bool)> setWindowEnabled = {};
        // A fresh check client for each split-parameter query; default: an HTTP one.
        KeywordClientFactory splitClient = {};
        // The address book's picker (offers only cards that may receive); empty: nothing.
        CardPicker cardPicker = {};
        // Opens the import window over the table (it replaces the table when confirmed).
        std::function<void(CstTableModel&)> importData = {};
        // "插入数据": the chosen column name, "" when cancelled.
        std::function<QString(const QStringList&)> pickField = {};
        // The preview and statistics windows; null: nothing was built.
        std::function<void(const CstBuild*)> showPreview = {};
        std::function<void(const CstBuild*)> showStatistics = {};
        // Called between rows while messages are built instead of turning the event loop
        // (tests act there); null: the build's work scope turns it.
        std::function<void()> buildYield = {};
        // The main window: kept from input while the page waits for the service or builds.
        QObject* window = nullptr;
        int keywordWaitMs = kCstKeywordWaitMs;
        int splitWaitMs = kCstSplitWaitMs;
        // How "导出" writes the table and shows its progress; default: an .xlsx, no progress.
        SheetExport exportSheet = {};
    };

    explicit CustomSendController(Deps deps, QObject* parent = nullptr);
    ~CustomSendController() override;

    CstTableModel& table() { return m_table; }
    const CstTableModel& table() const { return m_table; }

    // ---- State the page shows ----------------------------------------------------------------
    QString templateText() const { return m_template; }
    QString countCaption() const { return m_countCaption; }
    bool signatureBox() const { return m_chkCstTIsb; }
    bool timedBox() const { return m_chkCstTime; }
    bool wholeHourBox() const { return m_chkCstSrv; }
    QDate sendDate() const { return m_sendDate; }
    QDate minSendDate() const { return m_minDate; }
    QTime sendTime() const { return m_sendTime; }
    bool sendEnabled() const { return m_sendEnabled; }
    CstCheckState checkState() const { return m_state; }

    // ---- Page --------------------------------------------------------------------------------
    // The main window loaded: the send date becomes today.
    void Form_Load();
    // "自定义群发" entered: no day before today, the time at the next full hour.
    void enterPage();
    void setTemplate(const QString& text);
    void chkCstTIsb_Click(bool ticked);
    void chkCstTime_Click(bool ticked);
    void setSendDate(const QDate& d);
    void setSendTime(const QTime& t);

    // ---- Table commands -------------------------------------------------------------------------
    void zdyMpj_Click();
    void xbCstIn_Click();
    void xbCstOut_Click();
    // Returns the new row.
    int xpCstAdd_Click();
    void xpCstDel_Click(const QList<int>& selectedRows);
    void xpCstCls_Click();
    // Rows of a pick appended (the numbers keyed "<number>K"); false when refused.
    bool addPickedCards(const CardPickEntries& entries);

    // ---- Template, preview, statistics ---------------------------------------------------------
    // "插入数据": the placeholder to put at the caret, none when nothing is inserted.
    std::optional<QString> xbInDat_Click();
    bool CheckCstInput();
    bool GetSplitWordNum();
    void xbSendPre_Click();
    void xbStat_Click();
    // The messages as a send would build them now, with the session's split parameters, turning
    // the loop between rows and keeping at most keepParts parts (-1: all).
    std::optional<CstBuild> buildMessages(int& flag, qint64 keepParts);

    // ---- Send ------------------------------------------------------------------------------------
    void xbCstSend_Click();
    void cstXmlKeyWord_RevStateFinish(const QString& recState);

signals:
    void templateReplaced(const QString& text);
    void countCaptionChanged(const QString& caption);
    void sendEnabledChanged(bool enabled);
    void timedBoxChanged(bool ticked);
    void sendDateChanged(const QDate& d);
    void minSendDateChanged(const QDate& d);
    void sendTimeChanged(const QTime& t);
    void focusRequested(tavo::CustomSendController::Field field);
    void scrollToRow(int row);
    void checkStateChanged();
    // A wait on the service (the keyword check, the split parameters) began or ended: the
    // event loop turns meanwhile, and the page takes no input that would change what the wait
    // is for.
    void waitingChanged(bool waiting);

public:
    bool waiting() const { return m_waits > 0; }

private:
    struct Wait;
    void refreshCount();
    void setSendEnabled(bool on);
    bool templateBlank() const;
    bool sendTimeRefused() const;
    QString signatureText() const;
    void showBuilt(bool preview);
    void send();
    bool handOver(const CstBuild& build, bool timed, const QString& sendTime);

    Deps m_deps;
    CstTableModel m_table;
    QString m_template;
    QString m_countCaption;
    bool m_chkCstTIsb = false;
    bool m_chkCstTime = false;
    bool m_chkCstSrv = true;  // hidden and ticked: the send time is compared in whole hours
    QDate m_sendDate;
    QDate m_minDate;
    QTime m_sendTime;
    bool m_sendEnabled = true;
    bool m_sending = false;
    int m_waits = 0;  // waits on the service under way (one may open inside another)
    CstCheckState m_state = CstCheckState::Waiting;
};

}  // namespace tavo
