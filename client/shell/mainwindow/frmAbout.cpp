/*
 * Builds a modal, fixed-size about dialog: the program title in a larger bold font, a version line
 * built from the build's version numbers, a short description, and two buttons. OK accepts the
 * dialog. The system-information button calls StartSysInfo, which answers through the prompter
 * given, or through the program's own prompter when none is given.
 */
#include "client/shell/mainwindow/frmAbout.h"

#include "platform/core/Prompter.h"
#include "platform/gui/QtPrompter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tavo {

// The window flags allow only a title bar and a close box on a fixed-size dialog.
frmAbout::frmAbout(QWidget* owner, IPrompter* prompter)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_prompter(prompter ? prompter : &appPrompter()),
      m_title(new QLabel(kProgramTitle, this)),
      m_version(new QLabel(versionText(TAVO_VERSION_MAJOR, TAVO_VERSION_MINOR, TAVO_VERSION_PATCH), this)),
      m_ok(new QPushButton(QStringLiteral("确定"), this)),
      m_sysInfo(new QPushButton(QStringLiteral("系统信息(&S)..."), this)) {
    // The object names match the accessor names, so the controls can be found by name.
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于 ") + kProgramTitle);
    setModal(true);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    m_version->setObjectName(QStringLiteral("lblVersion"));
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    QFont big = m_title->font();
    // The title is four points above the label's default size, and bold.
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    m_title->setFont(big);

    auto* picture = new QLabel(this);
    picture->setPixmap(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
    auto* about = new QLabel(QStringLiteral("短信群发客户端：通讯录、常用短语、定时发送与短信记录。"), this);
    about->setWordWrap(true);

    auto* text = new QVBoxLayout;
    text->addWidget(m_title);
    text->addWidget(m_version);
    text->addWidget(about);
    text->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(m_sysInfo);
    buttons->addStretch(1);
    top->addLayout(buttons);
    setLayout(top);
    // expandedTo takes the larger value in each dimension: a hint of 380 x 200 gives a fixed size
    // of 420 x 200.
    setFixedSize(sizeHint().expandedTo(QSize(420, 160)));

    // Enter presses OK.
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_sysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);
}

QString frmAbout::versionText(int major, int minor, int revision) {
    // For example, 1, 2, 3 gives "版本： 1.2.3", with no zero padding.
    return QStringLiteral("版本： %1.%2.%3").arg(major).arg(minor).arg(revision);
}

void frmAbout::StartSysInfo() {
    // The message uses the program title as its caption, shows no icon and has only an OK button.
    m_prompter->message(QStringLiteral("此时系统信息不可用"), kProgramTitle, MsgIcon::None, MsgButtons::Ok);
}

}  // namespace tavo
