#include "client/widgets/frmPbar.h"

#include "client/widgets/Twips.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace tavo {

namespace {
QPointer<frmPbar> gPbar;

// The work a progress label names, without the plea to wait or the count after it:
// "正在导出数据，请稍候... 已导出 5/9 行" is "导出数据".
QString workOf(const QString& label) {
    QString work = label;
    for (const QString& end : {QStringLiteral("，"), QStringLiteral(","), QStringLiteral("..."), QStringLiteral("…")})
        if (const qsizetype at = work.indexOf(end); at >= 0) work.truncate(at);
    work = work.trimmed();
    if (work.startsWith(QStringLiteral("正在"))) work = work.mid(2).trimmed();
    return work;
}
}  // namespace

frmPbar::frmPbar()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_label(new QLabel(QStringLiteral("正在导入数据，请稍候..."), this)),
      m_bar(new QProgressBar(this)),
      m_stop(new QPushButton(QStringLiteral("取消"), this)) {
    setObjectName(QStringLiteral("frmPbar"));
    setWindowTitle(QString());
    setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    setModal(false);
    setFixedSize(5400 / kTwipsPerPixel, 1275 / kTwipsPerPixel);
    m_label->setObjectName(QStringLiteral("lblTil"));
    m_bar->setObjectName(QStringLiteral("pbProc"));
    m_stop->setObjectName(QStringLiteral("xbStop"));
    m_stop->hide();
    nameByWork();
    connect(m_stop, &QPushButton::clicked, this, [this] {
        // Asked once: the work stops at its next turn.
        m_stop->setEnabled(false);
        if (m_onStop) m_onStop();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_stop, 0, Qt::AlignRight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

frmPbar* frmPbar::instance() {
    if (!gPbar) gPbar = new frmPbar;
    return gPbar;
}

bool frmPbar::isLoaded() {
    return !gPbar.isNull();
}

void frmPbar::unload() {
    if (!gPbar) return;
    frmPbar* w = gPbar;
    gPbar = nullptr;
    w->hide();
    w->deleteLater();
}

void frmPbar::setText(const QString& text) {
    m_label->setText(text);
    nameByWork();
}

void frmPbar::nameByWork() {
    // The window has no title: a reader is told the work it shows, and its bar as that work's
    // progress. A name is set only when it changes, for each setting is an event to a reader.
    const QString work = workOf(m_label->text());
    const QString window = work.isEmpty() ? QStringLiteral("进度") : work;
    if (accessibleName() != window) setAccessibleName(window);
    if (const QString bar = work + QStringLiteral("进度"); m_bar->accessibleName() != bar)
        m_bar->setAccessibleName(bar);
}
void frmPbar::setMaximum(int maximum) {
    m_bar->setMaximum(maximum);
}
void frmPbar::setValue(int value) {
    m_bar->setValue(value);
}

void frmPbar::setStop(std::function<void()> stop) {
    const bool shown = bool(stop);
    m_onStop = std::move(stop);
    if (shown == m_stop->isVisible()) return;
    m_stop->setEnabled(true);
    m_stop->setVisible(shown);
    // The window keeps its size; 取消 takes a row of its own under the bar.
    const int extra = m_stop->sizeHint().height() + layout()->spacing();
    setFixedSize(width(), height() + (shown ? extra : -extra));
}

}  // namespace tavo
