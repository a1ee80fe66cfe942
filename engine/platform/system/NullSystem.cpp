#include "engine/platform/system/NullSystem.h"

#include "compat/os/TerminationSignals.h"
#include "engine/foundation/log/Log.h"
#include "engine/platform/loading/TextureManagerImpl.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/startup/Watchdog.h"
#include "engine/scene/render/NullRenderer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace Fm3
{

NullSystem::NullSystem() : mpRenderer(nullptr) {}

NullSystem::~NullSystem()
{
    delete mpRenderer;
}

int NullSystem::RunLoop(CommandLine& commandLine)
{
    SetCommandLine(&commandLine);
    Log::Debug("creating null renderer");
    delete mpRenderer;
    mpRenderer = new NullRenderer(new TextureManagerImpl(0, false));
    Log::Debug("creating sound renderer");

    // A request to end that came during the start ends the run before the
    // application's start-up.
    int result = 0;
    if (mpApplication && !IsTerminationRequested() && !mpApplication->PostStartup(commandLine))
        result = FailPostStartup();
    else if (mpApplication && !IsTerminationRequested())
    {
        InstallTerminationSignals();
        frameTimer.Lap(0);
        Log::Debug("starting runloop");
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(FramePeriod));
        auto frameEnd = std::chrono::steady_clock::now();
        while (!IsQuitRequested() && !IsTerminationRequested())
        {
            // Served here as by the windowed loop, so that the updater's
            // requests are answered in a headless run as well.
            if (mpWatchdog)
                mpWatchdog->HandleCommand();
            mpApplication->Update(frameTimer.Lap(0));
            // A frame that took longer than its period starts the next one at
            // once, without a debt of short frames to make up.
            const auto now = std::chrono::steady_clock::now();
            frameEnd = std::max(frameEnd + period, now);
            if (frameEnd > now && !IsQuitRequested() && !IsTerminationRequested())
                std::this_thread::sleep_until(frameEnd);
        }
        RemoveTerminationSignals();
    }

    Log::Debug("cleaning system");
    delete mpRenderer;
    mpRenderer = nullptr;
    return result;
}

bool NullSystem::CheckConfiguration(String& report)
{
    report = String("Everything ok");
    return true;
}

Renderer* NullSystem::GetRenderer()
{
    return mpRenderer;
}

} // namespace Fm3
