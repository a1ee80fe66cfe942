#include "engine/runtime/startup/ProgramStart.h"

#include "compat/os/AddressSpace.h"
#include "compat/os/CrashSignals.h"
#include "compat/os/FolderLock.h"
#include "compat/os/NamedMutex.h"
#include "compat/os/ProcessInfo.h"
#include "compat/os/StandardStreams.h"
#include "compat/os/TerminationSignals.h"
#include "engine/foundation/codec/Md5.h"
#include "engine/foundation/log/FreezeStatCommand.h"
#include "engine/foundation/log/GetStatCommand.h"
#include "engine/foundation/log/ListStatCommand.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/LogFile.h"
#include "engine/foundation/log/ResetStatCommand.h"
#include "engine/foundation/log/StartupReport.h"
#include "engine/foundation/log/Statistics.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/startup/CrashReportFilter.h"
#include "engine/runtime/startup/Watchdog.h"
#include "engine/runtime/system/System.h"

#include <csignal>
#include <cstdint>
#include <string>
#include <unistd.h>

namespace Fm3
{

namespace
{

// The build's launch constant, from which the "magic" access code derives.
const std::uint8_t LaunchConstant[4] = {0x46, 0x4D, 0x33, 0x17};

// The longest the program takes to end after SIGTERM or SIGINT.
constexpr unsigned EndSeconds = 5;

// Held from the check in ProgramStart until ProgramMain ends.
NamedMutex* runOnceMutex = nullptr;
// The lock on the run folder, held as long.
FolderLock* runFolderLock = nullptr;

// The statistics commands live for the whole run, created once.
void CreateStatisticsCommands()
{
    static ListStatCommand listStat;
    static GetStatCommand getStat;
    static ResetStatCommand resetStat;
    static FreezeStatCommand freezeStat;
}

// The program's name for a command-line text: in double quotes when it
// holds blanks, so that it stays one argument.
String ProgramNameOf(CommandLine& line)
{
    char* name = nullptr;
    if (!line.GetFileName(name) || !name)
        return String("exe");
    String text(name);
    System::Deallocate(name);
    if (text.FindChar(' ') >= 0 || text.FindChar('\t') >= 0)
        text = String("\"") + text + String("\"");
    return text;
}

// The log file's path as the user finds it: absolute.
std::string AbsolutePath(const char* path)
{
    if (!path || path[0] == '/')
        return path ? path : "";
    char folder[4096];
    if (!getcwd(folder, sizeof folder))
        return path;
    return std::string(folder) + "/" + path;
}

} // namespace

String GetLaunchAccessCode()
{
    return ComputeKeyedMd5Hex(LaunchConstant, sizeof(LaunchConstant));
}

int ProgramMain(MainCallback callback, const char* logFileName, const char16_t* mutexName, bool isServer)
{
    // First of all: from here on SIGTERM and SIGINT only ask the program to
    // end, and the run loop, or the start-up before it, ends it cleanly.
    InstallTerminationSignals();
    // The run's end takes a moment; one that hangs (in a graphics driver
    // out of memory, say) is ended after this time.
    SetTerminationDeadline(EndSeconds);
    // Before any thread starts: under an address-space limit the heap must
    // not spend it on an arena for every thread.
    AddressSpace::KeepHeapInFewArenas();
    // A write past the file-size limit fails (EFBIG) and the save that made
    // it says so, as on a full disk; the signal would end the program
    // without a word and leave the save's new file behind.
    std::signal(SIGXFSZ, SIG_IGN);
    // Before any file is opened: none may become standard output, where the
    // watchdog requests go.
    OpenStandardStreams();
    std::string problem;
    if (!OpenLogFile(logFileName, &problem))
        ReportStartupProblem("cannot write the log file %s: %s", AbsolutePath(logFileName).c_str(), problem.c_str());
    const int result = ProgramStartGuarded(isServer, mutexName, callback);
    CloseLogFile();
    DeleteStatisticsRoot();
    delete runOnceMutex;
    runOnceMutex = nullptr;
    delete runFolderLock;
    runFolderLock = nullptr;
    RemoveTerminationSignals();
    return result;
}

int ProgramStartGuarded(bool isServer, const char16_t* mutexName, MainCallback callback)
{
    InstallCrashHandler(CrashReportFilter);
    const int result = ProgramStart(isServer, mutexName, callback);
    RemoveCrashHandler();
    return result;
}

int ProgramStart(bool isServer, const char16_t* mutexName, MainCallback callback)
{
    Watchdog* watchdog = Watchdog::Create(isServer);
    CreateStatisticsCommands();

    String text(GetProcessCommandLine().c_str());
    {
        CommandLine own(text.GetText());
        String magic;
        if (own.GetString("magic", magic))
        {
            // Anything but the exact code leaves the run without options.
            if (magic != GetLaunchAccessCode())
                text = ProgramNameOf(own);
        }
        else if (!watchdog || !watchdog->IsServer())
        {
            const String parameters = watchdog ? watchdog->GetParameters() : String();
            if (parameters.GetLength() == 0)
            {
                // The run goes on and ends for the first option it lacks,
                // which adds no second line to this one.
                const char* why = "no options: start the game from the updater, or hand them over on its "
                                  "standard input as the updater does";
                Log::Error("%s", why);
                ReportNoOptions("%s", why);
            }
            char* name = nullptr;
            const bool named = own.GetFileName(name) != 0;
            System::Deallocate(name);
            text = named ? ProgramNameOf(own) + String(" ") + parameters : parameters;
        }
    }

    CommandLine chosen(text.GetText());
    bool multistart = false;
    chosen.GetFlag("multistart", multistart);
    if (mutexName && !multistart)
    {
        bool exists = false;
        std::string problem;
        NamedMutex* mutex = NamedMutex::Create(mutexName, exists, &problem);
        if (!mutex && exists)
        {
            Log::Error("instance already running");
            ReportStartupFailure("instance already running");
            delete watchdog;
            return 0;
        }
        if (!mutex)
        {
            // Without the lock nothing keeps a second instance away.
            const std::string path = NamedMutex::GetLockPath(mutexName);
            Log::Error("could not take the run-once lock %s: %s", path.c_str(), problem.c_str());
            ReportStartupFailure("cannot take the run-once lock %s: %s", path.c_str(), problem.c_str());
            delete watchdog;
            return -1;
        }
        delete runOnceMutex;
        runOnceMutex = mutex;

        // The run-once lock lies in the user's run-time folder, which another
        // environment names otherwise: the run folder, whose files a second
        // game would overwrite, is locked itself.
        bool busy = false;
        FolderLock* folderLock = FolderLock::Create(".", busy, &problem);
        if (!folderLock && busy)
        {
            char here[4096];
            const std::string folder = getcwd(here, sizeof here) ? here : ".";
            Log::Error("another game is running in this folder %s", folder.c_str());
            ReportStartupFailure("another game is running in this folder %s (end it, or start this one with "
                                 "-multistart 1)",
                                 folder.c_str());
            delete watchdog;
            return RunFolderInUse;
        }
        if (!folderLock)
            Log::Error("could not lock the run folder: %s", problem.c_str());
        delete runFolderLock;
        runFolderLock = folderLock;
    }

    const int result = callback ? callback(GetProgramModule(), 1, text, watchdog) : 0;
    delete watchdog;
    return result;
}

} // namespace Fm3
