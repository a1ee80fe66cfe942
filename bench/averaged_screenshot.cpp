// The averaged screenshot's sub-frame at 1280 x 720 on Mesa's software
// rasteriser, headless (pbuffer):
// - BM_AveragedScreenshotAddFrame: AveragedScreenshot::AddFrame, the back
//   buffer read into the picture buffer and added to the sums.
// - BM_GlReadPixelsAlone: glReadPixels of the same area into a plain
//   buffer, the floor that any read-back pays; the difference is the cost of
//   the sums.
// The TV mode's picture at 1024 x 768, of a frame with the detail of a
// rendered scene (smooth shades with fine noise):
// - BM_TvPicture: sixteen AddFrame and one Save, one picture of the series;
// - BM_TvPictureSave: the Save alone (the mean and the JPEG of quality 99);
// - BM_CjpegQuality99: "cjpeg -quality 99" on the same frame as a PPM file,
//   its program started each time as a separate process; skipped without
//   cjpeg (package libjpeg-turbo-progs).
#include "compat/gl/EglContext.h"
#include "engine/platform/picture/AveragedScreenshot.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "tests/engine/renderers/opengl/TestGlRenderer.h"
#include "tests/engine/runtime/SystemDoubles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace Fm3;

constexpr int Width = 1280;
constexpr int Height = 720;
constexpr int TvWidth = 1024;
constexpr int TvHeight = 768;
// The pbuffer holds both areas.
constexpr int SurfaceWidth = Width;
constexpr int SurfaceHeight = TvHeight;

// The headless context with a system whose window and renderer it is.
struct Screen
{
    Screen()
    {
        std::string error;
        context = EglContext::Create(GlTarget::Pbuffer, SurfaceWidth, SurfaceHeight, {}, error);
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
        renderer = std::make_unique<FmTest::TestGlRenderer>(SurfaceWidth, SurfaceHeight);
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

// The frame drawn over the whole surface: shades that change slowly over
// the picture, as snow, sky and slope do, with a little noise on top.
std::vector<unsigned char> TvFrame()
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(SurfaceWidth) * SurfaceHeight * 3);
    unsigned seed = 12345;
    for (int y = 0; y < SurfaceHeight; ++y)
    {
        for (int x = 0; x < SurfaceWidth; ++x)
        {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) & 15u) - 8;
            const double shade =
                0.5 + 0.25 * std::sin(x * 0.013) * std::cos(y * 0.021) + 0.2 * (y / double(SurfaceHeight));
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * SurfaceWidth + x) * 3];
            for (int c = 0; c < 3; ++c)
            {
                const int v = static_cast<int>(255.0 * shade * (0.8 + 0.1 * c)) + noise;
                p[c] = static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
    }
    return pixels;
}

// The screen at the TV size with the TV frame in its back buffer.
void PrepareTvScreen()
{
    Screen& screen = TheScreen();
    screen.system->width = TvWidth;
    screen.system->height = TvHeight;
    static const std::vector<unsigned char> frame = TvFrame();
    screen.renderer->DrawImage(frame.data());
    glFinish();
}

// A folder of the benchmark's own, removed at the end.
struct ScratchFolder
{
    ScratchFolder()
    {
        char pattern[] = "/tmp/tvbenchXXXXXX";
        const char* made = ::mkdtemp(pattern);
        path = made ? made : "/tmp";
    }
    ~ScratchFolder()
    {
        if (path != "/tmp")
            std::filesystem::remove_all(path);
    }
    std::string path;
};

void BM_TvPicture(benchmark::State& state)
{
    PrepareTvScreen();
    ScratchFolder folder;
    const String name((folder.path + "/track7_tournament-1_rank1_0000").c_str());
    AveragedScreenshot shot;
    shot.Begin();
    for (auto _ : state)
    {
        for (int frame = 0; frame < 16; ++frame)
            shot.AddFrame();
        if (!shot.Save(name))
            state.SkipWithError("the picture was not written");
        shot.Reset();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TvPicture)->Unit(benchmark::kMillisecond);

void BM_TvPictureSave(benchmark::State& state)
{
    PrepareTvScreen();
    ScratchFolder folder;
    const String name((folder.path + "/picture").c_str());
    AveragedScreenshot shot;
    shot.Begin();
    for (int frame = 0; frame < 16; ++frame)
        shot.AddFrame();
    for (auto _ : state)
    {
        if (!shot.Save(name))
            state.SkipWithError("the picture was not written");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TvPictureSave)->Unit(benchmark::kMillisecond);

void BM_CjpegQuality99(benchmark::State& state)
{
    if (std::system("command -v cjpeg > /dev/null 2>&1") != 0)
    {
        state.SkipWithError("cjpeg is missing (package libjpeg-turbo-progs)");
        return;
    }
    PrepareTvScreen();
    ScratchFolder folder;
    // The same frame as the back buffer holds it, top row first.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(TvWidth) * TvHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, TvWidth, TvHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const std::string input = folder.path + "/frame.ppm";
    {
        std::ofstream ppm(input, std::ios::binary);
        ppm << "P6\n" << TvWidth << " " << TvHeight << "\n255\n";
        for (int y = TvHeight - 1; y >= 0; --y)
            ppm.write(reinterpret_cast<const char*>(&pixels[static_cast<std::size_t>(y) * TvWidth * 3]),
                      TvWidth * 3);
    }
    const std::string command = "cjpeg -quality 99 -outfile " + folder.path + "/frame.jpg " + input;
    for (auto _ : state)
    {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cjpeg failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CjpegQuality99)->Unit(benchmark::kMillisecond);

} // namespace
