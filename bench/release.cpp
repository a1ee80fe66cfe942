// The release tool over a generated 256 MiB game folder (48 picture-like
// files of 4 MiB whose bytes hold 6 random bits, 512 text-like files of
// 128 KiB in 16 folders) against "tar cf - . | bzip2 -9" of the same folder,
// in one run. The release hashes every file in its installed (scrambled)
// form, writes the hash list and packs the files with bzip2 level 9 into
// scrambled 3 MiB install archives. The counter "vs_tar_bzip2" of the release
// is its time divided by the pipeline's.
#include "tools/updater/release/ReleaseBuilder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// The pictures make 48 x 4 MiB = 192 MiB and the texts 512 x 128 KiB = 64 MiB, together the 256
// MiB. Spread by index modulo 16, each folder gets 3 pictures and 32 texts.
const int PictureFiles = 48;
const std::size_t PictureSize = 4u << 20;
const int TextFiles = 512;
const std::size_t TextSize = 128u << 10;
const int Folders = 16;

// Owns the temporary tree for its lifetime: the constructor makes and fills it, the destructor
// removes it. When the temporary folder cannot be made, the paths stay empty and bytes stays 0.
struct GameFolder
{
    std::string root;   // holds game/ and out/
    std::string game;   // the game folder, ending in '/'
    std::string output; // the release folder, ending in '/'
    long long bytes = 0;

    GameFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/release-benchXXXXXX";
        // mkdtemp writes the folder's real name over the six X's in place, so root is taken from
        // pattern only after it succeeds. An empty root tells the destructor that there is nothing
        // to remove.
        if (!mkdtemp(pattern.data()))
            return;
        root = pattern;
        game = root + "/game/";
        output = root + "/out/";
        mkdir(game.c_str(), 0700);
        for (int f = 0; f < Folders; ++f)
            mkdir((game + "f" + std::to_string(f)).c_str(), 0700);
        // The fixed seed gives the same file contents in every run, so times and output sizes can
        // be compared between runs.
        std::mt19937_64 random(1);
        std::string content;
        // Writes whatever content holds at the time of the call, so content must be filled first;
        // path is relative to the game folder.
        auto write = [&](const std::string& path)
        {
            std::FILE* file = std::fopen((game + path).c_str(), "wb");
            if (file)
            {
                std::fwrite(content.data(), 1, content.size(), file);
                std::fclose(file);
            }
            bytes += static_cast<long long>(content.size());
        };
        for (int i = 0; i < PictureFiles; ++i)
        {
            content.resize(PictureSize);
            // Six random bits in each byte of eight leave about a quarter to save: 4 MiB can
            // shrink to little less than 3 MiB.
            for (char& c : content)
                c = static_cast<char>(random() & 0x3f);
            write(std::string(1, 'f')
                      .append(std::to_string(i % Folders))
                      .append("/picture")
                      .append(std::to_string(i))
                      .append(".dds"));
        }
        static const char* const words[] = {"<node", " name=\"", "gate", "\" x=\"", "\" y=\"", "\"/>\n",
                                            "tree",  "0.",       "1.",   "-",       "skier",   "track"};
        for (int i = 0; i < TextFiles; ++i)
        {
            content.clear();
            while (content.size() < TextSize)
            {
                // One random value gives both parts: its remainder by 12 picks the word, the bits
                // from 8 up the number. The value 4660 (0x1234) picks word 4, the y attribute, and
                // 0x12 = 18.
                const std::uint64_t value = random();
                content += words[value % 12];
                content += std::to_string((value >> 8) % 1000);
            }
            // The last piece can run past the size by up to 9 characters (the longest is 7 + 3),
            // so the text is cut to exactly 128 KiB.
            content.resize(TextSize);
            write(std::string(1, 'f')
                      .append(std::to_string(i % Folders))
                      .append("/scene")
                      .append(std::to_string(i))
                      .append(".xml"));
        }
        // The seed lies beside game/, not in it, so tar does not pack it and bytes does not count
        // it.
        std::FILE* seed = std::fopen((root + "/seed").c_str(), "wb");
        if (seed)
        {
            std::fputs("MagicVersionFile\r\n"
                       "0000000000000000000000000000000000000000000000000000000000000000 "
                       "host/updater\r\n0\r\n\r\n\r\n",
                       seed);
            std::fclose(seed);
        }
    }

    ~GameFolder()
    {
        if (!root.empty())
            std::system(("rm -rf '" + root + "'").c_str());
    }

    // Also makes the output folder, which the constructor leaves out, so it must run before
    // anything is written there.
    void ClearOutput() const { std::system(("rm -rf '" + output + "' && mkdir '" + output + "'").c_str()); }
};

// The folder is made at the first call and shared by both benchmarks, which call this before their
// timed loops; it is removed at program exit.
const GameFolder& Game()
{
    static GameFolder folder;
    return folder;
}

// Seconds per pass of the pipeline, kept for ReleaseTool. It stays 0 when TarBzip2 was filtered
// out or failed.
double tarSeconds = 0;

void TarBzip2(benchmark::State& state)
{
    const GameFolder& game = Game();
    game.ClearOutput();
    const std::string command =
        "cd '" + game.game + "' && tar cf - . | bzip2 -9 > '" + game.output + "game.tar.bz2'";
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("tar | bzip2 failed");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    tarSeconds = total / static_cast<double>(state.iterations());
    struct stat status
    {
    };
    if (stat((game.output + "game.tar.bz2").c_str(), &status) == 0)
        state.counters["output_MiB"] = static_cast<double>(status.st_size) / (1 << 20);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * game.bytes);
}
// Registered before ReleaseTool, which needs its time. Real time is used because the work is done
// in child processes, whose CPU time the benchmark's thread does not show.
BENCHMARK(TarBzip2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void ReleaseTool(benchmark::State& state)
{
    const GameFolder& game = Game();
    double total = 0;
    long long written = 0;
    for (auto _ : state)
    {
        // Emptying the folder is kept out of the reported time, and out of total too, as the clock
        // below starts after it.
        state.PauseTiming();
        game.ClearOutput();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        Fm3::ReleaseBuilder builder(game.game, game.output, "bench", "host/live/de", "");
        std::string versionHash;
        if (!builder.Build("", game.root + "/seed", game.output + "hashes", game.output + "version",
                           versionHash))
        {
            state.SkipWithError(builder.GetErrorText().c_str());
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        written = 0;
        // The archives are counted from 01 upwards until the first number without a file.
        for (int chunk = 1;; ++chunk)
        {
            char name[64];
            std::snprintf(name, sizeof name, "bench_install_%02d.gar", chunk);
            struct stat status
            {
            };
            if (stat((game.output + name).c_str(), &status) != 0)
                break;
            written += status.st_size;
        }
    }
    const double seconds = total / static_cast<double>(state.iterations());
    // 30 s against the pipeline's 20 s gives 1.5; below 1 the release is faster. Without a
    // pipeline time the counter is left out.
    if (tarSeconds > 0)
        state.counters["vs_tar_bzip2"] = seconds / tarSeconds;
    state.counters["output_MiB"] = static_cast<double>(written) / (1 << 20);
    // Throughput counts the game folder's bytes, not the archives', as for the pipeline, so the
    // two rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * game.bytes);
}
BENCHMARK(ReleaseTool)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
