#pragma once

// Work that records what the service took (a timer's sends, a batch's records) must not run
// while the local store is held: its save would be refused, leaving sent messages unrecorded
// and sent again later. It waits instead, and runs once the store is free.

#include <QObject>

#include <functional>

namespace tavo {

// Whether saves must wait now: the store's upkeep (backup, restore, clearing) is under way, or
// work of this thread holds the store while it turns the event loop (see StoreHold.h).
bool LocalStoreHeld();

// How often a waiting piece of work looks whether the store has come free.
inline constexpr int kStoreFreeCheckMs = 200;

// Runs work once held() answers false (LocalStoreHeld when unset): at once when it does now,
// else from a check every kStoreFreeCheckMs on context's thread. Nothing runs once context is
// gone.
void WhenStoreFree(QObject* context, std::function<void()> work, std::function<bool()> held = {});

}  // namespace tavo
