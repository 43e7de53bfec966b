#pragma once

class QWidget;

namespace tavo {

// Keeps a window above all others (on) or lets it go back among them (off), where it is and
// at its size; a window no longer kept on top is shown.
void SetTopMost(QWidget* form, bool on);

}  // namespace tavo
