/*
 * Turns the renderer choice and the command line into one system object, runs it and gives the
 * exit code. RunApplication checks its input and constructs the system, RunSystem initialises and
 * runs it, and control comes back to RunApplication for the clean-up. Wherever both exist, the
 * application is deleted before the system. The texts are deleted here only while there is no
 * system; otherwise they are left to it.
 */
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
#include <new>

namespace Fm3
{

// Matches no system until StartSystem sets it, just before it calls RunApplication.
std::int32_t RendererChoice = -1;

namespace
{

// Initialises the system and runs it; the run's result. No system: the
// renderer is unknown.
int RunSystem(WinSystem* system, Application* application, CommandLine& commandLine, Pointer<FileIO> fileIO,
              TextTableInterface* textTable, Watchdog* watchdog, bool windowless)
{
    // RunApplication finds the same null afterwards, and it writes the message and cleans up.
    if (!system)
        return 1;
    if (!system->Initialize(fileIO, commandLine, textTable, watchdog, application))
    {
        Log::Error("Error: Could not initialize System");
        return -1;
    }
    if (!windowless && !GameWindow::HasScreen())
    {
        // The window would go where nobody sees it: the run fails as the
        // window's creation does.
        Log::Error("creating window failed: no display");
        ReportStartupFailure(
            "cannot open the game window: no display (DISPLAY is not set; -null 1 runs the game "
            "without a window)");
        return -1;
    }
    return system->Run(application, commandLine);
}

} // namespace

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
    // A false from GetFlag has two meanings, which only the message tells apart: "option not
    // found" is the ordinary run without -null, any other text ends the run with 1.
    const bool nullGiven = commandLine.GetFlag("null", windowless);
    if (!nullGiven && commandLine.GetMessage() && std::strcmp(commandLine.GetMessage(), "option not found") != 0)
    {
        Log::Error("Error: option -null needs a value");
        ReportStartupFailure("option -null needs a value: -null 1 runs the game without a window");
        delete application;
        delete textTable;
        return 1;
    }
    // Declared outside the try so that the handler can tell how far the start came: when a
    // constructor throws, this is still null.
    WinSystem* system = nullptr;
    int result = -1;
    try
    {
        if (windowless)
            system = new NullSystem();
        else if (RendererChoice == 0)
            system = new WglSystem();
        else if (RendererChoice == 1)
            system = new Dx9System();
        result = RunSystem(system, application, commandLine, fileIO, textTable, watchdog, windowless);
    }
    catch (const std::bad_alloc&)
    {
        // The system takes the texts once it has been initialised; before,
        // they are still ours.
        Log::Error("Error: out of memory while starting the system");
        ReportStartupFailure("not enough memory to start the game (while starting the system)");
        if (!system)
            delete textTable;
        delete application;
        delete system;
        return -1;
    }
    if (!system)
    {
        Log::Error("Error: renderer %d unknown", static_cast<int>(RendererChoice));
        ReportStartupFailure("SystemConfig.xml selects the renderer %d, which does not exist (0 or 1)",
                             static_cast<int>(RendererChoice));
        delete application;
        delete textTable;
        return 1;
    }

    delete application;
    delete system;
    return result;
}

} // namespace Fm3
