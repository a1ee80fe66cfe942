#pragma once

#include "engine/platform/system/WinSystem.h"

namespace Fm3
{

class Renderer;

// The windowless kind (option "null"): the null renderer on a texture
// manager of its own, no window, no input. Its frames run until Quit (so
// System::Shutdown ends a headless run too), SIGINT or SIGTERM, at most one
// per FramePeriod: with nothing to show there is no display to keep up
// with, and a frame done early sleeps the rest of its period rather than
// spin on a core.
class NullSystem : public WinSystem
{
public:
    // The shortest frame, in seconds: one physics step.
    static constexpr double FramePeriod = 0.01;

    NullSystem();
    ~NullSystem() override;

    // Creates the renderer, lets the application finish its start (false:
    // no frames) and runs frames: the watchdog's request, the frame time,
    // the application's update. Then "cleaning system", the renderer
    // deleted, and 0.
    int RunLoop(CommandLine& commandLine) override;
    // The null renderer while the loop runs, else null.
    Renderer* GetRenderer() override;
    // Nothing to check: "Everything ok".
    bool CheckConfiguration(String& report) override;

private:
    Renderer* mpRenderer;
};

} // namespace Fm3
