#include "client/protocol/ui/frmMesg.h"

#include "client/widgets/BusyCursor.h"
#include "platform/core/Prompter.h"
#include "platform/gui/WindowPlacement.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace tavo {

namespace {

// Sizes of the box in pixels.
constexpr int kBoxWidth = 286;
constexpr int kBoxHeight = 93;
constexpr int kLabelWidth = 213;
constexpr int kExtraWidth = 83;  // window width beyond the label's
constexpr int kButtonWidth = 79;

}  // namespace

frmMesg::frmMesg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(kProgramTitle);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setStyleSheet(QStringLiteral("QDialog { background-color: #BFDBFF; }"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(9);
    setFont(f);

    m_icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(iconSize));
    m_icon->setGeometry(12, 12, iconSize, iconSize);

    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setGeometry(60, 14, kLabelWidth, 39);
    lblInfo->setWordWrap(false);

    cmdOK = new QPushButton(QStringLiteral("确定"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(kBoxWidth, kBoxHeight);
    cmdOK->setGeometry((kBoxWidth - kButtonWidth) / 2, kBoxHeight - 32, kButtonWidth, 24);
}

void frmMesg::ShowMsg(const QString& sMsg) {
    lblInfo->setText(sMsg);
    const int textWidth = QFontMetrics(lblInfo->font()).horizontalAdvance(sMsg);
    if (textWidth > kLabelWidth) {
        lblInfo->resize(textWidth, lblInfo->height());
        const int width = textWidth + kExtraWidth;
        setFixedSize(width, kBoxHeight);
        cmdOK->move((width - kButtonWidth) / 2, cmdOK->y());
    }
}

QString frmMesg::message() const {
    return lblInfo->text();
}

void frmMesg::Show(const QString& sMsg, QWidget* owner) {
    // A send path pushed the busy cursor before the batch window opened; the box gives it back.
    PopBusyCursor();
    // Traced like every box; with an automatic answer the box is not shown at all.
    traceMessage(QStringLiteral("message"), kProgramTitle, sMsg);
    if (autoAnswerFromEnv()) return;
    // Over the batch window it reports on, not its child: a box never goes with a window the
    // program closes. Centred over it when shown, at the size its text gives it.
    frmMesg box(nullptr);
    StackOver(&box, boxOwner(owner), StackKind::WaitingBox);
    box.ShowMsg(sMsg);
    QApplication::beep();
    box.exec();
}

}  // namespace tavo
