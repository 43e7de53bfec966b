#include "client/accounts/AccountDialogStyle.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

namespace {

// The application's style, but "*" for each character of a password.
class StarPasswordStyle final : public QProxyStyle {
public:
    StarPasswordStyle() : QProxyStyle(QApplication::style()->name()) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

void StyleAccountDialog(QDialog& dialog, const QString& objectName, const QString& caption) {
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(caption);
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    dialog.setModal(true);
    dialog.setStyleSheet(QStringLiteral("QDialog#%1 { background: #BFDBFF; }").arg(objectName));
}

QLineEdit* NewPasswordBox(QWidget* parent, int maxLength, const QString& objectName) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(objectName);
    box->setMaxLength(maxLength);
    box->setEchoMode(QLineEdit::Password);
    // Qt draws a bullet of its own; the windows show "*" for each character.
    static StarPasswordStyle* style = [] {
        auto* s = new StarPasswordStyle;
        s->setParent(qApp);
        return s;
    }();
    box->setStyle(style);
    return box;
}

void LayOutAccountDialog(QDialog& dialog, QLayout* body, QPushButton* ok, QPushButton* cancel) {
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(body);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

}  // namespace tavo
