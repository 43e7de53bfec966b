#pragma once

// Two ways of handing a custom batch over without the UDP link, which no command of the client
// takes: SaveCstPending writes its parts as pending (mode 0) or locally timed (mode 1) send
// records for the send timer; SendCstDirect sends every part over the service's HTTP pages,
// now (mode 0) or at a given day and hour (mode 1), and records each answer.
//
// Both walk the messages once; `passes` only scales the quota test and the progress.

#include "client/protocol/SmsUdpEngine.h"

#include <QString>

#include <functional>

namespace tavo {

class DataSets;
class IClock;
class IPrompter;
class clsAccess;
class IUrlFetcher;

struct CstDirectDeps {
    IPrompter& prompter;
    const IClock& clock;
    DataSets& store;
    // The service client and its transport (SendCstDirect only).
    clsAccess* service = nullptr;
    IUrlFetcher* fetcher = nullptr;
    // The pending and timed send timer (`tmrTSend`).
    std::function<void(bool)> setSendTimer = {};
    // The progress window: caption and maximum, then values; hidden at the end.
    std::function<void(const QString&, int)> showProgress = {};
    std::function<void(int)> setProgress = {};
    std::function<void()> hideProgress = {};
};

// Results: SaveCstPending 3 (mode 0) or 6 (mode 1), 0 when the records could not be written.
// SendCstDirect: mode 0 gives 1 (all sent), 2 (none), 4 (some); mode 1 gives 6, 8, 9; 5 when
// the quota is too small; 0 when the records could not be written. A part holding a character
// the service's code page cannot carry is named in a box and nothing is written or sent (0).
int SaveCstPending(const CstDirectDeps& deps, const QList<CstRecipient>& rsSend, int mode, qint64 total, int passes,
                   const QString& day, const QString& time, const QString& sendDate);
int SendCstDirect(const CstDirectDeps& deps, const QList<CstRecipient>& rsSend, int mode, qint64 total, int passes,
                  const QString& day, const QString& time, const QString& sendDate);

}  // namespace tavo
