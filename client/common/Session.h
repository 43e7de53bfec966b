#pragma once

// The session state of the client: one home for the values the login window fills and
// every other part of the client reads. They live as long as the process and are touched
// only on the window thread; they start empty, false, 0 or null.

#include <QString>
#include <QVector>

#include <memory>

namespace tavo {

class DataSets;
class Recordset;

inline QString gUsID;                        // enterprise ID, as typed
inline QString gAccount;                     // account name, as typed
inline QString gPassword;                    // password as typed at login (memory only)
inline QString gActiveID;                    // session identifier of the login reply
inline qint16 gIsReport = 0;                 // 1 when the login granted the delivery-report page
inline bool gOnline = false;                 // logged in on the service
inline bool gOffline = false;                // working offline on local data alone
inline bool gEncrypt = false;                // encrypted transmission mode
inline QString gServerUrl;                   // service base address
inline QString gConnStr;                     // connection string of the local store
inline std::shared_ptr<DataSets> gDataSets;  // the process-wide data component
inline bool gExiting = false;                // the program is shutting down

// Options (dataset SysOpt)
inline QString gSignature;
inline qint16 gHisSave = 0;
inline bool gHisBak = false;
inline qint16 gRevSpace = 0;
inline bool gBtdAuto = false;
inline QString gBtdSend;
inline QString gBtdContent;
inline qint16 gInTil = 0;

// Send path
inline qint16 gSendMode = 0;
inline qint16 gWordNum = 0;
inline qint16 gLongWordNum = 0;
inline QString gKeyWordMsg;
inline qint32 gStock = 0;
inline QString gBatchID;

// Main window
inline bool gRebuildColumns = false;
inline bool gWarnShown = false;
inline QString gExitPrompt;
inline QVector<qint16> gCursorStack;
inline int gAlertCount = 0;
inline std::shared_ptr<Recordset> gViewRs;
inline std::shared_ptr<Recordset> gViewColsRs;

// Back to the state of a fresh process (tests).
void ResetSession();

}  // namespace tavo
