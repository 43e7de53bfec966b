/*
 * Shows one record in a modal, read-only dialog, with each TAB-separated field as its own
 * paragraph. showRec builds the dialog on the stack, fills it, runs exec and destroys it on
 * return.
 */
#include "client/records/frmRecordView.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace tavo {

namespace {
constexpr int kTwipsPerPixel = 15;
}

frmRecordView::frmRecordView(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmRecordView"));
    setWindowTitle(QStringLiteral("查看记录"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // 5625 / 15 = 375 by 3720 / 15 = 248 pixels.
    resize(5625 / kTwipsPerPixel, 3720 / kTwipsPerPixel);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(191, 219, 255));
    setPalette(p);

    txtContent = new QPlainTextEdit(this);
    txtContent->setObjectName(QStringLiteral("txtContent"));
    txtContent->setReadOnly(true);
    txtContent->setAccessibleName(QStringLiteral("记录内容"));  // the window's one box, without a label
    txtContent->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Close accepts the dialog, though showRec ignores the result.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtContent, 1);
    layout->addWidget(btnClose, 0, Qt::AlignRight);
}

QString frmRecordView::paragraphs(const QString& showText) {
    // "A\tB" becomes "A\n\nB"; a text without tabs is unchanged, and empty fields are kept, so
    // "A\t\tB" leaves an empty paragraph in the middle.
    return showText.split(QLatin1Char('\t')).join(QStringLiteral("\n\n"));
}

void frmRecordView::showRec(QWidget* owner, const QString& showText) {
    frmRecordView view(owner);
    view.txtContent->setPlainText(paragraphs(showText));
    view.exec();
}

}  // namespace tavo
