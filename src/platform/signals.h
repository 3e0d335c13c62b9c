// platform/signals.h: SIGINT and SIGTERM as quit requests; a second SIGINT ends the process (130).
#pragma once

namespace platform {

// Installs the handlers; ansiTerminal: write the colour reset before the hard exit.
void InstallQuitSignals(bool ansiTerminal);
void RemoveQuitSignals();
bool QuitSignalled();

}  // namespace platform
