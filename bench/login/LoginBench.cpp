// What the user waits for at login, from the service's reply to the painted main window: the
// real login window handles an instant scripted reply, saves the login in the store on disk,
// opens the process store and hands over to the real main window (all its pages, shown
// offscreen), whose load asks the service emulator for the user information as it does in
// use. Measured with the main window built ahead while the login window waits (as the
// program does) and built at the hand-over (as it did), "记住密码" ticked and unticked.
//
// The reference is the same work done as well as it can be: the login row written with one
// raw SQLite statement in one transaction (the same key derivation when ticked) and a window
// built ahead of the same size (menu, tool bar, a grid with its header, status bar, the same
// fonts) shown and painted.
//
// Each run is a fresh process (a main window is shown once per process); the figures are
// the best of the runs, with that run's peak memory above the level at the reply, and the
// time from the login button's click beside it.
//
//   login_bench [runs]

#include "bench/support/SqliteExec.h"
#include "client/app/ClientMain.h"
#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/shell/login/LoginController.h"
#include "client/shell/login/frmLogin.h"
#include "client/shell/mainwindow/MainWindowHost.h"
#include "client/shell/mainwindow/frmMain.h"
#include "platform/store/DataSets.h"
#include "platform/store/PasswordHash.h"
#include "platform/store/Store.h"
#include "tests/support/Emulator.h"
#include "tests/support/MemoryKeyring.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

using namespace tavo;

namespace {

// ---- In the child: one login ------------------------------------------------------------------

long statusKiB(const char* key) {
    std::ifstream f("/proc/self/status");
    const std::string k(key);
    for (std::string line; std::getline(f, line);)
        if (line.compare(0, k.size(), k) == 0) return std::stol(line.substr(k.size() + 1));
    return 0;
}

struct Clock {
    QElapsedTimer timer;
    qint64 clickNs = 0, replyNs = 0, paintedNs = 0;
    // The hand-over's parts: the main window's load and show begin and end.
    qint64 handOverNs = 0, shownNs = 0;
    long baseKiB = 0;

    void reply() {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here
        baseKiB = statusKiB("VmRSS:");
        replyNs = timer.nsecsElapsed();
    }
};

// The service's login page, answering at once; the clock starts as its answer is handed back.
class LoginReply final : public IUrlFetcher {
public:
    explicit LoginReply(Clock& clock) : m_clock(clock) {}
    HttpReply get(const QUrl&) override { return reply(); }
    HttpReply post(const QUrl&, const QByteArray&, const QByteArray&) override { return reply(); }

private:
    HttpReply reply() {
        HttpReply r;
        r.ok = true;
        r.status = 200;
        r.body = toAnsi(QStringLiteral("ErrorCode=0|ActiveID=A1B2C3|isReport=1"));
        m_clock.reply();
        return r;
    }
    Clock& m_clock;
};

// Stops the clock when the first paint of the window named `name` is done.
class PaintWatch final : public QObject {
public:
    PaintWatch(Clock& clock, QString name) : m_clock(clock), m_name(std::move(name)) {}
    bool painted() const { return m_clock.paintedNs != 0; }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Paint) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && w->isWindow() && w->objectName() == m_name) {
                m_seen = true;
                QTimer::singleShot(0, this, [this] { m_clock.paintedNs = m_clock.timer.nsecsElapsed(); });
            }
        }
        return false;
    }

private:
    Clock& m_clock;
    QString m_name;
    bool m_seen = false;
};

bool spinUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

int printFigures(const Clock& c) {
    const auto ms = [](qint64 from, qint64 to) { return double(to - from) / 1e6; };
    std::printf("%.3f %.3f %ld %.3f %.3f %.3f\n", ms(c.replyNs, c.paintedNs), ms(c.clickNs, c.paintedNs),
                std::max(0L, statusKiB("VmHWM:") - c.baseKiB), ms(c.replyNs, c.handOverNs), ms(c.handOverNs, c.shownNs),
                ms(c.shownNs, c.paintedNs));
    return 0;
}

int runClient(bool ahead, bool remember) {
    Clock clock;
    ResetSession();
    gServerUrl = qEnvironmentVariable("TAVO_BENCH_SERVICE");
    gDataSets = std::make_shared<DataSets>();  // as the start-up makes it
    WireClient();

    ScriptedPrompter prompter;
    MemoryKeyring keyring;
    LoginReply service(clock);
    LoginController::Deps deps;
    deps.prompter = &prompter;
    deps.keyring = &keyring;
    deps.fetcher = &service;
    deps.showMainWindow = [&clock] {
        clock.handOverNs = clock.timer.nsecsElapsed();
        showMainWindow();
        clock.shownNs = clock.timer.nsecsElapsed();
    };
    auto* login = new frmLogin(false, nullptr, deps);
    login->setAttribute(Qt::WA_DeleteOnClose);
    login->show();
    if (ahead) prepareMainWindow();
    // The user types meanwhile.
    spinUntil([ahead] { return !ahead || preparedMainWindow(); }, 30000);
    spinUntil([] { return false; }, 200);

    login->txtSvi->setText(QStringLiteral("10001"));
    login->txtUser->setText(QStringLiteral("admin"));
    login->txtPsw->setText(QStringLiteral("admin123"));
    login->chkRemb->setChecked(remember);
    // Watching only from the click: the building ahead paints the window into a picture.
    PaintWatch watch(clock, QStringLiteral("frmMain"));
    qApp->installEventFilter(&watch);
    clock.timer.start();
    clock.clickNs = clock.timer.nsecsElapsed();
    login->onLoginClicked();
    if (!loadedMainWindow() || !spinUntil([&watch] { return watch.painted(); }, 30000)) {
        std::fprintf(stderr, "no main window: %s\n", qPrintable(prompter.texts().join(QLatin1Char('|'))));
        return 1;
    }
    return printFigures(clock);
}

int runReference(bool remember) {
    Clock clock;
    // A window of the main window's size with what its first paint has to draw.
    QMainWindow window;
    window.setObjectName(QStringLiteral("frmMain"));
    QFont f = window.font();
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK SC")});
    f.setPointSize(9);
    window.setFont(f);
    window.resize(frmMain::designSize());
    for (const char* menu : {"系统", "名片管理", "短信发送", "短信记录", "帐户管理", "帮助"})
        window.menuBar()->addMenu(QString::fromUtf8(menu));
    QToolBar* bar = window.addToolBar(QStringLiteral("tools"));
    for (const char* item : {"短信发送", "名片管理", "短信记录", "软件提醒"}) bar->addAction(QString::fromUtf8(item));
    QStandardItemModel model(0, 8);
    model.setHorizontalHeaderLabels({QStringLiteral("手机号码"), QStringLiteral("短信内容"), QStringLiteral("发送时间"),
                                     QStringLiteral("状态"), QStringLiteral("姓名"), QStringLiteral("单位"),
                                     QStringLiteral("备注"), QStringLiteral("序号")});
    auto* grid = new QTableView;
    grid->setModel(&model);
    window.setCentralWidget(grid);
    window.statusBar()->addWidget(new QLabel(QStringLiteral("已登录")));
    PaintWatch watch(clock, QStringLiteral("frmMain"));
    qApp->installEventFilter(&watch);

    const QByteArray store =
        QDir(qEnvironmentVariable("TAVOSMS_HOME")).filePath(QStringLiteral("StanDard.mdb")).toUtf8();
    sqlite3* db = nullptr;
    if (sqlite3_open(store.constData(), &db) != SQLITE_OK) return 1;
    clock.timer.start();
    clock.clickNs = clock.timer.nsecsElapsed();
    clock.reply();
    const QString hash = remember ? makePasswordHash(QStringLiteral("admin123")) : QString();
    const QByteArray sql = QStringLiteral(
                               "BEGIN; INSERT INTO tblUser (Name, Psw, LB, Note, PswHash) VALUES "
                               "('admin', '', '10001', '%1', '%2'); COMMIT;")
                               .arg(remember ? QString() : QStringLiteral("1"), hash)
                               .toUtf8();
    bench::exec(db, sql.constData());
    clock.handOverNs = clock.timer.nsecsElapsed();
    window.show();
    clock.shownNs = clock.timer.nsecsElapsed();
    const bool painted = spinUntil([&watch] { return watch.painted(); }, 30000);
    sqlite3_close(db);
    return painted ? printFigures(clock) : 1;
}

// ---- In the parent: the runs ------------------------------------------------------------------

struct Figures {
    double replyMs = std::numeric_limits<double>::max();
    double clickMs = 0;
    long peakKiB = 0;
    double saveMs = 0, loadShowMs = 0, paintMs = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && QByteArray(argv[1]) == "--child") {
        QApplication app(argc, argv);
        const QByteArray mode = argv[2];
        const bool remember = QByteArray(argv[3]) == "ticked";
        if (mode == "reference") return runReference(remember);
        return runClient(mode == "ahead", remember);
    }

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    test::Emulator emu;
    if (!emu.ok()) {
        std::fprintf(stderr, "service emulator: %s\n", qPrintable(emu.error()));
        return 1;
    }
    // The store on disk, as the user's is.
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tavo-login-XXXXXX"));
    const QString program = root.filePath(QStringLiteral("program")),
                  fresh = root.filePath(QStringLiteral("fresh.mdb"));
    QDir().mkpath(program);
    QString error;
    if (!CreateStore(fresh, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVOSMS_HOME"), program);
    env.insert(QStringLiteral("TAVOSMS_CONFIG"), root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("TAVOSMS_ONLINE"), QStringLiteral("1"));
    env.insert(QStringLiteral("TAVOSMS_AUTOANSWER"), QStringLiteral("ok"));
    env.insert(QStringLiteral("TAVO_BENCH_SERVICE"), emu.httpBase());
    for (const QString& kv : emu.environment())
        env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));

    const struct {
        const char* mode;
        const char* ticked;
        const char* label;
    } kinds[] = {
        {"ahead", "unticked", "main window built ahead, unticked"},
        {"ahead", "ticked", "main window built ahead, ticked"},
        {"atlogin", "unticked", "main window built at the hand-over, unticked"},
        {"atlogin", "ticked", "main window built at the hand-over, ticked"},
        {"reference", "unticked", "reference, unticked"},
        {"reference", "ticked", "reference, ticked"},
    };
    Figures best[std::size(kinds)];
    // The kinds take turns, so a busy moment of the machine does not fall on one alone.
    for (int r = 0; r < runs; ++r) {
        for (size_t k = 0; k < std::size(kinds); ++k) {
            QFile::remove(QDir(program).filePath(QStringLiteral("StanDard.mdb")));
            QFile::copy(fresh, QDir(program).filePath(QStringLiteral("StanDard.mdb")));
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(
                QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), QString::fromLatin1(kinds[k].mode), QString::fromLatin1(kinds[k].ticked)});
            if (!child.waitForFinished(120000) || child.exitCode() != 0) {
                std::fprintf(stderr, "%s: the run failed\n", kinds[k].label);
                return 1;
            }
            const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
            if (f.size() != 6) return 1;
            const double ms = f[0].toDouble();
            if (ms < best[k].replyMs)
                best[k] = {ms, f[1].toDouble(), f[2].toLong(), f[3].toDouble(), f[4].toDouble(), f[5].toDouble()};
        }
    }

    std::printf("login: reply -> painted main window, best of %d (peak memory above the level at the reply)\n", runs);
    for (size_t k = 0; k < std::size(kinds); ++k)
        std::printf(
            "  %-48s %8.1f ms   from the click %8.1f ms   peak %7.1f MiB\n"
            "      login saved, store opened %6.1f ms   load and show %6.1f ms   first paint %6.1f ms\n",
            kinds[k].label, best[k].replyMs, best[k].clickMs, best[k].peakKiB / 1024.0, best[k].saveMs,
            best[k].loadShowMs, best[k].paintMs);
    for (int t = 0; t < 2; ++t)
        std::printf(
            "  ratio %-8s built ahead / reference %5.2f   at the hand-over / reference %5.2f   goal <= 150 ms: %s\n",
            t ? "ticked" : "unticked", best[t].replyMs / best[4 + t].replyMs, best[2 + t].replyMs / best[4 + t].replyMs,
            best[t].replyMs <= 150 ? "met" : "NOT met");
    return 0;
}
