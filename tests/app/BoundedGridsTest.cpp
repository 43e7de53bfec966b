// Every grid, list and tree of the client that shows a file's or a user's text paints it
// through the bound on a cell's text (client/widgets/BoundedText): a name of 3,000 accents on
// one letter costs a paint what the cell can show, wherever it is shown. The custom preview
// shows each message whole, wrapped; there only a character's length is bounded.

#include "client/addressbook/FrmAddMpDr.h"
#include "client/addressbook/frmAddCd.h"
#include "client/app/ClientMain.h"
#include "client/common/Session.h"
#include "client/send/CstMessages.h"
#include "client/send/CstTableModel.h"
#include "client/send/frmAddCst.h"
#include "client/send/frmSendPre.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/widgets/BoundedText.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tavo {
namespace {

// A style that keeps the texts it is asked to draw in items.
class NotingStyle final : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_ItemViewItem)
            if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option)) drawn.append(item->text);
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable QStringList drawn;
};

// What the view's delegate for cells of column `column` asks the style to draw for a cell of
// `text`, `width` pixels wide. The cell is the third row of a model of the test's own: past
// the custom preview's two rows of headers.
QString paintedIn(QAbstractItemView* view, NotingStyle* style, int column, const QString& text, int width) {
    QStandardItemModel model(3, column + 1);
    model.setData(model.index(2, column), text);
    const QModelIndex cell = model.index(2, column);
    QStyle* was = view->style();
    view->setStyle(style);
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.widget = view;
    option.rect = QRect(0, 0, width, 200);
    QImage image(width, 200, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        style->drawn.clear();
        view->itemDelegateForIndex(cell)->paint(&painter, option, cell);
    }
    view->setStyle(was);
    return style->drawn.value(0);
}

bool insideACombo(const QWidget* w) {
    for (const QWidget* at = w->parentWidget(); at; at = at->parentWidget())
        if (qobject_cast<const QComboBox*>(at)) return true;
    return false;
}

QString nameOf(const QAbstractItemView* view) {
    return QStringLiteral("%1 (%2, %3)")
        .arg(view->objectName(), view->accessibleName(), QString::fromLatin1(view->metaObject()->className()));
}

class BoundCellTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString path = dir.filePath(QStringLiteral("StanDard.mdb"));
        QString error;
        ASSERT_TRUE(CreateStore(path, &error)) << error.toStdString();
        store = std::make_shared<DataSets>(&clock);
        ASSERT_TRUE(store->DatInit(DataSets::ConnectionString(path)));
        ASSERT_TRUE(store->DatQefInit(DataSets::ConnectionString(path))) << store->lastError().toStdString();
        ResetSession();
    }
    void TearDown() override {
        ResetSession();
        store.reset();
        DataSets::closeProcessStore();
    }

    // The views of `window` that show items, but for the parts of other controls (a combo
    // box's list, a header).
    static QList<QAbstractItemView*> viewsOf(QWidget* window) {
        QList<QAbstractItemView*> out;
        for (QAbstractItemView* v : window->findChildren<QAbstractItemView*>())
            if (!qobject_cast<QHeaderView*>(v) && !insideACombo(v)) out.append(v);
        return out;
    }

    // Each of `views`, in columns 0 and 1, painting a bounded text; the faults as lines.
    QStringList unbounded(const QList<QAbstractItemView*>& views) {
        QStringList faults;
        for (QAbstractItemView* view : views) {
            if (kFixedTexts.contains(view->objectName())) continue;
            for (int column = 0; column < 2; ++column) {
                const QString painted = paintedIn(view, &style, column, kName, 150);
                if (painted.size() > 150 * kMaxGraphemeUnits + 1 || painted.size() >= kName.size())
                    faults << QStringLiteral("%1, column %2: painted %3 units").arg(nameOf(view)).arg(column).arg(painted.size());
            }
        }
        return faults;
    }

    // Lists of the program's own captions, never a file's or a user's text: the task panel.
    const QStringList kFixedTexts{QStringLiteral("TaskItems")};
    const QString kName = QStringLiteral("a") + QString(3000, QChar(0x0301));
    QTemporaryDir dir;
    FixedClock clock{QDateTime(QDate(2026, 7, 9), QTime(16, 45, 10))};
    std::shared_ptr<DataSets> store;
    ScriptedPrompter prompter;
    NotingStyle style;
};

TEST_F(BoundCellTextTest, EveryViewOfTheMainWindowAndItsImportAndPreviewWindows) {
    MainEnvironment env;
    env.prompter = &prompter;
    env.clock = &clock;
    env.isOnline = [] { return false; };
    frmMain window(env);
    WireClient();
    mainWindowSetup()(window);
    const QList<QAbstractItemView*> views = viewsOf(&window);
    QStringList names;
    for (const QAbstractItemView* v : views) names << v->objectName();
    // The custom page's table and the card page's grid are among them.
    EXPECT_TRUE(names.contains(QStringLiteral("vfgCst"))) << names.join(u',').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("vfgCB"))) << names.join(u',').toStdString();
    const QStringList faults = unbounded(views);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
    window.controller().stopTimers();

    // The card import window (its preview of the file and the mapping of its columns), the
    // custom send's import window and the card window's custom values.
    RecordsetPtr columns = store->GetRs(QStringLiteral("VwCmCd"), QStringLiteral("tblCdDat"));
    RecordsetPtr dirs = store->GetRs(QStringLiteral("CataLog"));
    ASSERT_TRUE(columns && dirs) << store->lastError().toStdString();
    FrmAddMpDr cardImport({prompter, store}, *columns, *dirs, QStringLiteral("01"));
    CstTableModel table;
    frmAddCst customImport(prompter, table);
    frmAddCd card({prompter, [](const QString&) { return false; }}, *columns);
    for (QWidget* w : std::initializer_list<QWidget*>{&cardImport, &customImport, &card}) {
        const QList<QAbstractItemView*> shown = viewsOf(w);
        EXPECT_FALSE(shown.isEmpty()) << w->metaObject()->className();
        const QStringList more = unbounded(shown);
        EXPECT_TRUE(more.isEmpty()) << more.join(QStringLiteral("\n")).toStdString();
    }
}

TEST_F(BoundCellTextTest, TheCustomPreviewShowsAMessageWholeEachCharacterBounded) {
    const QString message = QStringLiteral("尊敬的") + kName + QString(300, QChar(0x957F)) + QStringLiteral("(物业)");
    CstBuild build;
    build.rsSend = {{QStringLiteral("13700000001"), QStringLiteral("x"), {message}}};
    build.SmLen = {int(message.size())};
    frmSendPre preview(&build);
    const QString painted = paintedIn(preview.vfgPre, &style, 2, message, 420);
    // Every character is there, the long one cut to the bound on one.
    EXPECT_EQ(painted, QStringLiteral("尊敬的") + kName.left(kMaxGraphemeUnits) + QString(300, QChar(0x957F)) +
                           QStringLiteral("(物业)"));
    EXPECT_EQ(BoundGraphemes(QStringLiteral("尊敬的先生")), QStringLiteral("尊敬的先生"));
}

}  // namespace
}  // namespace tavo
