// The averaged screenshot's sub-frame at 1280 x 720 on Mesa's software
// rasteriser, headless (pbuffer):
// - BM_AveragedScreenshotAddFrame: AveragedScreenshot::AddFrame, the back
//   buffer read into the picture buffer and added to the sums.
// - BM_GlReadPixelsAlone: glReadPixels of the same area into a plain
//   buffer, the floor that any read-back pays; the difference is the cost of
//   the sums.
#include "compat/gl/EglContext.h"
#include "engine/platform/picture/AveragedScreenshot.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "tests/engine/renderers/opengl/TestGlRenderer.h"
#include "tests/engine/runtime/SystemDoubles.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Fm3;

constexpr int Width = 1280;
constexpr int Height = 720;

// The headless context with a system whose window and renderer it is.
struct Screen
{
    Screen()
    {
        std::string error;
        context = EglContext::Create(GlTarget::Pbuffer, Width, Height, {}, error);
        if (!context)
        {
            std::fprintf(stderr, "no headless context: %s\n", error.c_str());
            std::exit(1);
        }
        LoadGlExtensions();
        files = new SystemDoubles::MemoryFileIO;
        system = std::make_unique<SystemDoubles::TestSystem>(&journal);
        if (!system->Startup(files.Get(), commandLine, nullptr, nullptr, &application))
            std::exit(1);
        system->width = Width;
        system->height = Height;
        renderer = std::make_unique<FmTest::TestGlRenderer>(Width, Height);
        renderer->InitializeState();
        renderer->SetBackgroundColor(ColorRGB(0.2f, 0.4f, 0.6f));
        renderer->ClearBuffers();
        glFinish();
        system->renderer = renderer.get();
    }

    std::unique_ptr<EglContext> context;
    SystemDoubles::Journal journal;
    CommandLine commandLine{"-installation 0123456789abcdef0123456789abcdef"};
    SystemDoubles::TestApplication application{&journal};
    Pointer<SystemDoubles::MemoryFileIO> files;
    std::unique_ptr<SystemDoubles::TestSystem> system;
    std::unique_ptr<FmTest::TestGlRenderer> renderer;
};

Screen& TheScreen()
{
    static Screen screen;
    return screen;
}

void BM_AveragedScreenshotAddFrame(benchmark::State& state)
{
    TheScreen();
    AveragedScreenshot shot;
    shot.Begin();
    for (auto _ : state)
    {
        shot.AddFrame();
        // Thousands of frames stay far from the sums' limit; start over now
        // and then all the same.
        if (shot.GetFrameCount() == 1 << 20)
            shot.Reset();
    }
    state.SetBytesProcessed(state.iterations() * Width * Height * 3);
    state.counters["frames"] = static_cast<double>(shot.GetFrameCount());
}
BENCHMARK(BM_AveragedScreenshotAddFrame)->Unit(benchmark::kMillisecond);

void BM_GlReadPixelsAlone(benchmark::State& state)
{
    TheScreen();
    std::vector<unsigned char> pixels(static_cast<std::size_t>(Width) * Height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (auto _ : state)
    {
        glReadPixels(0, 0, Width, Height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    state.SetBytesProcessed(state.iterations() * Width * Height * 3);
}
BENCHMARK(BM_GlReadPixelsAlone)->Unit(benchmark::kMillisecond);

} // namespace
