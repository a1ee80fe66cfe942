/*
 * Carries the game's run from the raw command line to the exit code. StartSystem sets up the
 * services, gets the application from the program's own export, lets it read its configuration and
 * texts, shows the launcher and hands over to RunApplication. A step that fails before the
 * hand-over sets a negative result and skips the rest, and the paths meet again in one clean-up at
 * the end. That clean-up deletes whatever pointer is not null, so a pointer whose object has been
 * deleted or given away must be cleared first.
 */
#include "engine/platform/system/StartSystem.h"

#include "compat/os/ProcessInfo.h"
#include "engine/foundation/core/GlobalLock.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StartupReport.h"
#include "engine/foundation/object/Main.h"
#include "engine/services/config/SystemConfig.h"
#include "engine/services/config/VideoDeviceInformation.h"
#include "engine/services/files/FileIO.h"
#include "engine/services/image/DevIL.h"
#include "engine/platform/system/BenchmarkLauncher.h"
#include "engine/platform/system/RunApplication.h"
#include "engine/platform/system/StartupSequence.h"
#include "engine/platform/system/WinSystem.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/app/Launcher.h"
#include "engine/runtime/services/TextTableInterface.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/startup/Watchdog.h"

#include <cerrno>
#include <dlfcn.h>
#include <new>
#include <string>

namespace Fm3
{

namespace
{

std::string ToUtf8(const std::u16string& text)
{
    std::string utf8;
    WideToUtf8(utf8, text);
    return utf8;
}

// The program's name as the command line gives it, widened; empty without one.
std::u16string ProgramFileName(CommandLine& commandLine)
{
    // The name arrives in a buffer that is ours to release, with System::Deallocate and not with
    // delete. The release depends on the pointer alone, so a buffer set by a call that reports
    // failure is freed too.
    char* name = nullptr;
    std::u16string wide;
    if (commandLine.GetFileName(name) && name)
        NarrowToWide(wide, name);
    if (name)
        System::Deallocate(name);
    return wide;
}

// Shows the start-up window until the player plays or quits; after a visit
// of the help page it opens again. The window's answer.
int RunLauncher(Launcher* launcher, void* instance, TextTableInterface* texts, Application* application,
                FileIO* fileIO, Watchdog* watchdog)
{
    for (;;)
    {
        // Made anew for each opening of the window, so nothing in it outlasts a visit of the help
        // page.
        BenchmarkLauncher benchmarkLauncher(watchdog);
        const int result = launcher->Run(instance, texts, application, fileIO, &benchmarkLauncher);
        // Only Help goes round again. Any other answer is passed on, and StartSystem takes
        // everything but Quit and Play as a failure.
        if (result != Launcher::Help)
            return result;
        Log::Info("Launcher: calling Watchdog::OpenHelpCMS()");
        if (watchdog)
            watchdog->OpenHelpCMS();
    }
}

// Notes the step the start takes now; true, to go on.
bool Doing(const char*& step, const char* now)
{
    // The constant true lets the call stand before an && in StartSystem's else-if chain: the step
    // is noted only when that branch is reached, and the real condition still decides.
    step = now;
    return true;
}

} // namespace

Application* CreateApplicationFromModule(const std::u16string& exeFileName, CommandLine* commandLine)
{
    const std::string name = ToUtf8(exeFileName);
    Log::Debug("creating application, exeFileName=%s", name.c_str());
    Application* application = nullptr;
    void* module = GetProgramModule();
    if (!module)
    {
        Log::Error("Error: Could not obtain handle to exe '%s'; error was %d", name.c_str(), errno);
    }
    else
    {
        dlerror();
        // The lookup goes by the exact symbol name, so the program must export the factory
        // unmangled. dlsym gives no type either: the export has to match
        // CreateApplicationFunction, or the call below goes wrong without any message.
        void* symbol = dlsym(module, "createApplication");
        if (!symbol)
        {
            Log::Error("Error: Could not obtain create function, library '%s'", name.c_str());
        }
        else
        {
            CreateApplicationFunction create = reinterpret_cast<CreateApplicationFunction>(symbol);
            application = create(commandLine);
        }
    }
    Log::Debug("application created, pApp=%p", static_cast<void*>(application));
    return application;
}

int StartSystem(void* instance, int, String& commandLineText, Watchdog* watchdog)
{
    Main::Initialize();
    DevIL::Initialize();
    // Comes before the application is created, so that the log thresholds from the command line
    // already hold for the messages of the steps below.
    StartupSequence(commandLineText);

    CommandLine* commandLine = new CommandLine(commandLineText.GetText());
    Pointer<FileIO> fileIO = WinSystem::CreateFileIO(*commandLine);
    // The launcher, the texts and the application are declared outside the try and start as null,
    // so the clean-up can delete them however far the start came.
    Launcher* launcher = nullptr;
    TextTableInterface* texts = nullptr;
    int result = 0;

    Application* application = nullptr;
    // What the start does now, for the line of a start that runs out of
    // memory on the way.
    const char* step = "creating the application";
    try
    {
        application = CreateApplicationFromModule(ProgramFileName(*commandLine), commandLine);
        if (!application)
        {
            Log::Error("Error: Could not create application");
            ReportStartupFailure("could not create the application");
            result = -1;
        }
        else if (Doing(step, "reading the options and the edition's configuration") &&
                 !application->PreStartup(*commandLine))
        {
            Log::Error("Error: PreStartup failed");
            result = -4;
        }
        else if (Doing(step, "reading the system configuration") && !application->LoadSystemConfig())
        {
            Log::Error("Error: Load System Config failed");
            ReportStartupFailure("cannot read or create the system configuration SystemConfig.xml");
            result = -6;
        }
        else
        {
            Doing(step, "reading the texts");
            texts = application->LoadTexts(fileIO);
            Doing(step, "describing the video device");
            // Done before the launcher opens and before the renderer option is read, so both meet
            // a new configuration that this step has already dealt with.
            if (application->IsNewSystemConfig())
                GetVideoDeviceInformation(application->GetSystemConfig());
            Doing(step, "opening the settings window");

            // Stays true when "skiplauncher" is set and also when the application returns no
            // launcher: both go straight to the game.
            bool play = true;
            if (!commandLine->IsFlagSet("skiplauncher"))
            {
                launcher = application->CreateLauncher(*commandLine);
                if (launcher)
                {
                    // The parent answers the requests in the order they come, and
                    // one that wrote its answers ahead wrote the version hash's
                    // right after the options': it is asked for now, before the
                    // window's help request could take that answer, and kept for
                    // the game.
                    if (watchdog && !watchdog->IsServer())
                        watchdog->GetParameter(String("versionhash"));
                    const int answer = RunLauncher(launcher, instance, texts, application, fileIO, watchdog);
                    delete launcher;
                    // Cleared because the clean-up at the end deletes the launcher as well; it
                    // only has work left there when an exception came out of the window.
                    launcher = nullptr;
                    if (answer == Launcher::Quit)
                    {
                        play = false;
                        result = 0;
                    }
                    else if (answer != Launcher::Play)
                    {
                        Log::Error("Error: the launcher failed (%d)", answer);
                        ReportStartupFailure("could not open the start-up window");
                        play = false;
                        result = -5;
                    }
                }
            }

            if (play)
            {
                SystemConfig* config = application->GetSystemConfig();
                // Without a configuration the choice is -1, for which RunApplication makes no
                // system and returns 1, unless -null 1 picks the windowless one, which does not
                // look at the choice.
                RendererChoice = config ? config->GetSelectedOptionInt(String("renderer")) : -1;
                Log::Debug("RunApplication");
                // Takes the application and the texts.
                result = RunApplication(application, *commandLine, fileIO, texts, watchdog);
                // RunApplication has disposed of both by now; left set, they would be deleted a
                // second time below.
                application = nullptr;
                texts = nullptr;
                Log::Debug("RunApplication returned, errorcode=%i", result);
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        // RunApplication lets no exception out: what is left here is still
        // this start's to delete.
        Log::Error("Error: out of memory while %s", step);
        ReportStartupFailure("not enough memory to start the game (while %s)", step);
        result = -1;
    }

    delete launcher;
    delete application;
    delete texts;
    // The local reference would otherwise last until the function returns, after Main::Terminate;
    // it is dropped here so that this function holds no file access while the terminators run.
    fileIO = nullptr;
    delete commandLine;
    Main::Terminate();
    DestroyGlobalLock();
    return result;
}

} // namespace Fm3
