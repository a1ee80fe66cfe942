// The race-data text of a 3-minute run (18,000 physics steps of recorded
// input, a key change every 3 steps on average) against libbz2's buffer
// compression and decompression of the same stream bytes (block size 9,
// work factor 30), in one run. Encoding adds the stream's save and Base64 to
// the compression, decoding Base64, the checks and the stream's load and
// link to the decompression; the counters "vs_bzip2" give each codec time
// divided by its libbz2 peer's. "text_length" is the text's length in
// characters, "stream_length" the stream's in bytes.

#include "engine/foundation/core/String.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/input/KeyEventStream.h"
#include "engine/foundation/object/Main.h"
#include "engine/foundation/stream/Stream.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/record/RaceDataText.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

using Fm3::Pointer;
using Fm3::String;

namespace
{

// At 10 ms a step these are the 180,000 ms of the run, so the final time below is Steps * 10.
const int Steps = 18000;

// The input that all four benchmarks share, built once. The members depend on each other in order:
// the race is saved to the stream, and the stream is then compressed.
struct Run
{
    Pointer<RaceData> race;
    std::string stream;     // its object stream
    std::string compressed; // libbz2's compression of the stream
    String text;

    Run()
    {
        Fm3::Main::Initialize();
        Pointer<PlayerData> player(new PlayerData);
        player->mName = u"Benchmark Skier";
        player->mEdition = String("de");
        race = new RaceData(player, 3, 4, 1, 100, 180000);
        // The fixed seed makes every process record the same key events. The unsigned product
        // wraps modulo 2^32, which the generator relies on.
        std::uint32_t noise = 1;
        bool down[6] = {};
        for (int step = 0; step < Steps; ++step)
        {
            noise = noise * 1103515245u + 12345u;
            // The higher bits decide, as the low bits of such a generator repeat after short
            // periods. Step 0 gives 1103527590, whose upper half 16838 leaves 2, so no event; step
            // 1 gives 2524885223, whose upper half 38526 leaves 0, and key 2 goes down.
            if ((noise >> 16) % 3 == 0)
            {
                const int key = static_cast<int>((noise >> 8) % 6);
                // Toggling makes each key's events alternate between press and release, beginning
                // with a press.
                down[key] = !down[key];
                race->mpKeyEvents->AddKeyEvent(step, static_cast<unsigned char>(key), down[key]);
            }
        }
        // Checkpoints at 36,000 to 180,000; the last equals the final time.
        for (int i = 1; i <= 5; ++i)
            race->mCheckpointTimes.Append(i * 36000);
        race->mFinalTime = Steps * 10;
        race->mStatus = RaceData::Finished;

        Fm3::Stream saver;
        saver.Insert(race);
        saver.RegisterObjects();
        char* buffer = nullptr;
        int length = 0;
        // When saving fails the stream stays empty. The buffer is released here in both cases,
        // since the string holds its own copy.
        if (saver.Save(buffer, length))
            stream.assign(buffer, static_cast<std::size_t>(length));
        Fm3::SystemCalls::Deallocate(buffer);
        compressed = Compress();
        RaceDataText::Encode(text, race);
    }

    // Serves both to fill the member above and as the timed work of Bzip2Compress, so the output
    // buffer's allocation and the copy into the string count in its time. Returns an empty string
    // on failure.
    std::string Compress() const
    {
        // Room for data that does not shrink: libbz2 may need 1% and 600 bytes more than its
        // input. 50,000 bytes get 51,100.
        std::vector<char> out(stream.size() + stream.size() / 100 + 600);
        // Capacity on the way in, compressed size on the way out.
        unsigned int length = static_cast<unsigned int>(out.size());
        if (BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(stream.data()),
                                     static_cast<unsigned int>(stream.size()), 9, 0, 30) != BZ_OK)
            return std::string();
        return std::string(out.data(), length);
    }
};

Run& TheRun()
{
    // Built on the first call, which each benchmark makes before its loop, so the set-up is never
    // timed.
    static Run run;
    return run;
}

// Mean seconds per iteration, left by the libbz2 benchmarks for the codec benchmarks registered
// after them. Zero means the peer has not run, for example when a filter left it out, and
// "vs_bzip2" is then omitted.
double compressSeconds = 0;
double decompressSeconds = 0;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Counters(benchmark::State& state, const Run& run)
{
    state.counters["text_length"] = static_cast<double>(run.text.GetLength());
    state.counters["stream_length"] = static_cast<double>(run.stream.size());
    state.counters["key_events"] = run.race->mpKeyEvents->GetKeyRecordCount();
}

void Bzip2Compress(benchmark::State& state)
{
    const Run& run = TheRun();
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(run.Compress());
        // Summed by hand because the mean is needed in code, for the other benchmark's ratio.
        total += Seconds(start);
    }
    compressSeconds = total / static_cast<double>(state.iterations());
    state.counters["compressed_length"] = static_cast<double>(run.compressed.size());
}
BENCHMARK(Bzip2Compress)->Unit(benchmark::kMicrosecond)->UseRealTime();

void RaceDataTextEncode(benchmark::State& state)
{
    Run& run = TheRun();
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        String text;
        if (!RaceDataText::Encode(text, run.race))
        {
            state.SkipWithError("encoding failed");
            return;
        }
        benchmark::DoNotOptimize(text.GetText());
        // Taken before the text goes out of scope, so its destruction is not in the ratio.
        total += Seconds(start);
    }
    // Mean over mean: 300 us against 200 us gives 1.5.
    if (compressSeconds > 0)
        state.counters["vs_bzip2"] = total / static_cast<double>(state.iterations()) / compressSeconds;
    Counters(state, run);
}
BENCHMARK(RaceDataTextEncode)->Unit(benchmark::kMicrosecond)->UseRealTime();

void Bzip2Decompress(benchmark::State& state)
{
    const Run& run = TheRun();
    // The exact size is known from the stream, and one buffer serves all iterations, so no
    // allocation is timed here.
    std::vector<char> out(run.stream.size());
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        // Set anew each time, as the call overwrites it with the decompressed size.
        unsigned int length = static_cast<unsigned int>(out.size());
        if (BZ2_bzBuffToBuffDecompress(out.data(), &length, const_cast<char*>(run.compressed.data()),
                                       static_cast<unsigned int>(run.compressed.size()), 0, 0) != BZ_OK)
        {
            state.SkipWithError("decompression failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
        total += Seconds(start);
    }
    decompressSeconds = total / static_cast<double>(state.iterations());
}
BENCHMARK(Bzip2Decompress)->Unit(benchmark::kMicrosecond)->UseRealTime();

void RaceDataTextDecode(benchmark::State& state)
{
    const Run& run = TheRun();
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const Pointer<RaceData> decoded = RaceDataText::Decode(run.text);
        // A null result means the text was rejected; the benchmark then ends without counters.
        if (!decoded)
        {
            state.SkipWithError("decoding failed");
            return;
        }
        benchmark::DoNotOptimize(decoded.Get());
        total += Seconds(start);
    }
    if (decompressSeconds > 0)
        state.counters["vs_bzip2"] = total / static_cast<double>(state.iterations()) / decompressSeconds;
    Counters(state, run);
}
BENCHMARK(RaceDataTextDecode)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
