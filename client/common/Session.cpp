/*
 * Puts the session globals back to the values a fresh process starts with, so one test's login and
 * options do not leak into the next.
 */
#include "client/common/Session.h"

namespace tavo {

void ResetSession() {
    gUsID.clear();
    gAccount.clear();
    gPassword.clear();
    gActiveID.clear();
    gIsReport = 0;
    gOnline = false;
    gOffline = false;
    gEncrypt = false;
    gServerUrl.clear();
    gConnStr.clear();
    // Only this reference to the shared data component is dropped; the component itself lives on
    // while any other holder keeps it.
    gDataSets.reset();
    gExiting = false;
    gSignature.clear();
    gHisSave = 0;
    gHisBak = false;
    gRevSpace = 0;
    gBtdAuto = false;
    gBtdSend.clear();
    gBtdContent.clear();
    gInTil = 0;
    gSendMode = 0;
    gWordNum = 0;
    gLongWordNum = 0;
    gKeyWordMsg.clear();
    gStock = 0;
    gBatchID.clear();
    gRebuildColumns = false;
    gWarnShown = false;
    gExitPrompt.clear();
    gCursorStack.clear();
    gAlertCount = 0;
    gViewRs.reset();
    gViewColsRs.reset();
}

}  // namespace tavo
