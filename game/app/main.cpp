#include "engine/foundation/object/Main.h"
#include "engine/foundation/core/GlobalLock.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StartupReport.h"
#include "engine/platform/services/files/FileIO.h"
#include "engine/platform/services/image/DevIL.h"
#include "engine/platform/system/RunApplication.h"
#include "engine/platform/system/StartupSequence.h"
#include "engine/platform/system/WinSystem.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/startup/ProgramStart.h"
#include "game/app/CreateApplication.h"

namespace
{

// The start-up behind the program entry: registered initialisers, the run's
// first log lines and thresholds, the application with its options and
// system configuration, the system run, then the terminators and the leak
// report. Returns the process exit code: the run's, or -1 without an
// application, -4 when its pre-start fails, -6 without a system
// configuration.
int StartGame(void*, int, Fm3::String& commandLineText, Fm3::Watchdog* watchdog)
{
    Fm3::Main::Initialize();
    Fm3::DevIL::Initialize();
    Fm3::StartupSequence(commandLineText);

    int result;
    {
        Fm3::CommandLine commandLine(commandLineText.GetText());
        Fm3::Pointer<Fm3::FileIO> fileIO = Fm3::WinSystem::CreateFileIO(commandLine);
        Fm3::Application* application = createApplication();
        if (!application)
        {
            Fm3::Log::Error("Error: Could not create application");
            Fm3::ReportStartupFailure("could not create the application");
            result = -1;
        }
        else if (!application->PreStartup(commandLine))
        {
            Fm3::Log::Error("Error: PreStartup failed");
            delete application;
            result = -4;
        }
        else if (!application->LoadSystemConfig())
        {
            Fm3::Log::Error("Error: Load System Config failed");
            Fm3::ReportStartupFailure("cannot read or create the system configuration SystemConfig.xml");
            delete application;
            result = -6;
        }
        else
        {
            Fm3::TextTableInterface* texts = application->LoadTexts(fileIO);
            result = Fm3::RunApplication(application, commandLine, fileIO, texts, watchdog);
        }
    }

    Fm3::Main::Terminate();
    Fm3::DestroyGlobalLock();
    return result;
}

} // namespace

int main()
{
    return Fm3::ProgramMain(StartGame, "game.log", u"FmRunOnceMutex", false);
}
