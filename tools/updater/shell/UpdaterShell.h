#pragma once

#include "engine/foundation/core/String.h"

namespace Fm3
{

class Watchdog;

// The updater program: started by ProgramMain as the watchdog server, it
// reads its options (the scrambled configuration file, or its command line
// with "check"), replaces itself when started under another name than
// "updater", runs the hash, install or release mode when asked, holds its
// single-instance lock and finally starts the game under its watchdog.
// Exit codes: 0 a one-shot mode done, 4 the start failed or the run handed
// over to a renewed updater, else the window's code.
int UpdaterMain(void* instance, int showCommand, String& commandLine, Watchdog* watchdog);

// The start: self-renewal, options, the one-shot modes, the version path,
// the single-instance lock and the file a renewal left. True when the run
// should go on (a normal update) or a one-shot mode finished without errors.
bool UpdaterInit(const char* commandLine);

// Starts what the run leaves to start (the game under the watchdog, a renewed
// updater plainly) after ending the HTTP client. Lets go of the lock, but
// for the game: the lock stays held while it runs.
void UpdaterExit();
// Frees the option values that a later start must not see (not the
// installation id, game log file and crash-report address, nor the options,
// which the crash report sends after the exit path).
void UpdaterCleanup();
// The game is to be started at the exit: the execute option with the own
// arguments.
void SetGameToStart();
// A newer updater was saved as savedUpdater: it is started at the exit.
void RestartUpdater(const String& savedUpdater);

} // namespace Fm3
