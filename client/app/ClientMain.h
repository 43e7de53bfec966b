#pragma once

// The whole run of the client program, from the application object to the end of its event
// loop; the program's main() is only this. Returns the process's exit code.

namespace tavo {

int RunClient(int argc, char** argv);

// Puts the program's pages into the main window when it is built (part of RunClient).
void WireClient();

}  // namespace tavo
