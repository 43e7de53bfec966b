/*
 * Builds the modal usage-tips dialog, with a tree of topics and tips on the left and a bold title
 * over wrapped text on the right. The constructor takes the given recordset, or reads dataset
 * "vote" when none is given. It passes the tree to the loader in Deps (CataLogLoadVote by default)
 * with sort field "ID" and name field "Title". After that, each click or change of current node
 * looks up the node's text as a tip title with FindTipContent and shows the match, or clears both
 * labels when no title matches.
 */
#include "client/shell/mainwindow/frmVote.h"

#include "client/widgets/BusyCursor.h"
#include "platform/store/DataSets.h"
#include "platform/store/Recordset.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace tavo {

namespace {

// Image 2, used for topic nodes, gets the standard folder icon; any other value, including 3 for
// tips, gets the file icon.
QIcon nodeIcon(int image) {
    return QApplication::style()->standardIcon(image == 2 ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
}

// The key and image number are stored on column 0 under the dialog's roles, so other code can read
// them back from a node.
QTreeWidgetItem* makeNode(const QString& key, const QString& text, int image) {
    auto* node = new QTreeWidgetItem(QStringList{text});
    node->setData(0, frmVote::KeyRole, key);
    node->setData(0, frmVote::ImageRole, image);
    node->setIcon(0, nodeIcon(image));
    return node;
}

}  // namespace

// Topics are collected in a first pass, in the order they first appear, with duplicates skipped.
// The tree is cleared only once at least one topic exists, so a recordset with no rows or no
// "VtType" field leaves the tree as it was.
void CataLogLoadVote(QTreeWidget* tree, Recordset* tips, const QString& sortField, const QString& nameField) {
    if (!tree || !tips) return;
    const int fTopic = tips->fieldIndex(u"VtType");
    if (fTopic < 0) return;
    const qsizetype n = tips->recordCount();
    QStringList topics;
    for (qsizetype i = 0; i < n; ++i) {
        const QString t = tips->textAt(i, fTopic);
        if (!topics.contains(t)) topics << t;
    }
    if (topics.isEmpty()) return;
    tree->clear();

    PushBusyCursor();
    const int fSort = tips->fieldIndex(sortField);
    const int fName = tips->fieldIndex(nameField);
    // Row indexes are sorted instead of the rows, so the recordset's own order and cursor stay
    // untouched. stable_sort keeps tied rows in their original order. A numeric field compares as
    // a double ("9" before "10"); any other field compares as text ("10" before "9").
    QVector<qsizetype> order(n);
    std::iota(order.begin(), order.end(), 0);
    if (fSort >= 0) {
        const FieldType type = tips->field(fSort).type;
        const bool numeric = type == FieldType::Integer || type == FieldType::Double;
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            if (numeric) return tips->valueAt(a, fSort).toDouble() < tips->valueAt(b, fSort).toDouble();
            return tips->textAt(a, fSort) < tips->textAt(b, fSort);
        });
    }
    for (int t = 0; t < topics.size(); ++t) {
        // Topic keys are numbered from 1 and zero-padded to two digits, so the third topic gets
        // "03K"; a hundredth would get "100K".
        QTreeWidgetItem* topic = makeNode(QStringLiteral("%1K").arg(t + 1, 2, 10, QLatin1Char('0')), topics[t], 2);
        tree->addTopLevelItem(topic);
        // Each topic scans the whole sorted order, so tips end up grouped under their topic and
        // keep the sort order within it.
        for (qsizetype pos : order) {
            if (tips->textAt(pos, fTopic) != topics[t]) continue;
            // Without a sort field every tip's key is just "K".
            const QString key = (fSort >= 0 ? tips->textAt(pos, fSort) : QString()) + QLatin1Char('K');
            topic->addChild(makeNode(key, fName >= 0 ? tips->textAt(pos, fName) : QString(), 3));
        }
    }
    // No return lies between the push and this pop, so the busy cursor is always restored.
    PopBusyCursor();
}

frmVote::frmVote(QWidget* owner, std::shared_ptr<Recordset> tips) : frmVote(owner, std::move(tips), Deps{}) {}

frmVote::frmVote(QWidget* owner, std::shared_ptr<Recordset> tips, Deps deps)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_tips(std::move(tips)),
      m_tree(new QTreeWidget(this)),
      m_title(new QLabel(this)),
      m_text(new QLabel(this)),
      m_ok(new QPushButton(QStringLiteral("确定"), this)) {
    setObjectName(QStringLiteral("frmVote"));
    setWindowTitle(QStringLiteral("使用建议"));
    setModal(true);
    m_tree->setObjectName(QStringLiteral("tvwVote"));
    m_tree->setAccessibleName(QStringLiteral("使用建议"));
    m_tree->setHeaderHidden(true);
    m_title->setObjectName(QStringLiteral("lblTil"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text->setObjectName(QStringLiteral("lblVote"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_ok->setObjectName(QStringLiteral("xbOK"));

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->addWidget(m_title);
    rightLayout->addWidget(m_text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    rightLayout->addLayout(buttons);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_tree);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    resize(560, 360);
    // Fixing the size to the size just set locks the dialog at 560 x 360.
    setFixedSize(size());

    if (!m_tips) {
        DataSets data;
        m_tips = data.GetRs(QStringLiteral("vote"));
    }
    // When the "vote" dataset cannot be read either, the tree stays empty and showTip returns at
    // once.
    if (m_tips && deps.treeLoader) deps.treeLoader(m_tree, m_tips.get(), QStringLiteral("ID"), QStringLiteral("Title"));

    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { showTip(node); });
    // Both signals are connected so keyboard navigation also shows tips. A click on a new node
    // fires both, and the second call repeats the same lookup.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) { showTip(node); });
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

frmVote::~frmVote() = default;

// The comparison is exact and case-sensitive, and the first row in row order wins. A missing Title
// field gives nullopt. A missing Content field still counts as found, with empty text.
std::optional<QString> frmVote::FindTipContent(const Recordset& tips, const QString& title) {
    const int fTitle = tips.fieldIndex(u"Title");
    const int fContent = tips.fieldIndex(u"Content");
    if (fTitle < 0) return std::nullopt;
    const qsizetype n = tips.recordCount();
    for (qsizetype i = 0; i < n; ++i) {
        if (tips.textAt(i, fTitle) == title) return fContent >= 0 ? tips.textAt(i, fContent) : QString();
    }
    return std::nullopt;
}

void frmVote::showTip(QTreeWidgetItem* node) {
    if (!node || !m_tips || m_tips->isEmpty()) return;
    // Found by comparing the titles, not through a criteria text, so any character in a
    // title is safe.
    if (const auto content = FindTipContent(*m_tips, node->text(0))) {
        m_title->setText(node->text(0));
        m_text->setText(*content);
    } else {
        m_title->clear();
        m_text->clear();
    }
}

}  // namespace tavo
