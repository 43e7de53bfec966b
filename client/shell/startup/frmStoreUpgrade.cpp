/*
 * Shows a small fixed window with a label and a progress bar while UpgradeStoreAtStart brings an
 * older store up to the current layout. The window refuses every close, so it lives exactly as
 * long as that function's stack frame. The work scope turns the event loop, once before the store
 * opens and then between upgrade steps, so the window paints and the bar moves.
 */
#include "client/shell/startup/frmStoreUpgrade.h"

#include "client/common/WorkScope.h"
#include "platform/core/Prompter.h"
#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace tavo {

frmStoreUpgrade::frmStoreUpgrade(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmStoreUpgrade"));
    setWindowTitle(kProgramTitle);
    m_lblTil = new QLabel(kStoreUpgradeText, this);
    m_lblTil->setObjectName(QStringLiteral("lblTil"));
    m_pb = new QProgressBar(this);
    m_pb->setObjectName(QStringLiteral("pb"));
    m_pb->setAccessibleName(QStringLiteral("数据库升级进度"));
    m_pb->setRange(0, 100);
    m_pb->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblTil);
    layout->addWidget(m_pb);
    setFixedSize(340, 90);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Every close is refused, whether from the user or from code; the window goes only when
// UpgradeStoreAtStart returns and its local object is destroyed.
void frmStoreUpgrade::closeEvent(QCloseEvent* event) {
    event->ignore();
}

bool UpgradeStoreAtStart(const QString& path) {
    if (!StoreNeedsUpgrade(path)) return false;
    frmStoreUpgrade window;
    window.show();
    WorkScope work(&window, WorkScope::Store::Held);
    const auto turn = [&work] { work.turn(); };
    turn();  // the window is up before the work starts
    SqliteDb db;
    // A store that cannot be opened read-write returns false with nothing changed; the window
    // closes as the function returns.
    if (!db.open(path, SqliteDb::Mode::ReadWrite)) return false;
    StoreUpgradeOptions options;
    // The bar's range is 0 to 100, so the reported percent is shown as it comes.
    options.progress = [&](int percent) { window.pb()->setValue(percent); };
    options.yield = turn;
    return UpgradeStoreLayout(db, nullptr, options);
}

}  // namespace tavo
