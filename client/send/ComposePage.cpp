/*
 * Builds the compose page's widgets and wires them to ComposeController both ways. The widgets'
 * events go to the controller's handlers, and the controller's signals are written back into the
 * widgets under QSignalBlocker, so a mirrored value never reaches the controller a second time.
 * Typed text is cleaned of control characters and cut at the maximum length here before the
 * controller sees it; m_syncing keeps text set by code from being handled as typing. An
 * application-wide event filter catches the paste keys, Enter in the number box and file drops on
 * the recipient list. The progress signals of the recipient controller and of the file import
 * drive the shared frmPbar through one shown flag.
 */
#include "client/send/ComposePage.h"

#include "client/common/HandlerError.h"
#include "client/send/ComposeController.h"
#include "client/send/ComposeHooks.h"
#include "client/widgets/AccessibleNames.h"
#include "client/widgets/BoundedText.h"
#include "client/widgets/UniformGridView.h"
#include "client/widgets/frmPbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimeEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace tavo {

namespace {

// Shows the icon numbers of the recipient items as pictures.
class RecipientIconProxy final : public QIdentityProxyModel {
public:
    explicit RecipientIconProxy(QObject* parent) : QIdentityProxyModel(parent) {}
    // Only the decoration role is replaced. The item's icon number is read from the source's
    // IconRole and turned into a picture that is built once per number and cached in m_icons,
    // which is mutable because data() is const.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DecorationRole) return QIdentityProxyModel::data(index, role);
        const int icon = QIdentityProxyModel::data(index, RecipientListModel::IconRole).toInt();
        auto it = m_icons.constFind(icon);
        if (it == m_icons.constEnd()) it = m_icons.insert(icon, iconFor(icon));
        return *it;
    }

private:
    // A number without a case gives an empty icon, so an item with an unknown number shows no
    // picture.
    static QIcon iconFor(int number) {
        QStyle* s = QApplication::style();
        switch (number) {
            case kIconCard:
                return s->standardIcon(QStyle::SP_FileDialogContentsView);
            case kIconLandline:
                return s->standardIcon(QStyle::SP_DriveNetIcon);
            case kIconTreeCard:
                return s->standardIcon(QStyle::SP_DirIcon);
            case kIconGridCard:
                return s->standardIcon(QStyle::SP_FileIcon);
            case kIconTyped:
                return s->standardIcon(QStyle::SP_ComputerIcon);
            default:
                return {};
        }
    }
    mutable QHash<int, QIcon> m_icons;
};

// Items are laid out at one size (that of the first), so leave room for a number of 12
// digits whatever the first item is. Paints what an item can show of its text.
class RecipientItemDelegate final : public BoundedTextDelegate {
public:
    using BoundedTextDelegate::BoundedTextDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The hint is at least the icon plus 14 widths of the digit 0. For example, a 16-pixel
        // icon and 7-pixel digits give at least 16 + 98 = 114 pixels; a wider hint from the base
        // delegate still wins.
        QSize s = BoundedTextDelegate::sizeHint(option, index);
        const int wanted =
            option.decorationSize.width() + option.fontMetrics.horizontalAdvance(QStringLiteral("0")) * 14;
        s.setWidth(std::max(s.width(), wanted));
        return s;
    }
};

// Moves the shared progress window by the signals of a long list operation.
template <typename Source>
void followProgress(QObject* context, Source* source, bool* shown) {
    // Value updates and closes act only after a show has set the flag. The constructor passes both
    // sources the same flag, so one progress window serves both, and whichever source closes it
    // unloads it.
    QObject::connect(source, &Source::progressShown, context, [shown](const QString& label, int max, int value) {
        frmPbar* bar = frmPbar::instance();
        bar->setText(label);
        bar->setMaximum(max);
        bar->setValue(value);
        bar->show();  // modeless: the page stays usable while the numbers go in
        *shown = true;
    });
    QObject::connect(source, &Source::progressValue, context, [shown](int v) {
        if (*shown) frmPbar::instance()->setValue(v);
    });
    // A close that comes without an earlier show does nothing, so frmPbar is unloaded at most once
    // for each show.
    QObject::connect(source, &Source::progressClosed, context, [shown] {
        if (!*shown) return;
        *shown = false;
        frmPbar::unload();
    });
}

// The local files of a drop, in their order.
QStringList droppedFiles(const QMimeData* data) {
    QStringList files;
    // URLs that are not local files are skipped. A drop with no local file gives an empty list,
    // which eventFilter treats as something other than a file drop.
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.append(url.toLocalFile());
    return files;
}

bool isEnterKey(const QKeyEvent* e) {
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

}  // namespace

// m_c refers to the caller's controller; a QObject cannot be copied, so the controller must
// outlive the page. The widgets are built first because connectController both reads and writes
// them.
ComposePage::ComposePage(ComposeController& controller, QWidget* parent) : QWidget(parent), m_c(controller) {
    setObjectName(QStringLiteral("ComposePage"));
    buildWidgets();
    connectController();
    // The page sees the paste keys pressed in any of its controls, whichever has the focus.
    qApp->installEventFilter(this);
}

// The progress window can still be up from an operation that had not ended, and unloading it here
// keeps it from outliving the page.
ComposePage::~ComposePage() {
    if (m_progressShown) frmPbar::unload();
}

void ComposePage::buildWidgets() {
    ctCstCd = new QTabWidget(this);
    auto* normal = new QWidget(ctCstCd);
    ctCstCd->addTab(normal, QStringLiteral("普通群发"));
    // The tab widget is given an accessible name from whichever tab is current.
    NameByCurrentTab(ctCstCd);
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(4, 4, 4, 4);
    pageLayout->addWidget(ctCstCd);

    RecipientController& rc = m_c.recipients();
    lblTil15 = new QLabel(rc.caption(), normal);
    lblTil15->setProperty("tag", kRecipientCaptionTag);

    lvwTRev = new UniformGridView(normal);
    lvwTRev->setObjectName(QStringLiteral("lvwTRev"));
    lvwTRev->setAccessibleName(SpokenLabel(kRecipientCaptionTag));
    // The view shows the recipient model through the icon proxy; selectedRecipientRows maps the
    // view's rows back to the model's.
    auto* proxy = new RecipientIconProxy(lvwTRev);
    proxy->setSourceModel(rc.model());
    lvwTRev->setModel(proxy);
    // A list of up to millions of items, in same-size cells placed by arithmetic.
    lvwTRev->setSpacing(4);
    lvwTRev->setIconSize(QSize(16, 16));
    lvwTRev->setItemDelegate(new RecipientItemDelegate(lvwTRev));
    lvwTRev->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvwTRev->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Number files dropped from the file manager are imported.
    lvwTRev->setAcceptDrops(true);
    lvwTRev->viewport()->setAcceptDrops(true);
    lvwTRev->setDragDropMode(QAbstractItemView::DropOnly);
    // Drag and drop events reach the viewport, not the view, so the filter is installed there;
    // eventFilter matches on lvwTRev->viewport().
    lvwTRev->viewport()->installEventFilter(this);

    auto* numberLabel = new QLabel(QStringLiteral("输入号码："), normal);
    txtRev = new QLineEdit(normal);
    txtRev->setObjectName(QStringLiteral("txtRev"));
    NameByLabel(numberLabel, txtRev);
    txtRev->setMaxLength(kNumberBoxLength);
    // Digits only; the context menu's paste adds numbers to the list instead.
    txtRev->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), txtRev));
    // With a custom policy, a right click emits customContextMenuRequested, and connectController
    // answers it with numberBoxMenu.
    txtRev->setContextMenuPolicy(Qt::CustomContextMenu);
    txtRev->setFixedWidth(120);
    xpMpj = new QPushButton(QStringLiteral("名片夹"), normal);
    xpTDelRe = new QPushButton(QStringLiteral("删除"), normal);
    xpTClsRe = new QPushButton(QStringLiteral("清空号码"), normal);
    numberRow = new QHBoxLayout;
    numberRow->addWidget(numberLabel);
    numberRow->addWidget(txtRev);
    numberRow->addWidget(xpMpj);
    numberRow->addWidget(xpTDelRe);
    numberRow->addWidget(xpTClsRe);
    xpAddFileNum = new QPushButton(QStringLiteral("导入号码"), normal);
    xpAddFileNum->setObjectName(QStringLiteral("xpAddFileNum"));
    numberRow->addWidget(xpAddFileNum);
    numberRow->addStretch();

    lblTil13 = new QLabel(m_c.lengthLabel(), normal);
    txtTCt = new QPlainTextEdit(normal);
    txtTCt->setObjectName(QStringLiteral("txtTCt"));
    txtTCt->setAccessibleName(QStringLiteral("短信内容"));
    txtTCt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtTCt->setTabChangesFocus(true);

    chkTIsb = new QCheckBox(QStringLiteral("插入落款"), normal);
    chkTTil = new QCheckBox(QStringLiteral("插入称呼"), normal);
    // The box is wired to the controller like the others but is not shown.
    chkTTil->setVisible(false);
    chkTime = new QCheckBox(QStringLiteral("定时发送"), normal);
    chkServer = new QCheckBox(QStringLiteral("脱机执行"), normal);
    chkServer->setVisible(false);
    lblTil16 = new QLabel(QStringLiteral("发送日期："), normal);
    lblTil17 = new QLabel(QStringLiteral("发送时间："), normal);
    dtpSend = new QDateEdit(normal);
    dtpSend->setCalendarPopup(true);
    dtpSend->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpSendT = new QTimeEdit(normal);
    dtpSendT->setDisplayFormat(m_c.sendTimeFormat());
    NameByLabel(lblTil16, dtpSend);
    NameByLabel(lblTil17, dtpSendT);
    // The whole date and time must stay readable; the row's stretch gives way instead.
    dtpSend->setMinimumWidth(dtpSend->sizeHint().width());
    dtpSendT->setMinimumWidth(dtpSendT->sizeHint().width());
    // These start enabled or disabled as the controller's timed state says, and afterwards follow
    // timedControlsEnabledChanged.
    for (QWidget* w : std::initializer_list<QWidget*>{lblTil16, lblTil17, dtpSend, dtpSendT, chkServer})
        w->setEnabled(m_c.timedControlsEnabled());
    xpTInsD = new QPushButton(QStringLiteral("插入短语"), normal);
    xpSendView = new QPushButton(QStringLiteral("发送预览"), normal);
    xpTSend = new QPushButton(QStringLiteral("发    送"), normal);
    xpTSend->setEnabled(m_c.sendEnabled());

    auto* options = new QHBoxLayout;
    options->addWidget(chkTIsb);
    options->addWidget(chkTTil);
    options->addWidget(chkTime);
    options->addWidget(chkServer);
    options->addWidget(lblTil16);
    options->addWidget(dtpSend);
    options->addWidget(lblTil17);
    options->addWidget(dtpSendT);
    options->addStretch();
    options->addWidget(xpTInsD);
    options->addWidget(xpSendView);
    options->addWidget(xpTSend);

    auto* layout = new QVBoxLayout(normal);
    layout->addWidget(lblTil15);
    layout->addWidget(lvwTRev, 3);
    layout->addLayout(numberRow);
    layout->addWidget(lblTil13);
    layout->addWidget(txtTCt, 2);
    layout->addLayout(options);
}

void ComposePage::connectController() {
    ComposeController* c = &m_c;
    RecipientController* rc = &m_c.recipients();

    // ---- Recipients -----------------------------------------------------------------------------
    connect(rc, &RecipientController::captionChanged, lblTil15, &QLabel::setText);
    // Every edit of the number box goes to the controller. The numberBoxTextChanged handler below
    // writes back only a text that differs, which keeps the two from feeding each other without
    // end.
    connect(txtRev, &QLineEdit::textChanged, rc, [rc](const QString& t) { rc->txtRev_Change(t); });
    connect(txtRev, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = numberBoxMenu();
        // A new menu is built for each request and deletes itself when it closes, so menus do not
        // pile up.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(txtRev->mapToGlobal(at));
    });
    connect(rc, &RecipientController::numberBoxTextChanged, txtRev, [this](const QString& t) {
        if (txtRev->text() != t) txtRev->setText(t);
    });
    connect(rc, &RecipientController::selectionCleared, lvwTRev, [this] { lvwTRev->clearSelection(); });
    connect(xpMpj, &QPushButton::clicked, rc, [this, rc] { rc->xpMpj_Click(window()); });
    connect(xpTDelRe, &QPushButton::clicked, rc, [this, rc] { rc->xpTDelRe_Click(selectedRecipientRows()); });
    connect(xpTClsRe, &QPushButton::clicked, rc, &RecipientController::xpTClsRe_Click);
    // Both sources share m_progressShown, which the destructor also checks.
    followProgress(this, rc, &m_progressShown);
    followProgress(this, &m_c.fileImport(), &m_progressShown);
    connect(xpAddFileNum, &QPushButton::clicked, c, &ComposeController::xpAddFileNum_Click);
    connect(c, &ComposeController::mainWindowEnabledRequested, this, [this](bool on) {
        // window() returns the page itself when it has no top-level parent, and in that case
        // nothing is disabled.
        if (QWidget* w = window(); w && w != this) w->setEnabled(on);
    });

    // ---- Text ---------------------------------------------------------------------------------------
    connect(txtTCt, &QPlainTextEdit::textChanged, this, &ComposePage::onTextEdited);
    connect(c, &ComposeController::textReplaced, this, [this](const QString& t) {
        // Only a text that differs from the editor's is written, with the caret at its end.
        // m_lastText follows either way, so the length cut in onTextEdited measures growth from
        // the controller's text.
        if (txtTCt->toPlainText() != t) setTextKeepingCaret(t, static_cast<int>(t.size()));
        m_lastText = t;
    });
    connect(c, &ComposeController::lengthLabelChanged, lblTil13, &QLabel::setText);
    connect(xpTInsD, &QPushButton::clicked, this, &ComposePage::onPhrase);

    // ---- Options ------------------------------------------------------------------------------------
    connect(chkTIsb, &QCheckBox::clicked, c, &ComposeController::chkTIsb_Click);
    connect(chkTTil, &QCheckBox::clicked, c, &ComposeController::chkTTil_Click);
    connect(chkTime, &QCheckBox::clicked, c, &ComposeController::chkTime_Click);
    connect(chkServer, &QCheckBox::clicked, c, &ComposeController::chkServer_Click);
    connect(c, &ComposeController::timedBoxChanged, chkTime, [this](bool on) {
        const QSignalBlocker block(chkTime);
        chkTime->setChecked(on);
    });
    connect(c, &ComposeController::wholeHourBoxChanged, chkServer, [this](bool on) {
        const QSignalBlocker block(chkServer);
        chkServer->setChecked(on);
    });
    connect(c, &ComposeController::timedControlsEnabledChanged, this, [this](bool on) {
        for (QWidget* w : std::initializer_list<QWidget*>{lblTil16, lblTil17, dtpSend, dtpSendT, chkServer})
            w->setEnabled(on);
    });
    connect(c, &ComposeController::sendTimeFormatChanged, dtpSendT, &QTimeEdit::setDisplayFormat);
    connect(dtpSend, &QDateEdit::dateChanged, c, &ComposeController::setSendDate);
    // setSendTime may round to the whole hour and then emits sendTimeChanged back. For example,
    // with the whole-hour box ticked, 14:37 typed becomes 14:00 in both the controller and the
    // widget.
    connect(dtpSendT, &QTimeEdit::timeChanged, c, &ComposeController::setSendTime);
    connect(c, &ComposeController::sendDateChanged, dtpSend, [this](const QDate& d) {
        const QSignalBlocker block(dtpSend);
        dtpSend->setDate(d);
    });
    connect(c, &ComposeController::minSendDateChanged, dtpSend, [this](const QDate& d) {
        const QSignalBlocker block(dtpSend);
        dtpSend->setMinimumDate(d);
    });
    connect(c, &ComposeController::sendTimeChanged, dtpSendT, [this](const QTime& t) {
        const QSignalBlocker block(dtpSendT);
        dtpSendT->setTime(t);
    });

    // ---- Send -----------------------------------------------------------------------------------------
    connect(xpTSend, &QPushButton::clicked, c, &ComposeController::xpTSend_Click);
    connect(c, &ComposeController::sendEnabledChanged, xpTSend, &QWidget::setEnabled);
    connect(xpSendView, &QPushButton::clicked, this, &ComposePage::onPreview);
    connect(c, &ComposeController::focusRequested, this, [this](ComposeController::Field f) {
        // A refused text selects the message; any other field asked for selects the send time.
        if (f == ComposeController::Field::Text) {
            txtTCt->setFocus();
            txtTCt->selectAll();
        } else {
            dtpSendT->setFocus();
            dtpSendT->selectAll();
        }
    });

    // Widgets and controller start alike: what the controller holds already, else what the
    // pickers show.
    if (m_c.sendDate().isValid()) {
        const QSignalBlocker block(dtpSend);
        dtpSend->setDate(m_c.sendDate());
    } else {
        m_c.setSendDate(dtpSend->date());
    }
    if (m_c.sendTime().isValid()) {
        const QSignalBlocker block(dtpSendT);
        dtpSendT->setTime(m_c.sendTime());
    } else {
        m_c.setSendTime(dtpSendT->time());
    }
    // An empty controller text leaves the editor as built, with no textChanged round trip.
    if (!m_c.text().isEmpty()) setTextKeepingCaret(m_c.text(), static_cast<int>(m_c.text().size()));
    m_lastText = m_c.text();
}

QList<int> ComposePage::selectedRecipientRows() const {
    QList<int> rows;
    // The cast relies on the view's model being the RecipientIconProxy set in buildWidgets. An
    // identity proxy keeps row numbers, and the rows are returned in ascending order.
    const auto* proxy = static_cast<const QIdentityProxyModel*>(lvwTRev->model());
    for (const QModelIndex& i : lvwTRev->selectionModel()->selectedIndexes()) rows.append(proxy->mapToSource(i).row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ComposePage::setTextKeepingCaret(const QString& text, int caret) {
    // setPlainText emits textChanged, and m_syncing makes onTextEdited ignore that emission.
    m_syncing = true;
    txtTCt->setPlainText(text);
    QTextCursor cur = txtTCt->textCursor();
    // The caret is clamped into the new text, so a caret past the end lands at the end.
    cur.setPosition(std::clamp(caret, 0, static_cast<int>(text.size())));
    txtTCt->setTextCursor(cur);
    m_syncing = false;
}

void ComposePage::onTextEdited() {
    if (m_syncing) return;
    const QString raw = txtTCt->toPlainText();
    const int caret = txtTCt->textCursor().position();
    // Control characters (line breaks of a pasted text among them) never stay in the text.
    QString clean;
    clean.reserve(raw.size());
    // cleanCaret counts the kept characters before the caret. For example, raw "a\nbc" with the
    // caret at 3 gives clean "abc" with the caret at 2.
    int cleanCaret = 0;
    for (int i = 0; i < raw.size(); ++i) {
        if (raw[i].unicode() <= 31) continue;
        clean.append(raw[i]);
        if (i < caret) ++cleanCaret;
    }
    // Typing and pasting stop at the maximum length: what goes beyond is cut from the end of
    // what was just put in (just before the caret). Texts set by code are not held to it.
    const int max = m_c.maxLength();
    // The cut happens only when the text is over the maximum and has grown, so deletions always
    // pass. With a maximum of 300, a last text of 298 and 10 characters pasted at the end, the
    // text is 308 long: excess 8, and characters 300 to 307 go, keeping 2 of the paste. A
    // 320-character text set by code loses any typed character, because the excess is measured
    // from 320.
    if (clean.size() > max && clean.size() > m_lastText.size()) {
        const int excess = static_cast<int>(clean.size()) - std::max(max, static_cast<int>(m_lastText.size()));
        // When the excess is larger than the caret position, the cut starts at 0.
        const int from = std::max(0, cleanCaret - excess);
        clean.remove(from, cleanCaret - from);
        cleanCaret = from;
    }
    if (clean != raw) setTextKeepingCaret(clean, cleanCaret);
    m_lastText = clean;
    // The controller receives the already cleaned text, so its own stripping changes nothing and
    // emits no textReplaced.
    m_c.txtTCt_Change(clean);
}

void ComposePage::onPhrase() {
    try {
        // The caret is read before the picker opens. insertPhrase returns -1 when nothing was
        // chosen, and the caret and focus then stay as they were.
        const int caret = txtTCt->textCursor().position();
        const std::optional<QString> phrase = m_c.pickPhrase(window());
        const int after = m_c.insertPhrase(caret, phrase);
        if (after >= 0) {
            // By now textReplaced has put the new text in the editor with the caret at its end, so
            // the caret is moved back to just after the phrase.
            QTextCursor cur = txtTCt->textCursor();
            cur.setPosition(std::clamp(after, 0, static_cast<int>(m_c.text().size())));
            txtTCt->setTextCursor(cur);
            txtTCt->setFocus();
        }
    } catch (const std::exception& e) {
        // A failure is only logged, under the handler name xpTInsD_Click; the text keeps whatever
        // was already applied.
        logHandlerError(QStringLiteral("frmMain"), QStringLiteral("xpTInsD_Click"), e);
    }
}

void ComposePage::onPreview() {
    // Without a preview callback the button does nothing.
    if (!m_preview) return;
    bool confirmed = false;
    try {
        // A preview that throws counts as not confirmed, so no send starts.
        confirmed = m_preview(window());
    } catch (const std::exception& e) {
        logHandlerError(QStringLiteral("frmMain"), QStringLiteral("xpSendView_Click"), e);
    }
    if (confirmed) m_c.previewConfirmed();
}

void ComposePage::pasteNumbers() {
    QString text;
    try {
        text = QGuiApplication::clipboard()->text();
    } catch (const std::exception& e) {
        logHandlerError(QStringLiteral("frmMain"), QStringLiteral("Form_KeyUp"), e);
        return;
    }
    // The clipboard text, which may be empty, goes to the recipient controller's paste.
    m_c.recipients().pasteClipboard(text);
}

QMenu* ComposePage::numberBoxMenu() {
    QMenu* menu = txtRev->createStandardContextMenu();
    // Without m_numberPaste the standard menu is left unchanged.
    if (!m_numberPaste) return menu;
    // The box takes digits only; its paste adds the clipboard's numbers to the list, as the
    // paste keys do.
    // The standard menu names its paste action by the paste key after a tab.
    const QString pasteKey = QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction* action : menu->actions()) {
        // An action is found either by its standard object name or by its text ending in the paste
        // key, and then tagged with that name.
        if (action->objectName() != QLatin1String("edit-paste") && !action->text().endsWith(pasteKey)) continue;
        action->setObjectName(QStringLiteral("edit-paste"));
        // Every existing triggered connection is dropped, so only the number paste runs and the
        // box's own paste never does.
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, &ComposePage::pasteNumbers);
        // The paste is offered only while the clipboard holds text.
        action->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    }
    return menu;
}

bool ComposePage::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The drag is accepted at enter and move as well as at the drop, or the drop would never
    // arrive.
    if (lvwTRev && watched == lvwTRev->viewport() &&
        (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = droppedFiles(drop->mimeData());
        // Returning false leaves drags without local files to the view's own handling.
        if (files.isEmpty()) return false;
        drop->acceptProposedAction();
        // The import runs after the drop has returned to the program it came from.
        if (type == QEvent::Drop) QTimer::singleShot(0, &m_c, [c = &m_c, files] { c->lvwTRev_OLEDragDrop(files); });
        return true;
    }
    // Enter in the number box is consumed here and handed to the controller instead of reaching
    // the line edit.
    if (watched == txtRev && type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isEnterKey(key)) {
            m_c.recipients().txtRev_Enter();
            return true;
        }
    }
    if (type == QEvent::KeyPress) {
        // The paste keys (Ctrl+V, Shift+Insert, ...) act when pressed, so the order in which
        // they are let go does not matter. On the page they add the clipboard's numbers to the
        // list; in the message text they paste its text as well.
        auto* key = static_cast<QKeyEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        // The filter sees the whole application's keys, so only a visible page and keys aimed at
        // the page or one of its descendants count.
        if (m_numberPaste && key->matches(QKeySequence::Paste) && w && (w == this || isAncestorOf(w)) && isVisible()) {
            // Holding the keys pastes the numbers once, not again on every repeat.
            if (!key->isAutoRepeat()) pasteNumbers();
            const bool textPaste = w == txtTCt || txtTCt->isAncestorOf(w);
            // The key is consumed everywhere except in the message text, where it goes on so the
            // text is pasted there as well.
            return !textPaste;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tavo
