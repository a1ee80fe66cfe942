#pragma once

#include "engine/runtime/system/DisplayMode.h"

namespace Fm3
{

class Application;
class BenchmarkLauncher;
class FileIO;
class TextTableInterface;

// The start-up window shown before the game's own window: the player starts
// or quits the game, opens the help page or changes the graphics settings.
// Made by Application::CreateLauncher; the start-up shows it again after
// each visit of the help page.
class Launcher
{
public:
    // What Run answers; any other value: its window could not be set up.
    enum Result
    {
        Play = 0,
        Quit = 1,
        Help = 2,
        Failed = 3
    };

    virtual ~Launcher() = default;

    virtual int Run(void* instance, TextTableInterface* textTable, Application* application, FileIO* fileIO,
                    BenchmarkLauncher* benchmarkLauncher) = 0;
    // Switches the screen to the mode; false when it cannot.
    virtual bool ApplyDisplayMode(const DisplayMode& mode) = 0;
};

} // namespace Fm3
