#include "client/schedule/DirectSendHandlers.h"

#include "client/common/WorkScope.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/widgets/BusyCursor.h"
#include "client/widgets/frmPbar.h"

#include <QCoreApplication>

namespace tavo {

DirectSendHandlers::DirectSendHandlers(frmMain& window, IPrompter& prompter, const IClock& clock, DataSets& store)
    : m_window(&window),
      m_engine(std::make_unique<DirectSend>(DirectSend::Deps{prompter, clock, store, *this, nullptr, {}})),
      m_tickHold(std::make_unique<SendTickHold>(window.controller())) {}

DirectSendHandlers::~DirectSendHandlers() = default;

DirectSendInput DirectSendHandlers::input() const {
    return m_window ? m_window->hooks().ComposeDirectInput() : DirectSendInput{};
}

namespace {

// One send at a time: a send turns the event loop between its messages, and a second one
// started meanwhile would send the compose page's text to the same numbers again.
class OneRun {
public:
    explicit OneRun(bool& running) : m_running(running), m_first(!running) { m_running = true; }
    ~OneRun() {
        if (m_first) m_running = false;
    }
    OneRun(const OneRun&) = delete;
    OneRun& operator=(const OneRun&) = delete;
    bool first() const { return m_first; }

private:
    bool& m_running;
    bool m_first;
};

}  // namespace

DirectSend::Result DirectSendHandlers::xpSend_Click() {
    const OneRun run(m_running);
    return run.first() ? m_engine->xpSend(input()) : DirectSend::Result{};
}

DirectSend::Result DirectSendHandlers::SendTimedDirect(int mode) {
    const OneRun run(m_running);
    return run.first() ? m_engine->SendTimedDirect(mode, input()) : DirectSend::Result{};
}

DirectSend::Result DirectSendHandlers::SendMassDirect(int mode) {
    const OneRun run(m_running);
    return run.first() ? m_engine->SendMassDirect(mode, input()) : DirectSend::Result{};
}

DirectSend::Result DirectSendHandlers::addSMS_DB(int SendType) {
    const OneRun run(m_running);
    return run.first() ? m_engine->addSMS_DB(SendType, input()) : DirectSend::Result{};
}

void DirectSendHandlers::setSendTimer(bool on) {
    // The send holds the send tick, not the timer: its falls go on being recorded, so a timed
    // row due meanwhile goes out once the send has ended rather than expiring.
    if (m_window) m_tickHold->set(on);
}

void DirectSendHandlers::setWindowEnabled(bool on) {
    if (!m_window) return;
    // The window takes no input through the send, whatever enables it meanwhile: the send is
    // work that turns the loop between its rows.
    if (!on) {
        m_work.push_back(std::make_unique<WorkScope>(m_window));
        m_window->setEnabled(false);
    } else if (!m_work.empty()) {
        m_work.pop_back();
        if (m_work.empty()) m_window->setEnabled(true);
    }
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
    // The send turns only inside its own work, between setWindowEnabled(false) and (true).
    if (!m_work.empty()) m_work.back()->turn();
}

void DirectSendHandlers::clearCompose(bool resetRepeat) {
    if (m_window) m_window->hooks().ClearComposeAfterSend(resetRepeat);
}

void DirectSendHandlers::focus(Field field) {
    if (m_window) m_window->hooks().FocusComposeField(field == Field::Text ? 0 : 1);
}

}  // namespace tavo
