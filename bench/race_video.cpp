// One video frame of the race video at 1280 x 1024 with 4 sub-frames, made
// into a 640 x 480 frame for the writer (the back-buffer reads and the
// encoding left out):
// - BM_RaceVideoComposeFrame: RaceVideoRecorder::ComposeFrame, the sums of
//   the sub-frames shifted into the accumulation, then the nearest-pixel
//   rescale with red and blue swapped; the budget is 4 ms.
// - BM_MemcpySubFrames: a plain memcpy of the same sub-frame bytes, the
//   floor of any pass over them.
#include "game/race/video/RaceVideoRecorder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

constexpr int RenderWidth = 1280;
constexpr int RenderHeight = 1024;
constexpr int VideoWidth = 640;
constexpr int VideoHeight = 480;
constexpr int SubFrames = 4;
constexpr std::size_t RenderBytes = 3 * static_cast<std::size_t>(RenderWidth) * RenderHeight;

struct SubFrameSet
{
    SubFrameSet()
    {
        for (int k = 0; k < SubFrames; ++k)
        {
            buffers[k].resize(RenderBytes);
            for (std::size_t i = 0; i < RenderBytes; ++i)
                buffers[k][i] = static_cast<std::uint8_t>(i * 7 + k * 31);
            sources[k] = buffers[k].data();
        }
    }
    std::vector<std::uint8_t> buffers[SubFrames];
    const std::uint8_t* sources[SubFrames];
};

void BM_RaceVideoComposeFrame(benchmark::State& state)
{
    SubFrameSet set;
    std::vector<std::uint8_t> accumulation(RenderBytes);
    std::vector<std::uint8_t> output(3 * static_cast<std::size_t>(VideoWidth) * VideoHeight);
    for (auto _ : state)
    {
        RaceVideoRecorder::ComposeFrame(set.sources, SubFrames, RenderWidth, RenderHeight, accumulation.data(),
                                        output.data(), VideoWidth, VideoHeight);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * SubFrames *
                            static_cast<std::int64_t>(RenderBytes));
}

void BM_MemcpySubFrames(benchmark::State& state)
{
    SubFrameSet set;
    std::vector<std::uint8_t> target(RenderBytes);
    for (auto _ : state)
    {
        for (int k = 0; k < SubFrames; ++k)
            std::memcpy(target.data(), set.sources[k], RenderBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * SubFrames *
                            static_cast<std::int64_t>(RenderBytes));
}

} // namespace

BENCHMARK(BM_RaceVideoComposeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySubFrames)->Unit(benchmark::kMillisecond);
