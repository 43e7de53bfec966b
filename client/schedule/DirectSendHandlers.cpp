#include "client/schedule/DirectSendHandlers.h"

#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/widgets/BusyCursor.h"
#include "client/widgets/frmPbar.h"

#include <QCoreApplication>

namespace tavo {

DirectSendHandlers::DirectSendHandlers(frmMain& window, IPrompter& prompter, const IClock& clock, DataSets& store)
    : m_window(&window),
      m_engine(std::make_unique<DirectSend>(DirectSend::Deps{prompter, clock, store, *this, nullptr, {}})) {}

DirectSendHandlers::~DirectSendHandlers() = default;

DirectSendInput DirectSendHandlers::input() const {
    return m_window ? m_window->hooks().ComposeDirectInput() : DirectSendInput{};
}

DirectSend::Result DirectSendHandlers::xpSend_Click() {
    return m_engine->xpSend(input());
}

DirectSend::Result DirectSendHandlers::SendTimedDirect(int mode) {
    return m_engine->SendTimedDirect(mode, input());
}

DirectSend::Result DirectSendHandlers::SendMassDirect(int mode) {
    return m_engine->SendMassDirect(mode, input());
}

DirectSend::Result DirectSendHandlers::addSMS_DB(int SendType) {
    return m_engine->addSMS_DB(SendType, input());
}

void DirectSendHandlers::setSendTimer(bool on) {
    if (!m_window) return;
    QTimer& t = m_window->controller().tmrTSend();
    // Switching on a running timer leaves its interval running.
    if (!on)
        t.stop();
    else if (!t.isActive())
        t.start();
}

void DirectSendHandlers::setWindowEnabled(bool on) {
    if (m_window) m_window->setEnabled(on);
}

void DirectSendHandlers::pushBusyCursor() {
    PushBusyCursor();
}

void DirectSendHandlers::popBusyCursor() {
    PopBusyCursor();
}

void DirectSendHandlers::showProgress(const QString& caption) {
    frmPbar* bar = frmPbar::instance();
    bar->setText(caption);
    bar->setMaximum(100);
    bar->setValue(10);
    bar->show();
}

void DirectSendHandlers::setProgress(int value) {
    if (frmPbar::isLoaded()) frmPbar::instance()->setValue(value);
}

void DirectSendHandlers::hideProgress() {
    if (frmPbar::isLoaded()) frmPbar::instance()->hide();
}

void DirectSendHandlers::unloadProgress() {
    frmPbar::unload();
}

void DirectSendHandlers::yield() {
    QCoreApplication::processEvents();
}

void DirectSendHandlers::clearCompose(bool resetRepeat) {
    if (m_window) m_window->hooks().ClearComposeAfterSend(resetRepeat);
}

void DirectSendHandlers::focus(Field field) {
    if (m_window) m_window->hooks().FocusComposeField(field == Field::Text ? 0 : 1);
}

}  // namespace tavo
