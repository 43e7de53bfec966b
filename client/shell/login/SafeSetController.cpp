/*
 * Keeps the security settings window's choice between plain and encrypted transmission, stored as
 * a flag under Encrypt/isEncrypt and mirrored in gEncrypt. open() reads the stored flag, the
 * option buttons change only m_encrypt, and confirm() commits it. Encrypted mode is stored only
 * after cerCheck succeeds, while plain mode removes the key. ApplyServiceAddress then points
 * gServerUrl at the matching base.
 */
#include "client/shell/login/SafeSetController.h"

#include "client/common/Session.h"
#include "client/shell/login/CheckCertificate.h"
#include "client/shell/login/LoadOptions.h"
#include "client/widgets/BusyCursor.h"
#include "platform/core/Prompter.h"
#include "platform/core/SettingsStore.h"
#include "platform/store/WebHost.h"

namespace tavo {
namespace {
const QString kSection = QStringLiteral("Encrypt");
const QString kKey = QStringLiteral("isEncrypt");
}  // namespace

SafeSetController::SafeSetController(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

// A stored value that does not convert as a flag counts as plain mode, like an absent key.
bool SafeSetController::StoredEncryptMode() {
    SettingsStore settings;
    if (!settings.contains(kSection, kKey)) return false;
    return OptionFlag(settings.value(kSection, kKey)).value_or(false);
}

void SafeSetController::open() {
    m_encrypt = StoredEncryptMode();
    emit selectionChanged();
}

void SafeSetController::selectEncrypt(bool encrypt) {
    m_encrypt = encrypt;
    emit selectionChanged();
}

// Cursor push and pop must pair; each path of installCertificate and confirm calls setBusy(false)
// before returning.
void SafeSetController::setBusy(bool busy) {
    if (busy) {
        emit busyChanged(true);
        PushBusyCursor();
    } else {
        PopBusyCursor();
        emit busyChanged(false);
    }
}

bool SafeSetController::installCertificate() {
    setBusy(true);
    if (!ShippedCaExists()) {
        m_deps.prompter->warn(kCertMissingText);
        setBusy(false);
        if (m_deps.endProgram) m_deps.endProgram();
        return false;
    }
    InstallCaCertificate();
    MarkCertificateInstalled();
    setBusy(false);
    return true;
}

bool SafeSetController::confirm() {
    setBusy(true);
    if (m_encrypt) {
        // A missing cerCheck counts as a failed check, so encrypted mode is not stored without
        // one.
        const bool ok = m_deps.cerCheck && m_deps.cerCheck();
        if (!ok) {
            m_deps.prompter->warn(kCertNotImportedText);
            setBusy(false);
            return false;
        }
        gEncrypt = true;
        SettingsStore settings;
        settings.setValue(kSection, kKey, QStringLiteral("True"));
        settings.sync();
    } else {
        SettingsStore settings;
        settings.remove(kSection, kKey);
        settings.sync();
        gEncrypt = false;
    }
    setBusy(false);
    return true;
}

void SafeSetController::ApplyServiceAddress() {
    gServerUrl = gEncrypt ? secureServiceBase() : plainServiceBase();
}

}  // namespace tavo
