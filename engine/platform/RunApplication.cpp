/*
 * Runs the application inside a WinSystem and cleans up afterwards. The function takes over the
 * application and deletes it on every path where there is one. The text table is deleted here only
 * on the early returns; after those it is handed to Initialize.
 */
#include "engine/platform/RunApplication.h"

#include "engine/foundation/Application.h"
#include "engine/foundation/CommandLine.h"
#include "engine/foundation/Log.h"
#include "engine/gui/TextTable.h"
#include "engine/platform/FileIO.h"
#include "engine/platform/WinSystem.h"

namespace Fm3
{

int RunApplication(Application* application, CommandLine& commandLine, Pointer<FileIO> fileIO,
                   TextTable* textTable, Watchdog* watchdog)
{
    if (!application)
    {
        Log::Error("Error: Could not create application");
        delete textTable;
        return -1;
    }
    if (!commandLine.IsFlagSet("null"))
    {
        delete application;
        delete textTable;
        return 1;
    }

    WinSystem* system = new WinSystem();
    int result;
    if (!system->Initialize(fileIO, commandLine, textTable, watchdog, application))
    {
        Log::Error("Error: Could not initialize System");
        result = -1;
    }
    else
    {
        result = system->Run(application, commandLine);
    }
    // Reached after a failed Initialize as well as after a run; the application goes before the
    // system.
    delete application;
    delete system;
    return result;
}

} // namespace Fm3
