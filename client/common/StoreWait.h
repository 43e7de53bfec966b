#pragma once

// Work that records what the service took (a timer's sends, a batch's records) must not run
// while the local store is held: its save would be refused, leaving sent messages unrecorded
// and sent again later. It waits instead, and runs once the store is free.
//
// Such a wait is known to the quit: from the call until its work has run it counts as running
// work (a WorkScope with no window), so a quit lets the windows and the store go only after
// it; and the shutdown runs every wait whose store is free right before it closes the store
// (RunStoreWaitsNow), so none is left to find the store closed.

#include <QObject>

#include <functional>

namespace tavo {

// Whether saves must wait now: the store's upkeep (backup, restore, clearing) is under way, or
// work of this thread holds the store while it turns the event loop (see StoreHold.h).
bool LocalStoreHeld();

// How often a waiting piece of work looks whether the store has come free.
inline constexpr int kStoreFreeCheckMs = 200;

// When a wait looks at the store first: at the call (its work may run inside it), or from
// the event loop, so what the caller shows before is painted first.
enum class FirstLook { Now, FromLoop };

// Runs work once held() answers false (LocalStoreHeld when unset): at once when it does now
// (and first is Now), else from a check every kStoreFreeCheckMs on context's thread. Nothing
// runs once context is gone, and the quit no longer waits for it then. A work run from the
// check that throws ends there, written to the error log ("KWT-StoreWait-WhenStoreFree"): the
// work that must end in order (a tick) catches its own steps.
void WhenStoreFree(QObject* context, std::function<void()> work, std::function<bool()> held = {},
                   FirstLook first = FirstLook::Now);

// How many waits have not run their work yet.
int StoreWaitsPending();
// Runs now, in the order they began, every waiting work whose store is free (and those that
// wait they begin meanwhile); returns how many still wait. The shutdown calls it right before
// the store closes.
int RunStoreWaitsNow();

}  // namespace tavo
