#pragma once

// Whether the process store is held by work of this thread that turns the event loop: a
// transaction open on it (an appender's chunks, a restore, a clear) or its connection lent to
// a long step on a thread of its own. A save made while it is held is refused, so work that
// a timer or a reply starts (and that must record what the service took) waits until the
// store is free instead of running inside the holder's turn.

namespace tavo {

bool ProcessStoreHeld();

}  // namespace tavo
