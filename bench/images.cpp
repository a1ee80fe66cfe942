// Expanding DXT1 and DXT5 textures of 2048 x 2048 against the reference
// decompressor of the same blocks, and the mipmap chain made by halving
// against the image library's own mipmap build.

#include "engine/foundation/core/SystemCalls.h"
#include "engine/services/image/DevIL.h"
#include "engine/services/image/DxtDecoder.h"
#include "engine/services/image/ImageLoader.h"

#include <IL/il.h>
#include <IL/ilu.h>
#include <benchmark/benchmark.h>
#include <squish.h>

#include <cstdint>
#include <vector>

namespace
{

constexpr int Side = 2048;

// Returns noise for the 512 x 512 blocks of 4 x 4 pixels that cover the image: 2 MiB at 8 bytes a
// block, 4 MiB at 16. The seed is fixed, so both decoders of a format are given identical bytes.
std::vector<std::uint8_t> Blocks(int blockBytes)
{
    std::vector<std::uint8_t> blocks(static_cast<std::size_t>(Side / 4) * (Side / 4) * blockBytes);
    unsigned seed = 12345;
    for (std::uint8_t& b : blocks)
    {
        // Unsigned arithmetic wraps modulo 2^32, as this generator needs. The byte comes from bits
        // 16 to 23 because the lowest bits of such a generator repeat after very few steps.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    return blocks;
}

void Pixels(benchmark::State& state)
{
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(Side) * Side * state.iterations() / 1e6,
                                                    benchmark::Counter::kIsRate);
}

void BM_ExpandDxt1(benchmark::State& state)
{
    const auto blocks = Blocks(8);
    for (auto _ : state)
    {
        // Each call hands back a buffer that is freed here, so allocation is part of the time
        // measured.
        std::uint8_t* pixels = Fm3::DxtDecoder::ExpandLevel(blocks.data(), Side, Side, false);
        benchmark::DoNotOptimize(pixels);
        Fm3::SystemCalls::Deallocate(pixels);
    }
    Pixels(state);
}
BENCHMARK(BM_ExpandDxt1)->Unit(benchmark::kMillisecond);

void BM_SquishDxt1(benchmark::State& state)
{
    const auto blocks = Blocks(8);
    // Four bytes per pixel, allocated once and overwritten by every iteration.
    std::vector<squish::u8> rgba(static_cast<std::size_t>(Side) * Side * 4);
    for (auto _ : state)
    {
        squish::DecompressImage(rgba.data(), Side, Side, blocks.data(), squish::kDxt1);
        benchmark::DoNotOptimize(rgba.data());
    }
    Pixels(state);
}
BENCHMARK(BM_SquishDxt1)->Unit(benchmark::kMillisecond);

void BM_ExpandDxt5(benchmark::State& state)
{
    // The block size has to agree with the last argument of ExpandLevel, which receives no length:
    // 16 bytes go with true, 8 with false.
    const auto blocks = Blocks(16);
    for (auto _ : state)
    {
        std::uint8_t* pixels = Fm3::DxtDecoder::ExpandLevel(blocks.data(), Side, Side, true);
        benchmark::DoNotOptimize(pixels);
        Fm3::SystemCalls::Deallocate(pixels);
    }
    Pixels(state);
}
BENCHMARK(BM_ExpandDxt5)->Unit(benchmark::kMillisecond);

void BM_SquishDxt5(benchmark::State& state)
{
    const auto blocks = Blocks(16);
    std::vector<squish::u8> rgba(static_cast<std::size_t>(Side) * Side * 4);
    for (auto _ : state)
    {
        squish::DecompressImage(rgba.data(), Side, Side, blocks.data(), squish::kDxt5);
        benchmark::DoNotOptimize(rgba.data());
    }
    Pixels(state);
}
BENCHMARK(BM_SquishDxt5)->Unit(benchmark::kMillisecond);

void BM_HalveLevelChain(benchmark::State& state)
{
    const auto top = Blocks(64); // 2048 x 2048 x 4 bytes of noise
    for (auto _ : state)
    {
        const std::uint8_t* level = top.data();
        std::vector<std::uint8_t*> made;
        // Runs from 2048 down to 2 and makes 11 levels, 1024 to 1 pixels wide.
        for (int side = Side; side > 1; side >>= 1)
        {
            std::uint8_t* next = Fm3::ImageLoader::HalveLevel(level, side, side, 4);
            made.push_back(next);
            // Each level is the source of the next, so the buffers can only be freed once the
            // chain is complete. The top level belongs to the vector and stays out of the list.
            level = next;
        }
        benchmark::DoNotOptimize(level);
        for (std::uint8_t* buffer : made)
            Fm3::SystemCalls::Deallocate(buffer);
    }
    Pixels(state);
}
BENCHMARK(BM_HalveLevelChain)->Unit(benchmark::kMillisecond);

void BM_IluBuildMipmaps(benchmark::State& state)
{
    auto top = Blocks(64);
    // DevIL works on a globally bound image, so the lock is held from the binding to the deletion.
    auto lock = Fm3::DevIL::Lock();
    ILuint name = 0;
    ilGenImages(1, &name);
    ilBindImage(name);
    for (auto _ : state)
    {
        // The top level is loaded afresh in each iteration, and that copy is timed along with the
        // mipmaps.
        ilTexImage(Side, Side, 1, 4, IL_RGBA, IL_UNSIGNED_BYTE, top.data());
        iluBuildMipmaps();
        benchmark::DoNotOptimize(ilGetData());
    }
    ilDeleteImages(1, &name);
    Pixels(state);
}
BENCHMARK(BM_IluBuildMipmaps)->Unit(benchmark::kMillisecond);

} // namespace
