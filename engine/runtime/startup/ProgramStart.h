#pragma once

#include "engine/foundation/core/String.h"

namespace Fm3
{

class Watchdog;

// The program's start-up behind the entry: receives the program's module
// handle, the value 1, the chosen command-line text and the watchdog end,
// and returns the process exit code.
using MainCallback = int (*)(void* moduleHandle, int, String& commandLineText, Watchdog* watchdog);

// The whole run: ignores SIGXFSZ (a write past the file-size limit fails
// instead), fills closed standard streams with /dev/null, rotates and
// opens the log (a log that cannot be written is told on standard error, and
// the run goes on without it), runs ProgramStartGuarded, closes the log,
// deletes the statistics root and lets go of the run-once lock. Returns the
// process exit code.
int ProgramMain(MainCallback callback, const char* logFileName, const char16_t* mutexName, bool isServer);

// ProgramStart with the crash report installed for faults of the run.
int ProgramStartGuarded(bool isServer, const char16_t* mutexName, MainCallback callback);

// Creates the watchdog end of the role and the statistics console commands,
// chooses the options of the run (its own command line with the right
// "magic", else only the program's name; without "magic" the options the
// parent hands over), keeps a second instance from running unless
// "multistart" is set, and runs the callback. A second instance ends with 0
// ("instance already running"); a run-once lock that cannot be taken at all
// ends the start with -1, as the start cannot tell whether it would be a
// second instance. Unless "multistart" is set the run folder (the current
// one) is locked as well, as the run-once lock of another run-time folder
// does not keep a second game from it: a start that finds another game in
// its folder ends with RunFolderInUse. Each of them is told on standard error and in the log;
// so is a start without options (no "magic" and nothing handed over), which
// goes on to fail for the options it lacks without a second line.
int ProgramStart(bool isServer, const char16_t* mutexName, MainCallback callback);
constexpr int RunFolderInUse = -10;

// The value of "magic" that lets a run keep its own command line: the keyed
// digest of the build's launch constant as 32 lower-case hex digits. A
// program that starts this one with options derives it the same way.
String GetLaunchAccessCode();

} // namespace Fm3
