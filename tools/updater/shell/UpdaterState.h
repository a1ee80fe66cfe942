#pragma once

#include "engine/foundation/core/String.h"

#include <string>
#include <vector>

namespace Fm3
{

class CommandLine;
class NamedMutex;
class UpdateWorker;
class Watchdog;

// The updater's process-wide state: the options of the run, its flags and
// what the exit path starts. One instance (Updater()), owned by the shell.
struct UpdaterState
{
    // The options every value is read from; replaced when the configuration
    // file is used. Owned.
    CommandLine* options = nullptr;

    // Option values; emptied by UpdaterCleanup.
    String exePath, game, edition, language, execute, install, hash, deleteFile, local, updater;
    String oldVersion, oldHashes, newVersion, newHashes, source, target, tag, url;
    // Kept over UpdaterCleanup.
    String installation, gameLogFile = String("game.log"), bugReport;
    String configFile = String("config.bin");

    // Flags: interactive is cleared only by "check"; the others are only
    // ever set.
    bool interactive = true;
    bool test = false;
    bool localFlag = false;
    bool nohash = false;
    bool release = false;
    // The release tool releases what symbolic links lead to.
    bool followLinks = false;

    std::vector<String> moduleNames;
    // The version file's path on the update host (at most 255 characters).
    String versionPath;
    // What UpdaterExit starts; empty means nothing.
    String programToStart;
    String programArguments;
    // The error messages of the hash, install and release modes.
    std::u16string errorText;
    // The exit code of the run when it goes through the exit path.
    int exitCode = 0;

    NamedMutex* mutex = nullptr;
    // The watchdog server of the run (its server end), null without one.
    Watchdog* watchdog = nullptr;
    // The update worker of a normal start; owned, deleted by UpdaterCleanup.
    UpdateWorker* worker = nullptr;
    // Failed transfers of the whole run (never reset): the first three retry
    // with the proxy as configured, the next three without, then the
    // updater is offline.
    int failureCount = 0;
    // The install folder holds files of two releases: a commit could not be
    // put back, or the start could not undo one cut short. The game is then
    // not started; the next start undoes the commit.
    bool halfDone = false;
    // The exit path could not start the game (its program is missing or
    // cannot be run).
    bool gameNotStarted = false;

    // Every wait of the updater (the single-instance retries, the waits for
    // a file to become writable, the pauses of the exit path) goes through
    // this, so that tests need not sleep.
    void (*sleep)(int milliseconds) = nullptr;
};

UpdaterState& Updater();

// Sleeps through the state's wait function (the real clock by default).
void UpdaterSleep(int milliseconds);

} // namespace Fm3
