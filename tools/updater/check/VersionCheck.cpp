/*
 * Steps an update worker on the calling thread and turns the state it reaches into one result
 * number. RunVersionCheck looks at the first token, starts the shared updater state and hands over
 * to RunWorker, which polls and sleeps in turn. A cancel reaches that loop through an atomic flag
 * read before each step, so a step already under way is finished first.
 */
#include "tools/updater/check/VersionCheck.h"

#include "compat/os/TerminationSignals.h"
#include "engine/runtime/startup/CommandLine.h"
#include "tools/updater/engine/UpdateWorker.h"
#include "tools/updater/shell/UpdaterFiles.h"
#include "tools/updater/shell/UpdaterLog.h"
#include "tools/updater/shell/UpdaterShell.h"
#include "tools/updater/shell/UpdaterState.h"

#include <atomic>
#include <strings.h>

namespace Fm3
{

namespace
{

enum Result
{
    UpToDate = 0,
    PacketsMissing = 1,
    Failed = 2,
    Offline = 3,
    StartFailed = 4,
    NewUpdater = 5
};

// The program name under which the updater's start does not renew itself.
const char* const UpdaterFileName = "updater";
const int StepMilliseconds = 100;

std::atomic<bool> cancelled{false};

// True when the command line's first token names the updater; any other
// program would be taken for a freshly downloaded updater and copied over
// the installed one.
bool NamesTheUpdater(const char* commandLine)
{
    const CommandLine line(commandLine ? commandLine : "");
    const String first = line.GetArgument(1);
    return line.GetCount() > 1 &&
           strcasecmp(FileNameOf(first.GetText() ? first.GetText() : "").c_str(), UpdaterFileName) == 0;
}

// Steps the worker until it knows the answer, or the check is cancelled.
int RunWorker(std::string& versionHash)
{
    UpdaterState& state = Updater();
    while (!cancelled.load() && !IsTerminationRequested() && state.worker)
    {
        UpdateWorker& worker = *state.worker;
        // A true return ends the check here; state 1 then counts as offline, any other state as an
        // error.
        if (worker.Step())
            return worker.GetState() == 1 ? Offline : Failed;
        switch (worker.GetState())
        {
            case 0:
            case 2:
                break;
            case 1:
                UpdaterLog("offline\n");
                return Offline;
            case 3:
                // State 3 answers both ways: with packets still to fetch the hash stays empty,
                // with none it is handed out.
                if (worker.GetPacketCount() > 0)
                {
                    UpdaterLog("new Paket\n");
                    return PacketsMissing;
                }
                UpdaterLog("up to date\n");
                {
                    const String hash = worker.GetVersionHash();
                    versionHash.assign(hash.GetText() ? hash.GetText() : "",
                                       static_cast<std::size_t>(hash.GetLength()));
                }
                return UpToDate;
            case 4:
                UpdaterLog("new Updater\n");
                return NewUpdater;
            default:
                return Failed;
        }
        UpdaterSleep(StepMilliseconds);
    }
    // Reached on a cancel, a termination request or a missing worker, so all three report 2.
    return Failed;
}

} // namespace

int RunVersionCheck(std::string& versionHash, const char* commandLine)
{
    // Cleared first, or the cancel of an earlier run would stop this one before its first step.
    cancelled.store(false);
    versionHash.clear();
    UpdaterState& state = Updater();
    state.interactive = false;

    // Stays the result both when the token is refused and when UpdaterInit returns false; exit and
    // cleanup still follow the latter.
    int result = StartFailed;
    if (NamesTheUpdater(commandLine))
    {
        if (UpdaterInit(commandLine))
            result = RunWorker(versionHash);
        UpdaterExit();
        UpdaterCleanup();
    }
    UpdaterLog(("check " + std::to_string(result)).c_str());
    return result;
}

void CancelVersionCheck()
{
    UpdaterLog("cancel");
    cancelled.store(true);
}

} // namespace Fm3
