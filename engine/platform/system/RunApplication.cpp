#include "engine/platform/system/RunApplication.h"

#include "compat/sdl/GameWindow.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StartupReport.h"
#include "engine/services/files/FileIO.h"
#include "engine/platform/system/Dx9System.h"
#include "engine/platform/system/NullSystem.h"
#include "engine/platform/system/WglSystem.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/services/TextTableInterface.h"
#include "engine/runtime/startup/CommandLine.h"

#include <cstring>

namespace Fm3
{

std::int32_t RendererChoice = -1;

int RunApplication(Application* application, CommandLine& commandLine, Pointer<FileIO> fileIO,
                   TextTableInterface* textTable, Watchdog* watchdog)
{
    if (!application)
    {
        Log::Error("Error: Could not create application");
        delete textTable;
        return -1;
    }
    bool windowless = false;
    const bool nullGiven = commandLine.GetFlag("null", windowless);
    if (!nullGiven && commandLine.GetMessage() && std::strcmp(commandLine.GetMessage(), "option not found") != 0)
    {
        Log::Error("Error: option -null needs a value");
        ReportStartupFailure("option -null needs a value: -null 1 runs the game without a window");
        delete application;
        delete textTable;
        return 1;
    }
    WinSystem* system = nullptr;
    if (windowless)
        system = new NullSystem();
    else if (RendererChoice == 0)
        system = new WglSystem();
    else if (RendererChoice == 1)
        system = new Dx9System();
    else
    {
        Log::Error("Error: renderer %d unknown", static_cast<int>(RendererChoice));
        ReportStartupFailure("SystemConfig.xml selects the renderer %d, which does not exist (0 or 1)",
                             static_cast<int>(RendererChoice));
        delete application;
        delete textTable;
        return 1;
    }

    int result;
    if (!system->Initialize(fileIO, commandLine, textTable, watchdog, application))
    {
        Log::Error("Error: Could not initialize System");
        result = -1;
    }
    else if (!windowless && !GameWindow::HasScreen())
    {
        // The window would go where nobody sees it: the run fails as the
        // window's creation does.
        Log::Error("creating window failed: no display");
        ReportStartupFailure("cannot open the game window: no display (DISPLAY is not set; -null 1 runs the game "
                             "without a window)");
        result = -1;
    }
    else
    {
        result = system->Run(application, commandLine);
    }
    delete application;
    delete system;
    return result;
}

} // namespace Fm3
