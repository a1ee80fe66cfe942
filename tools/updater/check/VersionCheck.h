#pragma once

#include <string>

namespace Fm3
{

// The headless version check a host program runs through the updater's
// shared library: the updater's start with the command line (the options of
// "check", else those of the configuration file), then the update worker
// stepped every 100 ms until it knows the answer, then the updater's exit.
// It never shows a message box and never renews the updater: a command line
// whose first token does not name the updater ends with 4 at once, before
// any file is touched. Logs "check " and the result to "updater.log".
//
// Results: 0 up to date (versionHash then holds the version hash, else it is
// emptied), 1 packets missing, 2 error or cancelled, 3 offline, 4 the start
// failed, 5 a new updater is published.
int RunVersionCheck(std::string& versionHash, const char* commandLine);

// Logs "cancel" and makes a running check stop at its next step (with 2).
// May be called from any thread.
void CancelVersionCheck();

} // namespace Fm3
