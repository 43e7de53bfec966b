// The floor of a start-up: a trivial Qt dialog with the login window's Chinese texts (so the
// same fonts load), started the same way as the client, with the same probe.

#include "bench/login/StartProbe.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {
void probe() {
    tavo::bench::installStartProbe(QString());
}
}  // namespace
Q_COREAPP_STARTUP_FUNCTION(probe)

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("用户登录"));
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("企 业 ID："), new QLineEdit);
    form->addRow(QStringLiteral("用 户 名："), new QLineEdit);
    form->addRow(QStringLiteral("登陆密码："), new QLineEdit);
    form->addRow(new QCheckBox(QStringLiteral("记住密码")));
    form->addRow(new QPushButton(QStringLiteral("登录")));
    dialog.show();
    return app.exec();
}
