#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TavoSMS"));
    QApplication::setApplicationVersion(QStringLiteral(TAVO_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);
    // The start-up sequence arrives with the login window; until then the client ends at once.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
