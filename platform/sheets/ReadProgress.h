#pragma once

// The progress and cancel hook of the readers of files a user picks.

#include <functional>

namespace tavo::sheets {

// Called while a file is read, about every `intervalMs` of work, with the share done so far
// (0..1, a rough figure). A window turns its event loop in it; returning false stops the
// reading (a workbook reports SheetError::Cancelled, a text reader cancelled()).
struct ReadProgress {
    std::function<bool(double done)> callback;
    int intervalMs = 50;
};

}  // namespace tavo::sheets
