#pragma once

// Pickers of other parts of the client that the compose page opens. The phrase library and
// the address book fill the main window's slots PickPhrase and PickCards when they are
// installed; the compose assembly hands them to its controllers. Until then each offers
// nothing (the button's click changes nothing, as after a cancelled picker).

#include "client/shell/mainwindow/PageHooks.h"
