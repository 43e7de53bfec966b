/*
 * Runs the certificate re-install: copies the shipped certificate, checks it with the service,
 * records the install, and reports busy state around the work.
 */
#include "client/shell/login/CerController.h"

#include "client/shell/login/CheckCertificate.h"
#include "client/widgets/BusyCursor.h"
#include "platform/core/Prompter.h"

namespace tavo {

CerController::CerController(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

bool CerController::install() {
    emit busyChanged(true);
    PushBusyCursor();
    bool closes = false;
    if (ShippedCaExists()) {
        InstallCaCertificate();
        if (m_deps.cerCheck && m_deps.cerCheck()) {
            MarkCertificateInstalled();
            m_isOK = true;
            closes = true;
        } else {
            m_deps.prompter->warn(kCertNotInstalledText);
        }
    } else {
        m_deps.prompter->warn(kCertMissingText);
        PopBusyCursor();
        emit busyChanged(false);
        if (m_deps.endProgram) m_deps.endProgram();
        return false;
    }
    PopBusyCursor();
    // On success busy stays set, so the window stays disabled until it closes.
    if (!closes) emit busyChanged(false);
    return closes;
}

bool CerController::confirmClose() {
    return m_deps.prompter->message(kQuitSystemText, kProgramTitle, MsgIcon::Warning, MsgButtons::OkCancel) ==
           MsgAnswer::Ok;
}

}  // namespace tavo
