// Start to login window: the client program (the shipped run, started with "/Run" as the
// updater starts it, its store on disk, the service emulator answering the start-up's probe)
// from the moment it is started to the login window's first paint, beside a trivial Qt
// dialog with the same texts started the same way; the client both on a new installation and
// with a remembered login (its password is read from the desktop keyring before the window
// shows). Each is a fresh process; the time runs
// from just before fork() to the paint, so the loader, the libraries' start, the plug-ins,
// the fonts and the store all count. Best of the runs, with that run's peak memory.
//
//   login_start_bench [runs]

#include "platform/store/Store.h"
#include "tests/support/Emulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>

using namespace tavo;

namespace {

struct Run {
    double ms = std::numeric_limits<double>::max();
    long peakKiB = 0;
};

// Starts `exe` with `args` and waits for its probe's report; nullopt-like ms on failure.
Run startAndWait(const QByteArray& exe, const QList<QByteArray>& args) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    timespec t0{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setenv("TAVO_START_PROBE_FD", QByteArray::number(fds[1]).constData(), 1);
        std::vector<char*> argv{const_cast<char*>(exe.constData())};
        for (const QByteArray& a : args) argv.push_back(const_cast<char*>(a.constData()));
        argv.push_back(nullptr);
        execv(exe.constData(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    Run run;
    char text[128] = {};
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 60000) == 1) {
        const ssize_t n = read(fds[0], text, sizeof text - 1);
        long long sec = 0;
        long nsec = 0, peak = 0;
        if (n > 0 && std::sscanf(text, "%lld %ld %ld", &sec, &nsec, &peak) == 3) {
            run.ms = double(sec - t0.tv_sec) * 1e3 + double(nsec - t0.tv_nsec) / 1e6;
            run.peakKiB = peak;
        }
    }
    close(fds[0]);
    kill(pid, SIGKILL);  // a run that never painted
    int status = 0;
    waitpid(pid, &status, 0);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    test::Emulator emu;
    if (!emu.ok()) {
        std::fprintf(stderr, "service emulator: %s\n", qPrintable(emu.error()));
        return 1;
    }
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tavo-start-XXXXXX"));
    const QString program = root.filePath(QStringLiteral("program"));
    QDir().mkpath(program);
    const QString store = QDir(program).filePath(QStringLiteral("StanDard.mdb")),
                  fresh = root.filePath(QStringLiteral("fresh.mdb")),
                  saved = root.filePath(QStringLiteral("saved.mdb"));
    QString error;
    if (!CreateStore(fresh, &error) || !QFile::copy(fresh, saved)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(saved.toUtf8().constData(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "INSERT INTO tblUser (Name, Psw, LB, Note) VALUES ('admin', '', '10001', '')", nullptr,
                     nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "the saved login: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_close(db);
    qputenv("TAVOSMS_HOME", program.toUtf8());
    qputenv("TAVOSMS_CONFIG", root.filePath(QStringLiteral("config")).toUtf8());
    qputenv("TAVOSMS_AUTOANSWER", "ok");
    for (const QString& kv : emu.environment())
        qputenv(kv.section(QLatin1Char('='), 0, 0).toUtf8(), kv.section(QLatin1Char('='), 1).toUtf8());

    Run client, remembered, dialog;
    auto startClient = [&](const QString& from) {
        QFile::remove(store);
        QFile::copy(from, store);
        QFile::remove(QDir(program).filePath(QStringLiteral("TavoSMS.lock")));
        return startAndWait(QByteArrayLiteral(START_CLIENT_EXE), {QByteArrayLiteral("/Run")});
    };
    // Taking turns, so a busy moment of the machine does not fall on one alone.
    for (int r = 0; r < runs; ++r) {
        const Run c = startClient(fresh);
        const Run s = startClient(saved);
        const Run d = startAndWait(QByteArrayLiteral(START_DIALOG_EXE), {});
        if (c.ms < client.ms) client = c;
        if (s.ms < remembered.ms) remembered = s;
        if (d.ms < dialog.ms) dialog = d;
    }
    if (client.peakKiB == 0 || remembered.peakKiB == 0 || dialog.peakKiB == 0) {
        std::fprintf(stderr, "a run never painted its window\n");
        return 1;
    }
    std::printf("start -> painted login window, best of %d (%s)\n", runs, qgetenv("QT_QPA_PLATFORM").constData());
    const auto line = [&dialog](const char* what, const Run& r) {
        std::printf("  %-34s %8.1f ms   peak %7.1f MiB", what, r.ms, r.peakKiB / 1024.0);
        if (&r != &dialog)
            std::printf("   ratio %.2f   over the dialog %6.1f ms   goal <= 100 ms: %s", r.ms / dialog.ms,
                        r.ms - dialog.ms, r.ms - dialog.ms <= 100 ? "met" : "NOT met");
        std::printf("\n");
    };
    line("client, new installation", client);
    line("client, remembered login", remembered);
    line("trivial dialog", dialog);
    return 0;
}
