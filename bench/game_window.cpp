// The windowed game's frame on Mesa's software rasteriser: a 1280 x 720
// window made for OpenGL on an X server of the run's own (Xvfb), the window
// renderer on it and the game's stand-in scene (a snow slope of 100,352 lit
// triangles); a frame is what the game's frame does with it: clear, draw,
// swap. Frames per second are items_per_second (by the clock: the
// rasteriser works on threads of its own).
// - BM_WindowFrameHeapTrimmed: glibc's default, which hands freed heap back
//   to the system as soon as enough of it is free at the top.
// - BM_WindowFrameHeapKept: with a trim threshold of 256 MiB, so that the
//   freed heap stays in the process. Runs second: the setting holds for the
//   rest of the process. On this machine's llvmpipe both run at the same
//   rate (about 30 to 40 frames a second, loaded), so the game leaves glibc's
//   default alone.
#include "bench/PrivateXServer.h"
#include "compat/gl/SdlGlContext.h"
#include "compat/sdl/GameWindow.h"
#include "engine/renderers/opengl/WglPixelFormat.h"
#include "engine/renderers/opengl/WglRenderer.h"
#include "game/app/SceneStandInMode.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <malloc.h>
#include <cstdlib>

namespace
{

using namespace Fm3;

constexpr int Width = 1280;
constexpr int Height = 720;

RendererSettings GameSettings()
{
    // What the game hands the system: 32-bit depth asked for (the closest,
    // 24, is taken), 8 stencil bits, double buffered, 32-bit colour.
    RendererSettings settings;
    settings.value[1] = 3;
    settings.value[2] = 1;
    settings.value[3] = 1;
    return settings;
}

void WindowFrames(benchmark::State& state)
{
    if (!FmBench::EnsureXServer() || !GameWindow::StartVideo())
    {
        state.SkipWithError("no X server (scripts/deps installs Xvfb)");
        return;
    }
    SdlGlContext::RequestPixelFormat(WglPixelFormat::Request(GameSettings()));
    SDL_Window* window = GameWindow::Create("bench", Width, Height, false, true);
    if (!window)
    {
        state.SkipWithError(SDL_GetError());
        return;
    }
    GameWindow::Show(window);
    {
        WglRenderer renderer(window, GameSettings(), Width, Height, nullptr, 0);
        if (!renderer.IsDeviceReady())
        {
            state.SkipWithError("the window renderer is not ready");
        }
        else
        {
            SceneStandInMode scene(224);
            renderer.SetBackgroundColor(ColorRGB(0.45f, 0.65f, 0.9f));
            auto frame = [&]
            {
                SDL_PumpEvents();
                renderer.ClearBuffers();
                scene.DrawOn(&renderer);
                renderer.DisplayBackBuffer();
            };
            frame();
            for (auto _ : state)
                frame();
            glFinish();
            state.SetItemsProcessed(state.iterations());
            state.counters["triangles"] = scene.GetTriangleCount();
        }
    }
    GameWindow::Destroy(window);
}

void BM_WindowFrameHeapTrimmed(benchmark::State& state)
{
    WindowFrames(state);
}
BENCHMARK(BM_WindowFrameHeapTrimmed)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_WindowFrameHeapKept(benchmark::State& state)
{
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    WindowFrames(state);
}
BENCHMARK(BM_WindowFrameHeapKept)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace
