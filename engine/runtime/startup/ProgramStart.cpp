#include "engine/runtime/startup/ProgramStart.h"

#include "compat/CrashSignals.h"
#include "compat/NamedMutex.h"
#include "compat/ProcessInfo.h"
#include "engine/foundation/codec/Md5.h"
#include "engine/foundation/log/FreezeStatCommand.h"
#include "engine/foundation/log/GetStatCommand.h"
#include "engine/foundation/log/ListStatCommand.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/LogFile.h"
#include "engine/foundation/log/ResetStatCommand.h"
#include "engine/foundation/log/Statistics.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/startup/CrashReportFilter.h"
#include "engine/runtime/startup/Watchdog.h"
#include "engine/runtime/system/System.h"

#include <cstdint>

namespace Fm3
{

namespace
{

// The build's launch constant, from which the "magic" access code derives.
const std::uint8_t LaunchConstant[4] = {0x46, 0x4D, 0x33, 0x17};

// Held from the check in ProgramStart until ProgramMain ends.
NamedMutex* runOnceMutex = nullptr;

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

} // namespace

String GetLaunchAccessCode()
{
    return ComputeKeyedMd5Hex(LaunchConstant, sizeof(LaunchConstant));
}

int ProgramMain(MainCallback callback, const char* logFileName, const char16_t* mutexName, bool isServer)
{
    OpenLogFile(logFileName);
    const int result = ProgramStartGuarded(isServer, mutexName, callback);
    CloseLogFile();
    DeleteStatisticsRoot();
    delete runOnceMutex;
    runOnceMutex = nullptr;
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
        NamedMutex* mutex = NamedMutex::Create(mutexName, exists);
        if (!mutex && exists)
        {
            Log::Error("instance already running");
            delete watchdog;
            return 0;
        }
        delete runOnceMutex;
        runOnceMutex = mutex;
    }

    const int result = callback ? callback(GetProgramModule(), 1, text, watchdog) : 0;
    delete watchdog;
    return result;
}

} // namespace Fm3
