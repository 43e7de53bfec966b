#pragma once

// The rules by which numbers enter and leave a recipient list: typed into the number box,
// pasted from the clipboard, picked in the address book, removed and cleared; and the
// caption above the list. QtCore only: the page forwards its events here.

#include "client/send/ComposeHooks.h"
#include "client/send/RecipientListModel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

namespace tavo {

class WorkScope;

class ICardDirectory;
class IPrompter;

inline const QString kRecipientCaptionTag = QStringLiteral("短信接收者：");
inline const QString kRecipientCaptionHint = QStringLiteral("[温馨提示：导入号码时，可直接将号码文件拖到窗口内]");
inline const QString kBarredNumberText = QStringLiteral("当前添加的接收者号码为退订或无效");
inline const QString kAlreadyListedText = QStringLiteral("您输入的接收者号码已添加");
inline const QString kLandlineLengthText = QStringLiteral("您输入的小灵通号码位数不正确，请核实后再次输入");
inline const QString kPasteLimitText = QStringLiteral("单次发送最大的号码数为2万5千个，请检查后再进行发送");
inline const QString kNoSelectionText = QStringLiteral("请先选择要删除的接收者");
inline const QString kDeleteQuestion = QStringLiteral("您确定要删除当前选择的短信接收者吗？");
inline const QString kClearQuestion = QStringLiteral("您确定要清空当前所有的短信接收者吗？");
inline const QString kPasteLoadingText = QStringLiteral("正在加载数据，请稍候...");

inline constexpr int kTypedMobileLength = 11;
inline constexpr int kNumberBoxLength = 12;
inline constexpr int kPasteLineLimit = 25000;
inline constexpr int kProgressThreshold = 200;
inline constexpr int kProgressMaximum = 1000;
inline constexpr int kProgressBase = 100;
inline constexpr int kProgressSpan = 900;
inline constexpr int kProgressStep = 30;

// Removes the blanks and invisible format characters at both ends (TrimNumberPadding: a tab
// beside a number makes it no number).
QString trimBlanks(const QString& s);
// Cuts a text into lines at CR LF, LF or CR; countLines says how many there are.
QStringList splitLines(const QString& text);
qsizetype countLines(const QString& text);
// The candidate numbers of a pasted text, in the order they are added: the pieces between
// line ends, then between commas, then between semicolons; a piece counts when it is a
// mobile number by itself (blanks around it allowed) and the same piece was not taken before.
QStringList pasteCandidates(const QString& text);

// Routines of the compose page that no command calls. CopySelectedItems adds each selected
// item of source (rows of the source's view) whose text no target item has to target, with
// its key, text and icon; an item whose key target holds already is passed over.
// RemoveSelectedListItems removes the selected items. Both end silently on an error.
void CopySelectedItems(const RecipientListModel& source, const QList<int>& selectedRows, RecipientListModel& target);
void RemoveSelectedListItems(RecipientListModel& list, const QList<int>& selectedRows);

class RecipientController : public QObject {
    Q_OBJECT
public:
    // Where the send window's list differs from the compose page's.
    struct Policy {
        int typedMobileIcon = kIconTyped;  // a typed mobile number that is no card's
        bool askBeforeClear = true;        // "清空" asks first
        bool captionHint = true;           // the caption ends with the drag-and-drop hint
    };

    // picker: the address book's recipient picker; empty offers nothing.
    RecipientController(IPrompter& prompter, ICardDirectory& cards, CardPicker picker = {}, QObject* parent = nullptr);
    void setPolicy(const Policy& policy) { m_policy = policy; }

    RecipientListModel* model() { return &m_model; }
    const RecipientListModel* model() const { return &m_model; }
    QString caption() const { return m_caption; }
    QString numberBoxText() const { return m_box; }

    // The number box changed (typing or code); Enter or Ctrl+Enter in it.
    void txtRev_Change(QString text);
    void txtRev_Enter();
    // Ctrl+V on the page: the clipboard's text.
    void pasteClipboard(const QString& text);
    // Adds the valid numbers of a text (no line limit); how many it left out as opted out or
    // invalid is said once at the end.
    void PasteRecipients(const QString& text);
    // "删除" with the rows selected in the list; "清空号码".
    void xpTDelRe_Click(const QList<int>& selectedRows);
    void xpTClsRe_Click();
    // "名片夹": the address-book picker (owner: the window it opens over).
    void xpMpj_Click(QWidget* owner = nullptr);
    // The same pick, writing the caption with its hint; no command calls it.
    void AddPickedCards(QWidget* owner = nullptr);
    // Adds the picked cards (key number + "K", value the shown text); the caption with or
    // without its hint.
    void addPickedCards(const CardPickEntries& dctSel, bool withHint = false);

    // Writes the caption: tag, "(", count, "个)" and, unless told otherwise or the policy has
    // none, the hint.
    void refreshCaption(bool withHint = true);
    // Empties the list (after a successful send).
    void clearAll();

    // How a long paste lets the window breathe; default: process pending events. Called at
    // least every few milliseconds of work and at each step of the progress bar.
    // Called at each turn of a long paste or pick instead of turning the event loop (tests act
    // there); unset: the work's scope turns it.
    void setYield(std::function<void()> yield) { m_yield = std::move(yield); }
    // The window a long paste or pick keeps from input.
    void setWindow(QObject* window) { m_window = window; }

signals:
    void captionChanged(const QString& caption);
    // The controller set the number box (emptied it after an addition).
    void numberBoxTextChanged(const QString& text);
    // The paste's progress window: shown with its label, bar moved (0..1000), closed.
    void progressShown(const QString& label, int maximum, int value);
    void progressValue(int value);
    void progressClosed();
    // The list's current item should be deselected (after a pick).
    void selectionCleared();

private:
    void pickCards(QWidget* owner, bool withHint, const QString& procedure);
    void takeTyped(const QString& t, int iconWhenNoCard);
    void setBox(const QString& text);
    void maybeYield(QList<RecipientItem>& pending);
    void yieldNow(QList<RecipientItem>& pending);

    IPrompter& m_prompter;
    ICardDirectory& m_cards;
    CardPicker m_cardPicker;
    RecipientListModel m_model;
    QString m_caption;
    QString m_box;
    std::function<void()> m_yield;
    QObject* m_window = nullptr;
    WorkScope* m_work = nullptr;  // the paste or pick under way, whose scope turns the loop
    bool m_pasting = false;
    QElapsedTimer m_sinceYield;
    Policy m_policy;
};

}  // namespace tavo
