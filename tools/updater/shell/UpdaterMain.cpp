#include "tools/updater/shell/UpdaterShell.h"

#include "engine/platform/watchdog/WinWatchdogServer.h"
#include "engine/runtime/startup/CommandLine.h"
#include "tools/updater/crash/CrashReport.h"
#include "tools/updater/key/BuildSettings.h"
#include "tools/updater/shell/UpdaterLog.h"
#include "tools/updater/shell/UpdaterMutex.h"
#include "tools/updater/shell/UpdaterState.h"
#include "tools/updater/window/UpdaterFailureTexts.h"
#include "tools/updater/window/UpdaterTexts.h"
#include "tools/updater/window/UpdaterWindow.h"

#include "compat/os/TerminationSignals.h"
#include "engine/platform/watchdog/WatchedProcess.h"

#include <csignal>
#include <poll.h>
#include <string>
#include <vector>

namespace Fm3
{

namespace
{

const int ExitInitFailed = 4;
// How often a watched program whose output is at its end is looked at.
const int HangUpMilliseconds = 10;
// The update ended, but its game could not be started.
const int ExitGameNotStarted = 6;

// Waits up to the period for a watched program to write (a request to
// answer) or end, so that a request is answered as it comes.
void AwaitWatched(const WinWatchdogServer& server, int milliseconds)
{
    std::vector<pollfd> pipes;
    for (int i = 0; i < server.GetProcessCount(); ++i)
    {
        const WatchedProcess* process = server.GetProcess(i);
        if (process && !process->finished && process->output >= 0)
            pipes.push_back({process->output, POLLIN, 0});
    }
    if (pipes.empty() || ::poll(pipes.data(), pipes.size(), milliseconds) <= 0)
    {
        if (pipes.empty())
            UpdaterSleep(milliseconds);
        return;
    }
    // An output at its end wakes the wait at once: its program has ended (and
    // is soon looked at), or closed it and runs on, then looked at every
    // HangUpMilliseconds.
    for (const pollfd& pipe : pipes)
    {
        if ((pipe.revents & POLLIN) == 0 && (pipe.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        {
            UpdaterSleep(HangUpMilliseconds);
            return;
        }
    }
}

} // namespace

int UpdaterMain(void*, int, String& commandLine, Watchdog* watchdog)
{
    UpdaterState& state = Updater();
    WinWatchdogServer* server = watchdog && watchdog->IsServer() ? static_cast<WinWatchdogServer*>(watchdog) : nullptr;
    state.watchdog = server;
    if (server)
        server->Initialize(String("server"), commandLine, ReportCrash);
    if (state.bugReport.GetLength() == 0)
        state.bugReport = String(GetDefaultBugReportAddress());

    state.interactive = true;
    if (!UpdaterInit(commandLine.GetText()))
    {
        UpdaterCleanup();
        UpdaterLog("return error RETURN_INIT");
        return ExitInitFailed;
    }
    if (state.release || state.hash.GetLength() > 0 || state.install.GetLength() > 0)
    {
        UpdaterCleanup();
        return 0;
    }

    UpdaterLog("commandline");
    UpdaterLog(state.options->GetText().GetText());
    if (state.watchdog)
    {
        String name;
        String value;
        int position = 0;
        while (state.options->NextPair(position, name, value))
            state.watchdog->SetParameter(name, value);
    }

    UpdaterLog("Application Initialization");
    initLanguage();
    UpdaterWindow window;
    if (!window.Create(state.interactive))
    {
        UpdaterLog("InitInstance failed");
        ReleaseUpdaterMutex();
        UpdaterCleanup();
        UpdaterLog("return error RETURN_INIT");
        return ExitInitFailed;
    }
    UpdaterLog("Main message loop");
    state.exitCode = window.Run();

    UpdaterLog("Exit Programm");
    window.Destroy();
    UpdaterExit();
    if (state.gameNotStarted)
    {
        // The player is told in his words; the watchdog's crash report
        // went out already.
        const std::string program = state.execute.GetText() ? state.execute.GetText() : "";
        UpdaterLog(("the game could not be started: " + LogEscaped(program)).c_str());
        UpdaterMessageBox(UpdaterFailureTexts::GameNotStarted(program, CurrentLanguageId()).c_str());
        state.exitCode = ExitGameNotStarted;
    }
    UpdaterCleanup();
    UpdaterLog((String("return ") + String(std::to_string(state.exitCode).c_str())).GetText());

    // The lock is held until the game ends. SIGTERM or SIGINT meanwhile is
    // passed to the game (as SIGTERM, which asks it to end the way the
    // player does), and the updater ends once it has.
    bool passedOn = false;
    while (server && server->Update())
    {
        if (!passedOn && IsTerminationRequested())
        {
            passedOn = true;
            UpdaterLog("terminated: asking the game to end");
            for (int i = 0; i < server->GetProcessCount(); ++i)
            {
                const WatchedProcess* process = server->GetProcess(i);
                if (process && !process->finished && process->process)
                    ::kill(process->process->GetId(), SIGTERM);
            }
        }
        AwaitWatched(*server, 100);
    }
    ReleaseUpdaterMutex();
    return state.exitCode;
}

} // namespace Fm3
