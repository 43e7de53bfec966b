#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nimbrel"));
    // The updater's window arrives later; until then it ends at once.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
