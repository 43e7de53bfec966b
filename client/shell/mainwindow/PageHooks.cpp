/*
 * Backs the Hook template: it reports each hook call to the owner's observer, logs hook failures
 * under the form "frmMain", and finds command hooks by handler name.
 */
#include "client/shell/mainwindow/PageHooks.h"

#include "client/common/HandlerError.h"

#include "client/common/ErrLog.h"

namespace tavo {

namespace detail {

// Without an owner or observer the call goes unreported.
void reportHookCall(const PageHooks* owner, const char* name) {
    if (owner && owner->observer) owner->observer(QString::fromLatin1(name));
}

void logHookFailure(const char* name, const char* what) noexcept {
    logHandlerError(QStringLiteral("frmMain"), QString::fromLatin1(name), 0, QString::fromUtf8(what));
}

}  // namespace detail

const Hook<void()>* PageHooks::commandHook(const QString& handler) const {
    // Only these command hooks are searched, by exact case-sensitive name; any other handler gives
    // nullptr.
    const Hook<void()>* const all[] = {
        &mnuBak,    &mnuCls,    &mnuRes,    &mnuRC,     &mnuOption, &mnuEditPsw, &mnuAddCd, &mnuEditCd,
        &mnuDelCd,  &mnuMoveCd, &mnuCutC,   &mnuCopyC,  &mnuPasteC, &mnuCtmCol,  &mnuSM,    &mnuAddCL,
        &mnuEidtCl, &mnuDelCL,  &mnuUpCL,   &mnuDownCL, &mnuAddDL,  &mnuEidtDL,  &mnuDelDL, &mnuUpDL,
        &mnuDownDL, &mnuAddDD,  &mnuEditDD, &mnuDelDD,  &mnuDSm,    &mnuCopyRec,
    };
    for (const auto* h : all) {
        if (handler == QLatin1String(h->name())) return h;
    }
    return nullptr;
}

}  // namespace tavo
